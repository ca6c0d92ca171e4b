#include "capture/hex_digits.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorl::capture {

const unsigned char* SkipHexDigits(const unsigned char* at, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i belowDigits = _mm_set1_epi8('0' - 1);
  const __m128i aboveDigits = _mm_set1_epi8('9' + 1);
  const __m128i belowLetters = _mm_set1_epi8('a' - 1);
  const __m128i aboveLetters = _mm_set1_epi8('f' + 1);
  const __m128i lowerCase = _mm_set1_epi8(0x20);
  while (end - at >= 16) {
    // Bytes from 0x80 compare as negative: neither digits nor letters.
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i lower = _mm_or_si128(chars, lowerCase);
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(chars, belowDigits), _mm_cmplt_epi8(chars, aboveDigits));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(lower, belowLetters), _mm_cmplt_epi8(lower, aboveLetters));
    const auto valid = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
    if (valid != 0xFFFF) return at + std::countr_one(valid);
    at += 16;
  }
#endif
  while (at < end && kHexDigit[*at] >= 0) ++at;
  return at;
}

void DecodeHex(const unsigned char* in, size_t size, uint8_t* out) {
  size_t done = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i letterBase = _mm_set1_epi8('a' - 10);
  const __m128i lowerCase = _mm_set1_epi8(0x20);
  const __m128i aboveDigits = _mm_set1_epi8('9' + 1);
  const __m128i lowByte = _mm_set1_epi16(0x00FF);
  // The value of each of 16 digits, and the 8 bytes they make: the first
  // digit of each pair is the high nibble.
  auto pairs = [&](const unsigned char* digits) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
    const __m128i isDigit = _mm_cmplt_epi8(chars, aboveDigits);
    const __m128i digitValue = _mm_sub_epi8(chars, zero);
    const __m128i letterValue = _mm_sub_epi8(_mm_or_si128(chars, lowerCase), letterBase);
    const __m128i values =
        _mm_or_si128(_mm_and_si128(isDigit, digitValue), _mm_andnot_si128(isDigit, letterValue));
    const __m128i high = _mm_slli_epi16(_mm_and_si128(values, lowByte), 4);
    return _mm_or_si128(high, _mm_srli_epi16(values, 8));
  };
  for (; size - done >= 16; done += 16) {
    const __m128i bytes = _mm_packus_epi16(pairs(in + 2 * done), pairs(in + 2 * done + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), bytes);
  }
#endif
  for (; done < size; ++done)
    out[done] = static_cast<uint8_t>(kHexDigit[in[2 * done]] << 4 | kHexDigit[in[2 * done + 1]]);
}

}  // namespace quorl::capture
