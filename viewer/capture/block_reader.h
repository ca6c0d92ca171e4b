// Reading a capture in blocks of whole lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>

namespace quorl::capture {

// The bytes of a block: grown without being cleared, as they are written
// before they are read, and by realloc, which moves a large block's pages
// rather than copying them into new ones.
class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer() { std::free(m_data); }

  char* data() { return m_data; }
  size_t size() const { return m_size; }
  size_t capacity() const { return m_capacity; }
  void reserve(size_t capacity) {
    if (capacity <= m_capacity) return;
    void* grown = std::realloc(m_data, capacity);
    if (!grown) throw std::bad_alloc();
    m_data = static_cast<char*>(grown);
    m_capacity = capacity;
  }
  // Bytes past the old size are left as they are.
  void resize(size_t size) {
    reserve(size);
    m_size = size;
  }
  void assign(std::string_view text) {
    resize(text.size());
    if (!text.empty()) std::memcpy(m_data, text.data(), text.size());
  }
  void release() {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
  }

 private:
  char* m_data = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

// Up to room bytes from buffer, at least one unless it has ended (0): what
// it holds is taken as it is, and only when it holds nothing does this wait,
// for one underflow. Throws what the buffer throws.
inline size_t ReadAvailable(std::streambuf& buffer, char* out, size_t room) {
  using tTraits = std::streambuf::traits_type;
  for (;;) {
    const std::streamsize available = buffer.in_avail();
    if (available > 0) {
      const auto wanted = std::min(static_cast<size_t>(available), room);
      const std::streamsize got = buffer.sgetn(out, static_cast<std::streamsize>(wanted));
      if (got > 0) return static_cast<size_t>(got);
    }
    if (tTraits::eq_int_type(buffer.sgetc(), tTraits::eof())) return 0;
  }
}

// Reads a capture in blocks of whole lines, straight from the stream's
// buffer: what the buffer holds is taken as it is, and it is refilled one
// underflow at a time, so that a stream that fails still gives every line
// it delivered before. A line longer than a block makes its block grow.
class BlockReader {
 public:
  static constexpr size_t kBlockSize = 256 << 10;
  // What the JSON parser may read past a line: SIMDJSON_PADDING, which the
  // reader checks against this.
  static constexpr size_t kPadding = 64;

  explicit BlockReader(std::istream& in) : m_buffer(in.rdbuf()) {}
  explicit BlockReader(std::streambuf* buffer) : m_buffer(buffer) {}

  // Fills text with the next whole lines, at least one, followed by at
  // least kPadding bytes that are not part of them; end is where the lines
  // end. False when no line is left, or when the first line is longer than
  // maxLine (TooLong() then says so).
  bool Read(TextBuffer& text, size_t& end, size_t maxLine = SIZE_MAX) {
    m_start += m_lastEnd;
    m_lastEnd = 0;
    text.assign(m_carry);
    m_carry.clear();
    size_t size = text.size();
    size_t searched = 0;
    for (;;) {
      if (!m_ended) {
        // A line longer than the block doubles it.
        if (text.capacity() < size + kBlockSize / 4 + kPadding)
          text.reserve(std::max(2 * size, kBlockSize) + kPadding);
        size += Fill(text.data() + size, text.capacity() - size - kPadding);
        text.resize(size);
      }
      const void* feed =
          size > searched ? memrchr(text.data() + searched, '\n', size - searched) : nullptr;
      if (feed) {
        end = static_cast<size_t>(static_cast<const char*>(feed) - text.data()) + 1;
        m_lastEnd = end;
        m_carry.assign(text.data() + end, size - end);
        text.resize(end + kPadding);
        return true;
      }
      searched = size;
      if (size > maxLine) {
        m_tooLong = true;
        return false;
      }
      if (m_ended) {
        // The last line needs no line feed; the unfinished line of a stream
        // that failed is not a line.
        if (size == 0 || m_failed) return false;
        end = size;
        m_lastEnd = end;
        text.resize(end + kPadding);
        return true;
      }
    }
  }

  // Where the block read last starts in the stream, in bytes.
  uint64_t Start() const { return m_start; }
  // No line is left to read.
  bool Exhausted() const { return m_ended && (m_carry.empty() || m_failed); }
  bool Failed() const { return m_failed; }
  bool TooLong() const { return m_tooLong; }

 private:
  size_t Fill(char* out, size_t room) {
    if (!m_buffer) {
      m_ended = true;
      return 0;
    }
    try {
      const size_t got = ReadAvailable(*m_buffer, out, room);
      if (got == 0) m_ended = true;
      return got;
    } catch (...) {
      m_ended = true;
      m_failed = true;
      return 0;
    }
  }

  std::streambuf* m_buffer;
  std::string m_carry;  // the start of a line that the last block did not end
  uint64_t m_start = 0;    // where the last block starts
  size_t m_lastEnd = 0;    // the length of its lines
  bool m_ended = false;
  bool m_failed = false;
  bool m_tooLong = false;
};

}  // namespace quorl::capture
