#include "capture/record_compression.h"

#include <zlib.h>
#include <zstd.h>

#include <cstdlib>
#include <cstring>

namespace quorl_record {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // zlib's largest window, with gzip's header
constexpr int kZstdLevel = 3;             // zstd's own default
constexpr std::size_t kFirstOutput = 4096;

// Plain data, never freed: records may still be made by the program's last
// exit handlers, after every other static object is gone.
struct Compressor {
  z_stream* gzip = nullptr;  // the records' member
  bool gzipOpen = false;
  ZSTD_CCtx* zstd = nullptr;  // the records' frame: zstd starts the next by itself
  bool zstdOpen = false;
  char* output = nullptr;
  std::size_t outputCapacity = 0;
  std::size_t made = 0;
};
Compressor compressor;

bool EndsWith(const char* text, const char* end) {
  const std::size_t length = std::strlen(text);
  const std::size_t endLength = std::strlen(end);
  return length > endLength && std::strcmp(text + length - endLength, end) == 0;
}

// Room for at least one more byte after what is made.
bool Grow() {
  if (compressor.made < compressor.outputCapacity) return true;
  const std::size_t capacity =
      compressor.outputCapacity == 0 ? kFirstOutput : 2 * compressor.outputCapacity;
  void* grown = std::realloc(compressor.output, capacity);
  if (grown == nullptr) return false;
  compressor.output = static_cast<char*>(grown);
  compressor.outputCapacity = capacity;
  return true;
}

// deflate, growing the output, until the input is taken and, for a flush,
// everything is out.
bool Deflate(z_stream& stream, int flush) {
  for (;;) {
    if (!Grow()) return false;
    stream.next_out = reinterpret_cast<Bytef*>(compressor.output + compressor.made);
    stream.avail_out = static_cast<uInt>(compressor.outputCapacity - compressor.made);
    const int result = deflate(&stream, flush);
    compressor.made = compressor.outputCapacity - stream.avail_out;
    if (result == Z_STREAM_ERROR) return false;
    if (flush == Z_FINISH) {
      if (result == Z_STREAM_END) return true;
    } else if (stream.avail_in == 0 && stream.avail_out != 0) {
      return true;
    }
  }
}

bool GzipInto(z_stream& stream, const iovec* parts, int count, int flush) {
  stream.next_in = nullptr;
  stream.avail_in = 0;
  for (int part = 0; part < count; ++part) {
    stream.next_in = static_cast<Bytef*>(parts[part].iov_base);
    stream.avail_in = static_cast<uInt>(parts[part].iov_len);
    if (!Deflate(stream, part + 1 == count ? flush : Z_NO_FLUSH)) return false;
  }
  return count > 0 || Deflate(stream, flush);
}

bool ZstdInto(ZSTD_CCtx* context, const iovec* parts, int count, ZSTD_EndDirective end) {
  for (int part = 0; part <= count; ++part) {
    // The parts, then the flush or the end with nothing more.
    ZSTD_inBuffer in{part < count ? parts[part].iov_base : nullptr,
                     part < count ? parts[part].iov_len : 0, 0};
    const ZSTD_EndDirective directive = part < count ? ZSTD_e_continue : end;
    for (;;) {
      if (!Grow()) return false;
      ZSTD_outBuffer out{compressor.output, compressor.outputCapacity, compressor.made};
      const std::size_t left = ZSTD_compressStream2(context, &out, &in, directive);
      compressor.made = out.pos;
      if (ZSTD_isError(left)) return false;
      if (in.pos == in.size && (directive == ZSTD_e_continue || left == 0)) break;
    }
  }
  return true;
}

ZSTD_CCtx* ZstdContext() {
  if (compressor.zstd == nullptr) {
    compressor.zstd = ZSTD_createCCtx();
    if (compressor.zstd == nullptr) return nullptr;
    ZSTD_CCtx_setParameter(compressor.zstd, ZSTD_c_compressionLevel, kZstdLevel);
    ZSTD_CCtx_setParameter(compressor.zstd, ZSTD_c_checksumFlag, 1);
  }
  return compressor.zstd;
}

bool Done(const char** out, std::size_t* size) {
  *out = compressor.output;
  *size = compressor.made;
  return true;
}

}  // namespace

Compression CompressionOf(const char* path) {
  if (EndsWith(path, ".gz")) return Compression::kGzip;
  if (EndsWith(path, ".zst")) return Compression::kZstd;
  return Compression::kNone;
}

bool Compress(Compression compression, const iovec* parts, int count, const char** out,
              std::size_t* size) {
  compressor.made = 0;
  if (compression == Compression::kZstd) {
    // A context of its own: the records' frame may be open.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    if (context == nullptr) return false;
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kZstdLevel);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    const bool made = ZstdInto(context, parts, count, ZSTD_e_end);
    ZSTD_freeCCtx(context);
    return made && Done(out, size);
  }
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  const bool made = GzipInto(stream, parts, count, Z_FINISH);
  deflateEnd(&stream);
  return made && Done(out, size);
}

bool CompressRecord(Compression compression, const iovec* parts, int count, const char** out,
                    std::size_t* size) {
  compressor.made = 0;
  if (compression == Compression::kZstd) {
    ZSTD_CCtx* context = ZstdContext();
    if (context == nullptr || !ZstdInto(context, parts, count, ZSTD_e_flush)) return false;
    compressor.zstdOpen = true;
    return Done(out, size);
  }
  if (compressor.gzip == nullptr) {
    auto* stream = static_cast<z_stream*>(std::calloc(1, sizeof(z_stream)));
    if (stream == nullptr) return false;
    if (deflateInit2(stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      std::free(stream);
      return false;
    }
    compressor.gzip = stream;
  } else if (!compressor.gzipOpen && deflateReset(compressor.gzip) != Z_OK) {
    return false;
  }
  compressor.gzipOpen = true;
  return GzipInto(*compressor.gzip, parts, count, Z_SYNC_FLUSH) && Done(out, size);
}

bool EndRecords(Compression compression, const char** out, std::size_t* size) {
  compressor.made = 0;
  if (compression == Compression::kZstd) {
    if (!compressor.zstdOpen) return Done(out, size);
    compressor.zstdOpen = false;
    return ZstdInto(compressor.zstd, nullptr, 0, ZSTD_e_end) && Done(out, size);
  }
  if (!compressor.gzipOpen) return Done(out, size);
  compressor.gzipOpen = false;
  return GzipInto(*compressor.gzip, nullptr, 0, Z_FINISH) && Done(out, size);
}

void ForgetRecords() {
  compressor.gzipOpen = false;
  if (compressor.zstd != nullptr) ZSTD_CCtx_reset(compressor.zstd, ZSTD_reset_session_only);
  compressor.zstdOpen = false;
}

bool HoldsCompressed(Compression compression, const char* bytes, std::size_t size, const char* text,
                     std::size_t length) {
  char decoded[256];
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
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole) return false;
  }
  return got == length && std::memcmp(decoded, text, length) == 0;
}

}  // namespace quorl_record
