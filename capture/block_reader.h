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

#include "capture/record_rules.h"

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
// it delivered before. A line longer than a block makes its block grow, up
// to the longest line taken: a line that grows past it, or that holds a
// byte no record holds once it is longer than a block, is rejected as it is
// read, and the rest of it is passed over up to its line feed without being
// kept, so that memory stays bounded whatever the input.
class BlockReader {
 public:
  static constexpr size_t kBlockSize = 256 << 10;
  // What the JSON parser may read past a line: SIMDJSON_PADDING, which the
  // reader checks against this.
  static constexpr size_t kPadding = 64;

  // Why the next line was rejected as it was read.
  struct tRejection {
    enum class eWhy { kNone, kTooLong, kByte };
    eWhy why = eWhy::kNone;
    size_t at = 0;  // of kByte: the byte's offset in the line
    unsigned char byte = 0;
  };

  explicit BlockReader(std::istream& in) : m_buffer(in.rdbuf()) {}
  explicit BlockReader(std::streambuf* buffer) : m_buffer(buffer) {}

  // Fills text with the next whole lines, at least one, followed by at
  // least kPadding bytes that are not part of them; end is where the lines
  // end. False when no line is left, or when the next line is rejected
  // (Rejection() then says why): the next Read goes on after it.
  bool Read(TextBuffer& text, size_t& end, size_t maxLine = SIZE_MAX) {
    m_rejection = tRejection();
    m_start += m_lastEnd;
    m_lastEnd = 0;
    if (m_skipping) {
      SkipRejected(text);
    } else {
      text.assign(m_carry);
      m_carry.clear();
    }
    size_t size = text.size();
    size_t searched = 0;
    size_t scanned = 0;
    // The block grows for a long line, but not far past the longest.
    const size_t most = maxLine < SIZE_MAX - 2 * kBlockSize ? maxLine + kBlockSize : SIZE_MAX / 4;
    for (;;) {
      if (!m_ended) {
        // A line longer than the block doubles it.
        if (text.capacity() < size + kBlockSize / 4 + kPadding)
          text.reserve(std::min(std::max(2 * size, kBlockSize), most) + kPadding);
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
      // Text holds one line, not ended yet. Past a block it is looked at as
      // it comes, as far as the longest line taken.
      if (size > kBlockSize) {
        const size_t until = std::min(size, maxLine);
        for (; scanned < until; ++scanned) {
          // Eight bytes at a time while none is a control byte or from C0 up.
          while (scanned + 8 <= until && !MaySuspect(text.data() + scanned)) scanned += 8;
          if (scanned == until) break;
          const auto byte = static_cast<unsigned char>(text.data()[scanned]);
          if (NoRecordHolds(byte)) return Reject({tRejection::eWhy::kByte, scanned, byte}, text);
        }
      }
      if (size > maxLine) return Reject({tRejection::eWhy::kTooLong, 0, 0}, text);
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

  // Where the text of the last Read starts in the stream, in bytes.
  uint64_t Start() const { return m_start; }
  // No line is left to read.
  bool Exhausted() const { return m_ended && !m_skipping && (m_carry.empty() || m_failed); }
  bool Failed() const { return m_failed; }
  const tRejection& Rejection() const { return m_rejection; }
  bool TooLong() const { return m_rejection.why == tRejection::eWhy::kTooLong; }

 private:
  // Whether one of the eight bytes at bytes is below 0x20 or from 0xC0 up,
  // which NoRecordHolds looks at more closely.
  static bool MaySuspect(const char* bytes) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    const uint64_t below = (word - 0x20 * kOnes) & ~word & kHighs;
    const uint64_t upper = word & (word << 1) & kHighs;
    return (below | upper) != 0;
  }

  bool Reject(const tRejection& rejection, TextBuffer& text) {
    m_rejection = rejection;
    m_skipping = !m_ended;
    m_lastEnd = text.size();  // passed over with the rest of the line
    text.resize(0);
    return false;
  }

  // Passes over the rest of a rejected line, a block at a time; what
  // follows its line feed starts text.
  void SkipRejected(TextBuffer& text) {
    text.reserve(kBlockSize + kPadding);
    while (!m_ended) {
      const size_t got = Fill(text.data(), kBlockSize);
      const void* feed = got > 0 ? std::memchr(text.data(), '\n', got) : nullptr;
      if (!feed) {
        m_start += got;
        continue;
      }
      const auto after = static_cast<size_t>(static_cast<const char*>(feed) - text.data()) + 1;
      m_start += after;
      std::memmove(text.data(), text.data() + after, got - after);
      text.resize(got - after);
      m_skipping = false;
      return;
    }
    m_skipping = false;
    text.resize(0);
  }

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
  uint64_t m_start = 0;    // where the text of the last Read starts
  size_t m_lastEnd = 0;    // the length of its lines, or of a rejected line's start
  bool m_ended = false;
  bool m_failed = false;
  bool m_skipping = false;  // the rest of a rejected line is still to pass over
  tRejection m_rejection;
};

}  // namespace quorl::capture
