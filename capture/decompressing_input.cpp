#include "capture/decompressing_input.h"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "capture/block_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quorl::capture {

namespace {

constexpr unsigned char kGzipMagic[] = {0x1F, 0x8B};
constexpr unsigned char kZstdMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
// zlib's window bits for a gzip stream: the largest window, and the header
// and trailer of gzip rather than of zlib.
constexpr int kGzipWindowBits = 15 + 16;

bool StartsWith(const char* bytes, size_t size, const unsigned char* magic, size_t length) {
  return size >= length && std::memcmp(bytes, magic, length) == 0;
}

}  // namespace

struct DecompressingInput::tDecoder {
  tDecoder(const tDecoder&) = delete;
  tDecoder& operator=(const tDecoder&) = delete;
  explicit tDecoder(eCoding coding) {
    if (coding == eCoding::kGzip) {
      if (inflateInit2(&gzip, kGzipWindowBits) != Z_OK) throw std::bad_alloc();
      gzipReady = true;
    } else {
      zstd = ZSTD_createDStream();
      if (!zstd) throw std::bad_alloc();
      ZSTD_DCtx_setParameter(zstd, ZSTD_d_windowLogMax, kMostZstdWindowLog);
    }
  }
  ~tDecoder() {
    if (gzipReady) inflateEnd(&gzip);
    if (zstd) ZSTD_freeDStream(zstd);
  }

  z_stream gzip{};
  bool gzipReady = false;
  ZSTD_DStream* zstd = nullptr;
  bool inFrame = false;  // a gzip member or zstd frame begun and not ended
};

DecompressingInput::DecompressingInput(std::streambuf* source)
    : m_source(source), m_input(new char[kInput]), m_output(new char[kOutput]) {
  setg(m_output.get(), m_output.get(), m_output.get());
}

DecompressingInput::~DecompressingInput() = default;

size_t DecompressingInput::ReadSome(char* out, size_t room) {
  if (!m_source || room == 0) return 0;
  return ReadAvailable(*m_source, out, room);
}

void DecompressingInput::Detect() {
  while (m_inputEnd < sizeof kZstdMagic) {
    const size_t got = ReadSome(m_input.get() + m_inputEnd, kInput - m_inputEnd);
    if (got == 0) {
      m_sourceEnded = true;
      break;
    }
    m_inputEnd += got;
  }
  m_coding = CodingOf(m_input.get(), m_inputEnd);
  // Too few bytes for a magic number: a stream of its own.
  if (m_coding == eCoding::kUnknown) m_coding = eCoding::kPlain;
  if (m_coding == eCoding::kPlain) return;
  m_decoder = std::make_unique<tDecoder>(m_coding);
}

DecompressingInput::eCoding DecompressingInput::CodingOf(const char* bytes, size_t size) {
  if (StartsWith(bytes, size, kGzipMagic, sizeof kGzipMagic)) return eCoding::kGzip;
  if (StartsWith(bytes, size, kZstdMagic, sizeof kZstdMagic)) return eCoding::kZstd;
  const auto begins = [bytes, size](const unsigned char* magic, size_t length) {
    return size < length && std::memcmp(bytes, magic, size) == 0;
  };
  if (size == 0 || begins(kGzipMagic, sizeof kGzipMagic) || begins(kZstdMagic, sizeof kZstdMagic))
    return eCoding::kUnknown;
  return eCoding::kPlain;
}

void DecompressingInput::NoteCorrupt(const std::string& why, uint64_t at) {
  m_corruption = std::string("corrupt ") + (m_coding == eCoding::kGzip ? "gzip" : "zstd") +
                 " data at byte " + std::to_string(at) + " of the compressed stream: " + why;
}

