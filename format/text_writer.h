// Bounded appending of text into a caller's buffer, with digits from tables.
#pragma once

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
    const size_t fits = m_room > m_length + 1 ? m_room - m_length - 1 : 0;
    if (text.size() > fits) m_truncated = true;
    const size_t count = text.size() < fits ? text.size() : fits;
    if (count > 0) std::memcpy(m_out + m_length, text.data(), count);
    m_length += count;
    Terminate();
  }

  void Fill(char c, size_t count) {
    for (size_t i = 0; i < count; ++i) Append(c);
  }

  // Unsigned decimal, as "%u".
  void AppendDecimal(uint64_t value) {
    char digits[20];
    size_t start = sizeof digits;
    do {
      digits[--start] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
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

  // Upper-case hexadecimal with at least minDigits digits, as "%0*X".
  void AppendHex(uint64_t value, int minDigits = 1) {
    char digits[16];
    size_t start = sizeof digits;
    do {
      digits[--start] = kHexDigits[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (start > 0 && static_cast<int>(sizeof digits - start) < minDigits) digits[--start] = '0';
    Append(std::string_view(digits + start, sizeof digits - start));
  }

 private:
  void Terminate() {
    if (m_room > 0) m_out[m_length] = '\0';
  }

  char* m_out;
  size_t m_room;
  size_t m_length = 0;
  bool m_truncated = false;
};

}  // namespace nQuorlLog210
