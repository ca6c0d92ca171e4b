// Reading a capture as it was written, or compressed with gzip or zstd.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace quorl::capture {

// Thrown by the stream below once it finds its compressed input corrupt;
// Corruption() keeps the reason.
class CorruptStream : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream buffer over another that gives its bytes as they are, or
// decompressed when they start as gzip (1F 8B) or zstd (28 B5 2F FD) does,
// whatever the file is called: a pipe or standard input is recognised the
// same way. Members and frames may follow each other, as recorders that
// write each record as one append them. It reads from its source only what
// the next bytes need, so that a record whose frame has come in is given out
// at once, without waiting for more of a pipe. A stream cut short (a
// recorder killed) ends where its last whole data ends; corrupt data throws
// CorruptStream, after every byte decoded before it was given out.
class DecompressingInput : public std::streambuf {
 public:
  enum class eCoding { kUnknown, kPlain, kGzip, kZstd };
  // The largest zstd window taken, which bounds the decoder's memory: 16 MiB,
  // what zstd's levels up to 19 use, and below 64 MiB. A frame that asks for
  // more is refused as corrupt.
  static constexpr int kMostZstdWindowLog = 24;

  // source stays the caller's; null reads as an empty stream.
  explicit DecompressingInput(std::streambuf* source);
  DecompressingInput(const DecompressingInput&) = delete;
  DecompressingInput& operator=(const DecompressingInput&) = delete;
  ~DecompressingInput() override;

  // Known once the first bytes are read.
  eCoding Coding() const { return m_coding; }
  // The coding of a stream that starts with these bytes: kUnknown while
  // they are too few to tell (none, or the start of a magic number).
  static eCoding CodingOf(const char* bytes, size_t size);
  // Empty unless the compressed data was found corrupt: then why, with the
  // byte offset in the compressed stream ("corrupt gzip data at byte 40 of
  // the compressed stream: invalid block type").
  const std::string& Corruption() const { return m_corruption; }

 protected:
  int_type underflow() override;
  std::streamsize showmanyc() override;
  std::streamsize xsgetn(char* out, std::streamsize count) override;

 private:
  struct tDecoder;
  static constexpr size_t kInput = size_t{64} << 10;
  static constexpr size_t kOutput = size_t{256} << 10;

  // Up to room bytes from the source, at least one unless it has ended.
  size_t ReadSome(char* out, size_t room);
  void Detect();
  // Decodes what input there is into out; the bytes made. Corrupt data
  // is noted in m_corruption, to be thrown once what came before it is out.
  size_t Decode(char* out, size_t room);
  void NoteCorrupt(const std::string& why, uint64_t at);

  std::streambuf* const m_source;
  eCoding m_coding = eCoding::kUnknown;
  std::unique_ptr<char[]> m_input;
  size_t m_inputBegin = 0;
  size_t m_inputEnd = 0;
  uint64_t m_inputOffset = 0;  // the offset of m_input[0] in the source
  bool m_sourceEnded = false;
  std::unique_ptr<char[]> m_output;
  std::unique_ptr<tDecoder> m_decoder;
  std::string m_corruption;
};

}  // namespace quorl::capture