size_t DecompressingInput::Decode(char* out, size_t room) {
  tDecoder& decoder = *m_decoder;
  const size_t available = m_inputEnd - m_inputBegin;
  char* const in = m_input.get() + m_inputBegin;
  if (m_coding == eCoding::kGzip) {
    if (available == 0) return 0;
    // Each member after the first starts over, as gzip itself reads them.
    if (!decoder.inFrame && inflateReset(&decoder.gzip) != Z_OK) throw std::bad_alloc();
    decoder.inFrame = true;
    z_stream& stream = decoder.gzip;
    stream.next_in = reinterpret_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(available);
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = static_cast<uInt>(room);
    const int result = inflate(&stream, Z_NO_FLUSH);
    m_inputBegin += available - stream.avail_in;
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_STREAM_ERROR)
      NoteCorrupt(stream.msg ? stream.msg : "invalid data", m_inputOffset + m_inputBegin);
    if (result == Z_STREAM_END) decoder.inFrame = false;
    return room - stream.avail_out;
  }
  ZSTD_inBuffer input{in, available, 0};
  ZSTD_outBuffer output{out, room, 0};
  const size_t result = ZSTD_decompressStream(decoder.zstd, &output, &input);
  m_inputBegin += input.pos;
  if (ZSTD_isError(result)) {
    if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) throw std::bad_alloc();
    NoteCorrupt(ZSTD_getErrorName(result), m_inputOffset + m_inputBegin);
    return output.pos;
  }
  decoder.inFrame = result != 0;
  return output.pos;
}

DecompressingInput::int_type DecompressingInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!m_corruption.empty()) throw CorruptStream(m_corruption);
  if (m_coding == eCoding::kUnknown) Detect();
  if (m_coding == eCoding::kPlain) {
    // The bytes looked at first go out before any others.
    if (m_inputBegin < m_inputEnd) {
      setg(m_input.get() + m_inputBegin, m_input.get() + m_inputBegin, m_input.get() + m_inputEnd);
      m_inputBegin = m_inputEnd;
      return traits_type::to_int_type(*gptr());
    }
    const size_t got = ReadSome(m_output.get(), kOutput);
    if (got == 0) return traits_type::eof();
    setg(m_output.get(), m_output.get(), m_output.get() + got);
    return traits_type::to_int_type(*gptr());
  }
  // Members and frames one after the other (a record each, as recorders
  // write them) are decoded into one block while their input is here: what
  // is made goes out before any wait for more.
  size_t made = 0;
  for (;;) {
    const size_t before = m_inputBegin;
    const size_t got = Decode(m_output.get() + made, kOutput - made);
    made += got;
    if (!m_corruption.empty() || made == kOutput) break;
    if ((got > 0 || m_inputBegin != before) && m_inputBegin < m_inputEnd) continue;
    if (made > 0) break;
    // A stream cut short ends where its whole data ended.
    if (m_sourceEnded) return traits_type::eof();
    if (m_inputBegin > 0) {
      std::memmove(m_input.get(), m_input.get() + m_inputBegin, m_inputEnd - m_inputBegin);
      m_inputOffset += m_inputBegin;
      m_inputEnd -= m_inputBegin;
      m_inputBegin = 0;
    }
    // The decoders take all input they are given: a full buffer that gives
    // nothing is not a stream they can read.
    if (m_inputEnd == kInput) {
      NoteCorrupt("no data decoded", m_inputOffset);
      break;
    }
    const size_t read = ReadSome(m_input.get() + m_inputEnd, kInput - m_inputEnd);
    if (read == 0) m_sourceEnded = true;
    m_inputEnd += read;
  }
  if (made == 0) throw CorruptStream(m_corruption);
  setg(m_output.get(), m_output.get(), m_output.get() + made);
  return traits_type::to_int_type(*gptr());
}

std::streamsize DecompressingInput::showmanyc() {
  // Bytes as they are can be taken from the source without waiting.
  if (m_coding == eCoding::kPlain && m_inputBegin == m_inputEnd && m_source)
    return m_source->in_avail();
  return 0;
}

std::streamsize DecompressingInput::xsgetn(char* out, std::streamsize count) {
  std::streamsize given = std::min<std::streamsize>(count, egptr() - gptr());
  if (given > 0) {
    std::memcpy(out, gptr(), static_cast<size_t>(given));
    gbump(static_cast<int>(given));
  }
  if (given == count) return given;
  // Bytes as they are go straight from the source into the caller's block.
  if (m_coding == eCoding::kPlain && m_inputBegin == m_inputEnd && m_source)
    return given + m_source->sgetn(out + given, count - given);
  return given + std::streambuf::xsgetn(out + given, count - given);
}

}  // namespace quorl::capture
