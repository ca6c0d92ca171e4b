// Scanners of JSON text in a line, beside simdjson: the characters of a
// string walked in its raw text, the end of a plain key or string, and the
// grammar of a number.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "capture/hex_digits.h"

namespace quorl::capture {

// What the "hex" and "text" byte forms read: the characters of a JSON string,
// walked in its raw text in the line, so that a string of any length is
// decoded straight into its record without a copy. A character above U+00FF
// reads as kWide: neither form takes one.
constexpr uint32_t kWide = 0x100;

enum class eWalk { kDone, kStopped, kInvalid };

// JSON's one-letter escapes and the characters they stand for.
constexpr std::string_view kEscapeLetters = "\"\\/bfnrt";
constexpr std::string_view kEscaped = "\"\\/\b\f\n\r\t";

// Calls take(c) for each character from p, just after the opening quote, to
// the closing quote; end bounds the walk. take returns false to stop. The
// UTF-8 is taken as checked (simdjson has): only its first byte is looked at
// past U+00FF.
template <typename Take>
eWalk WalkString(const char* p, const char* end, Take&& take) {
  while (p < end) {
    const auto b = static_cast<unsigned char>(*p);
    uint32_t c = b;
    if (b == '"') return eWalk::kDone;
    if (b == '\\') {
      if (end - p < 2) return eWalk::kInvalid;
      if (p[1] == 'u') {
        if (end - p < 6) return eWalk::kInvalid;
        c = 0;
        for (int i = 2; i < 6; ++i) {
          const int digit = kHexDigit[static_cast<unsigned char>(p[i])];
          if (digit < 0) return eWalk::kInvalid;
          c = c << 4 | static_cast<uint32_t>(digit);
        }
        // Surrogates need no pairing here: both halves are above U+00FF.
        if (c > 0xFF) c = kWide;
        p += 4;
      } else {
        const size_t letter = kEscapeLetters.find(p[1]);
        if (letter == std::string_view::npos) return eWalk::kInvalid;
        c = static_cast<unsigned char>(kEscaped[letter]);
      }
      p += 2;
    } else if (b < 0x20) {
      return eWalk::kInvalid;
    } else if (b < 0x80) {
      ++p;
    } else if ((b == 0xC2 || b == 0xC3) && end - p >= 2 &&
               (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) {
      c = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(p[1]) & 0x3Fu);
      p += 2;
    } else {
      // Any other sequence is past U+00FF.
      c = kWide;
      const std::ptrdiff_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      p += std::min(length, end - p);
    }
    if (!take(c)) return eWalk::kStopped;
  }
  return eWalk::kInvalid;
}

// The first '"' or '\\' from p, or end when there is none before it; 8 bytes
// at a time, so up to 7 bytes past end are read: every line is parsed with
// padding after its end.
inline const char* FindQuoteOrBackslash(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  // The high bit of each zero byte, and maybe of bytes above the first one.
  const auto zeroBytes = [](uint64_t word) { return (word - kOnes) & ~word & kHighs; };
  if constexpr (std::endian::native != std::endian::little) {
    while (p < end && *p != '"' && *p != '\\') ++p;
    return p;
  }
  for (; p < end; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const uint64_t found = zeroBytes(word ^ ('"' * kOnes)) | zeroBytes(word ^ ('\\' * kOnes));
    if (found) return std::min(end, p + std::countr_zero(found) / 8);
  }
  return end;
}

// The number of plain characters of a "hex" (hex true) or "text" string
// that starts at p, when the string holds nothing else: hexadecimal digits
// for "hex", printable ASCII for "text", no escape, and its closing quote
// before end. kNotPlain for any other string.
constexpr size_t kNotPlain = static_cast<size_t>(-1);

inline size_t PlainStringLength(const char* p, const char* end, bool hex) {
  const auto* begin = reinterpret_cast<const unsigned char*>(p);
  const auto* stop = reinterpret_cast<const unsigned char*>(end);
  const auto* at = begin;
  if (hex) {
    at = SkipHexDigits(at, stop);
  } else {
    while (at < stop && *at >= 0x20 && *at < 0x7F && *at != '"' && *at != '\\') ++at;
  }
  return at < stop && *at == '"' ? static_cast<size_t>(at - begin) : kNotPlain;
}

// Whether a token is a number by JSON's grammar, whatever its magnitude;
// blanks after it are no part of it.
bool IsJsonNumber(std::string_view token);

}  // namespace quorl::capture
