// Hexadecimal digits on the host's side: the one table of them, their
// values, finding where a run of them ends in a capture, and decoding pairs
// of them into bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorl::capture {

// The digits by their value, in the upper case the host writes them in.
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// The value of each hexadecimal digit character, either case, -1 for any
// other byte.
constexpr std::array<int8_t, 256> kHexDigit = [] {
  std::array<int8_t, 256> digits{};
  for (int8_t& digit : digits) digit = -1;
  for (int value = 0; value < 16; ++value) {
    const auto upper = static_cast<unsigned char>(kUpperHexDigits[value]);
    digits[upper] = static_cast<int8_t>(value);
    if (value >= 10) digits[upper - 'A' + 'a'] = static_cast<int8_t>(value);
  }
  return digits;
}();

// The value of the hexadecimal digit c (a character up to U+00FF and
// beyond), -1 for any other.
inline int HexDigit(uint32_t c) {
  return c < 256 ? kHexDigit[c] : -1;
}

// The first byte from at, up to end, that is no hexadecimal digit (end when
// there is none): 16 at a time where SSE2 is there (every x86-64 processor),
// as a buffer's hex runs to millions.
const unsigned char* SkipHexDigits(const unsigned char* at, const unsigned char* end);

// Decodes size bytes from the 2 * size hexadecimal digits at in, either
// case, the first digit of each pair the high nibble.
void DecodeHex(const unsigned char* in, size_t size, uint8_t* out);

}  // namespace quorl::capture
