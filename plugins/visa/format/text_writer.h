// Bounded appending of text into a caller's buffer, with digits from tables.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace nQuorlLog210 {

// Upper-case hexadecimal digits, and the two digits of every byte.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

struct tHexPairs {
  char digits[256][2];
};
constexpr tHexPairs MakeHexPairs() {
  tHexPairs table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.digits[byte][0] = kHexDigits[byte >> 4];
    table.digits[byte][1] = kHexDigits[byte & 0xF];
  }
  return table;
}
inline constexpr tHexPairs kHexPairs = MakeHexPairs();

// The two decimal digits of every number below 100.
struct tDecimalPairs {
  char digits[100][2];
};
constexpr tDecimalPairs MakeDecimalPairs() {
  tDecimalPairs table{};
  for (int number = 0; number < 100; ++number) {
    table.digits[number][0] = static_cast<char>('0' + number / 10);
    table.digits[number][1] = static_cast<char>('0' + number % 10);
  }
  return table;
}
inline constexpr tDecimalPairs kDecimalPairs = MakeDecimalPairs();

// Writes into out, which has room for room characters including the
// terminating NUL: what does not fit is left out, and the text is always
// terminated (when there is any room at all). Nothing here allocates.
class CTextWriter {
 public:
  CTextWriter(char* out, size_t room) : m_out(out), m_room(room) { Terminate(); }

  // Characters written so far, without the NUL.
  int Length() const { return static_cast<int>(m_length); }
  bool Truncated() const { return m_truncated; }

  void Append(char c) {
    if (m_length + 1 < m_room) {
      m_out[m_length++] = c;
      m_out[m_length] = '\0';
    } else {
      m_truncated = true;
    }
  }

  void Append(std::string_view text) {
    // Most texts fit: a literal is then copied by a few stores.
    if (m_length + text.size() < m_room) {
      // An empty text may have no characters at all to copy from.
      if (!text.empty()) std::memcpy(m_out + m_length, text.data(), text.size());
      m_length += text.size();
      m_out[m_length] = '\0';
      return;
    }
    AppendCut(text);
  }

  void Fill(char c, size_t count) {
    for (size_t i = 0; i < count; ++i) Append(c);
  }

  // Unsigned decimal, as "%u".
  void AppendDecimal(uint64_t value) {
    char digits[20];
    size_t start = sizeof digits;
    while (value >= 100) {
      start -= 2;
      std::memcpy(digits + start, kDecimalPairs.digits[value % 100], 2);
      value /= 100;
    }
    if (value >= 10) {
      start -= 2;
      std::memcpy(digits + start, kDecimalPairs.digits[value], 2);
    } else {
      digits[--start] = static_cast<char>('0' + value);
    }
    Append(std::string_view(digits + start, sizeof digits - start));
  }

  // Signed decimal, as "%d".
  void AppendSignedDecimal(int64_t value) {
    if (value < 0) {
      Append('-');
      AppendDecimal(0 - static_cast<uint64_t>(value));
    } else {
      AppendDecimal(static_cast<uint64_t>(value));
    }
  }

  // Upper-case hexadecimal with at least minDigits digits (at most 16 of
  // them count), as "%0*X".
  void AppendHex(uint64_t value, int minDigits = 1) {
    const int needed = value == 0 ? 1 : (std::bit_width(value) + 3) / 4;
    const size_t count = static_cast<size_t>(needed > minDigits ? needed
                                             : minDigits > 16   ? 16
                                                                : minDigits);
    if (m_length + count >= m_room) {
      AppendHexCut(value, count);
      return;
    }
    // Written from the last digit back, two at a time.
    char* end = m_out + m_length + count;
    size_t left = count;
    for (; left >= 2; left -= 2, value >>= 8) {
      end -= 2;
      std::memcpy(end, kHexPairs.digits[value & 0xFF], 2);
    }
    if (left == 1) *--end = kHexDigits[value & 0xF];
    m_length += count;
    m_out[m_length] = '\0';
  }

 private:
  // What fits of text, when not all of it does.
  void AppendCut(std::string_view text) {
    const size_t fits = m_room > m_length + 1 ? m_room - m_length - 1 : 0;
    if (text.size() > fits) m_truncated = true;
    const size_t count = text.size() < fits ? text.size() : fits;
    if (count > 0) std::memcpy(m_out + m_length, text.data(), count);
    m_length += count;
    Terminate();
  }
  // The first digits of count, as many as fit.
  void AppendHexCut(uint64_t value, size_t count) {
    char digits[16];
    for (size_t i = count; i > 0; --i, value >>= 4) digits[i - 1] = kHexDigits[value & 0xF];
    AppendCut(std::string_view(digits, count));
  }
  void Terminate() {
    if (m_room > 0) m_out[m_length] = '\0';
  }

  char* m_out;
  size_t m_room;
  size_t m_length = 0;
  bool m_truncated = false;
};

}  // namespace nQuorlLog210
