#include "capture/control_bytes.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "capture/hex_digits.h"

namespace quorl {

namespace {

// Where the first control byte of text is from at on (its size when there
// is none): 16 bytes at a time where SSE2 is there (every x86-64
// processor), as an export's dump runs to millions of lines.
size_t FindControlByte(std::string_view text, size_t at) {
#if defined(__SSE2__)
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i del = _mm_set1_epi8(0x7F);
  for (; text.size() - at >= 16; at += 16) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    // Up to 0x1F, compared without sign: bytes from 0x80 are no control bytes.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(chars, lastControl), chars);
    const __m128i control =
        _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(chars, tab), low), _mm_cmpeq_epi8(chars, del));
    if (const auto found = static_cast<unsigned>(_mm_movemask_epi8(control)))
      return at + static_cast<size_t>(std::countr_zero(found));
  }
#endif
  while (at < text.size() && !IsControlByte(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

}  // namespace

void AppendByteEscape(std::string& out, unsigned char byte) {
  if (byte == '\n') {
    out += "\\n";
  } else if (byte == '\r') {
    out += "\\r";
  } else {
    out += "\\x";
    out += capture::kUpperHexDigits[byte >> 4];
    out += capture::kUpperHexDigits[byte & 0xF];
  }
}

void AppendEscaped(std::string& out, std::string_view text) {
  // Runs of plain bytes go in whole: most texts hold no control byte.
  size_t plain = 0;
  for (size_t at; (at = FindControlByte(text, plain)) < text.size(); plain = at + 1) {
    out.append(text, plain, at - plain);
    AppendByteEscape(out, static_cast<unsigned char>(text[at]));
  }
  out.append(text, plain);
}

std::string Escaped(std::string_view text) {
  std::string shown;
  AppendEscaped(shown, text);
  return shown;
}

}  // namespace quorl
