/*
 * Packs the parts of a record into one gzip member or zstd frame, and checks whether given bytes
 * decode to an expected text. Compress adds up the parts' lengths and hands them to Gzip or Zstd,
 * which work in one shared compressor: its contexts are made on first use and then reused, and its
 * buffers only grow. Results point into the shared output buffer, which is why a later call
 * overwrites them. HoldsCompressed touches none of that state.
 */
#include "record/native/record_compression.h"

#include <zlib.h>
#include <zstd.h>

#include <cstdlib>
#include <cstring>

namespace quorl_record {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // zlib's largest window, with gzip's header
constexpr int kZstdLevel = 3;             // zstd's own default

// Plain data, never freed: records may still be made by the program's last
// exit handlers, after every other static object is gone.
struct Compressor {
  z_stream* gzip = nullptr;
  ZSTD_CCtx* zstd = nullptr;
  char* input = nullptr;  // zstd's: the parts in one piece, its size known
  std::size_t inputCapacity = 0;
  char* output = nullptr;
  std::size_t outputCapacity = 0;
};
Compressor compressor;

// When realloc fails, the old buffer and its capacity stay valid, so a later, smaller record can
// still be compressed.
bool Reserve(char** buffer, std::size_t* capacity, std::size_t size) {
  if (size <= *capacity) return true;
  void* grown = std::realloc(*buffer, size);
  if (grown == nullptr) return false;
  *buffer = static_cast<char*>(grown);
  *capacity = size;
  return true;
}

// The text must be longer than the ending: "a.gz" matches ".gz", but a path that is just ".gz"
// does not.
bool EndsWith(const char* text, const char* end) {
  const std::size_t length = std::strlen(text);
  const std::size_t endLength = std::strlen(end);
  return length > endLength && std::strcmp(text + length - endLength, end) == 0;
}

bool Gzip(const iovec* parts, int count, std::size_t total, const char** out,
          std::size_t* size) {
  if (compressor.gzip == nullptr) {
    // Zeroed memory leaves zlib's allocator hooks null, which makes it use its default ones.
    auto* stream = static_cast<z_stream*>(std::calloc(1, sizeof(z_stream)));
    if (stream == nullptr) return false;
    if (deflateInit2(stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      std::free(stream);
      return false;
    }
    // Kept only after a successful init, so a failed one is tried afresh by the next call.
    compressor.gzip = stream;
  } else if (deflateReset(compressor.gzip) != Z_OK) {
    return false;
  }
  z_stream& stream = *compressor.gzip;
  // Room for the worst case, so that deflate can finish in one pass without a loop that drains the
  // output.
  const std::size_t bound = deflateBound(&stream, total) + 64;
  if (!Reserve(&compressor.output, &compressor.outputCapacity, bound)) return false;
  stream.next_out = reinterpret_cast<Bytef*>(compressor.output);
  stream.avail_out = static_cast<uInt>(bound);
  for (int part = 0; part < count; ++part) {
    stream.next_in = static_cast<Bytef*>(parts[part].iov_base);
    stream.avail_in = static_cast<uInt>(parts[part].iov_len);
    // Only the last part finishes the member and writes its trailer; an earlier part must be taken
    // in entirely, or the record is given up.
    const int result = deflate(&stream, part + 1 == count ? Z_FINISH : Z_NO_FLUSH);
    if (result != (part + 1 == count ? Z_STREAM_END : Z_OK) || stream.avail_in != 0) return false;
  }
  *out = compressor.output;
  *size = bound - stream.avail_out;
  return true;
}

// The input buffer is asked for one byte more than total, so that it exists even when the parts
// are empty.
bool Zstd(const iovec* parts, int count, std::size_t total, const char** out,
          std::size_t* size) {
  if (compressor.zstd == nullptr) {
    compressor.zstd = ZSTD_createCCtx();
    if (compressor.zstd == nullptr) return false;
    // Parameters stay with the context from frame to frame, so they are set once, when it is made.
    ZSTD_CCtx_setParameter(compressor.zstd, ZSTD_c_compressionLevel, kZstdLevel);
    ZSTD_CCtx_setParameter(compressor.zstd, ZSTD_c_checksumFlag, 1);
  }
  // In one piece, the frame says its size and takes no larger window than it.
  if (!Reserve(&compressor.input, &compressor.inputCapacity, total + 1)) return false;
  std::size_t at = 0;
  for (int part = 0; part < count; ++part) {
    std::memcpy(compressor.input + at, parts[part].iov_base, parts[part].iov_len);
    at += parts[part].iov_len;
  }
  const std::size_t bound = ZSTD_compressBound(total);
  if (!Reserve(&compressor.output, &compressor.outputCapacity, bound)) return false;
  const std::size_t made =
      ZSTD_compress2(compressor.zstd, compressor.output, bound, compressor.input, total);
  if (ZSTD_isError(made)) return false;
  *out = compressor.output;
  *size = made;
  return true;
}

}  // namespace

Compression CompressionOf(const char* path) {
  if (EndsWith(path, ".gz")) return Compression::kGzip;
  if (EndsWith(path, ".zst")) return Compression::kZstd;
  return Compression::kNone;
}

// Whatever is not kGzip goes to zstd, so a caller must deal with kNone before calling.
bool Compress(Compression compression, const iovec* parts, int count, const char** out,
              std::size_t* size) {
  std::size_t total = 0;
  for (int part = 0; part < count; ++part) total += parts[part].iov_len;
  return compression == Compression::kGzip ? Gzip(parts, count, total, out, size)
                                           : Zstd(parts, count, total, out, size);
}

bool HoldsCompressed(Compression compression, const char* bytes, std::size_t size,
                     const char* text, std::size_t length) {
  char decoded[256];
  // Meant for short texts: one of 256 bytes or more is refused without decoding.
  if (length >= sizeof decoded) return false;
  std::size_t got = 0;
  if (compression == Compression::kZstd) {
    got = ZSTD_decompress(decoded, sizeof decoded, bytes, size);
    if (ZSTD_isError(got)) return false;
  } else {
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(decoded);
    stream.avail_out = sizeof decoded;
    const int result = inflate(&stream, Z_FINISH);
    got = sizeof decoded - stream.avail_out;
    // Input left after the member's end, such as a second member, makes this false. It is worked
    // out before inflateEnd, which has to run on both outcomes.
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole) return false;
  }
  return got == length && std::memcmp(decoded, text, length) == 0;
}

}  // namespace quorl_record
