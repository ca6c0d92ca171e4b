// Compressing test captures as the gzip and zstd tools do (each text given
// one whole gzip member or zstd frame) and as the recorders do (one member
// or frame, each text flushed into it to a whole block, not ended when its
// program was killed).
#pragma once

#include <zlib.h>
#include <zstd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorl_test {

inline std::string Gzip(const std::string& text) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// windowLog 0 is zstd's own choice; a larger one is written into the
// frame's header when the content's size is not given.
inline std::string Zstd(const std::string& text, int windowLog = 0) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  if (windowLog) ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(text.size()) + 32, '\0');
  ZSTD_inBuffer in{text.data(), text.size(), 0};
  ZSTD_outBuffer output{out.data(), out.size(), 0};
  // Taken in before the end is known, the frame keeps the window it was
  // told, whatever the content's size.
  if (windowLog) ZSTD_compressStream2(context, &output, &in, ZSTD_e_continue);
  const size_t left = ZSTD_compressStream2(context, &output, &in, ZSTD_e_end);
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(left) || left != 0) throw std::runtime_error("ZSTD_compressStream2");
  out.resize(output.pos);
  return out;
}

inline std::string GzipFlushed(const std::vector<std::string>& texts, bool ended) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out;
  const auto run = [&](const std::string& text, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    do {
      char block[4096];
      stream.next_out = reinterpret_cast<Bytef*>(block);
      stream.avail_out = sizeof block;
      deflate(&stream, flush);
      out.append(block, sizeof block - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  for (const std::string& text : texts) run(text, Z_SYNC_FLUSH);
  if (ended) run("", Z_FINISH);
  deflateEnd(&stream);
  return out;
}

inline std::string ZstdFlushed(const std::vector<std::string>& texts, bool ended) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  std::string out;
  const auto run = [&](const std::string& text, ZSTD_EndDirective directive) {
    ZSTD_inBuffer in{text.data(), text.size(), 0};
    for (;;) {
      char block[4096];
      ZSTD_outBuffer output{block, sizeof block, 0};
      const size_t left = ZSTD_compressStream2(context, &output, &in, directive);
      out.append(block, output.pos);
      if (ZSTD_isError(left)) throw std::runtime_error("ZSTD_compressStream2");
      if (left == 0 && in.pos == in.size) break;
    }
  };
  for (const std::string& text : texts) run(text, ZSTD_e_flush);
  if (ended) run("", ZSTD_e_end);
  ZSTD_freeCCtx(context);
  return out;
}

// Each way of compressing, for tests that go through them all.
struct tCompression {
  const char* name;
  std::function<std::string(const std::string&)> compress;
  std::function<std::string(const std::vector<std::string>&, bool)> flushed;
};

inline const tCompression kCompressions[] = {
    {"gzip", [](const std::string& text) { return Gzip(text); }, GzipFlushed},
    {"zstd", [](const std::string& text) { return Zstd(text); }, ZstdFlushed},
};

}  // namespace quorl_test
