#include "recorders/pyvisa/accelerator/seconds_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorl_pyvisa {

std::size_t SecondsText(double seconds, char* text) {
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e12) return 0;
  // |seconds| is mantissa / 2^shift exactly; its millionths, mantissa *
  // 10^6 / 2^shift, rounded to the nearest, ties to even, as an exact
  // decimal conversion rounds them. Below 10^12 s, shift is 13 or more, and
  // the millionths fit 64 bits; mantissa * 10^6 fits 73.
  __extension__ typedef unsigned __int128 Wide;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &seconds, sizeof bits);
  const auto biased = static_cast<int>(bits >> 52 & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int shift = 1074;  // a subnormal's
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    shift = 1075 - biased;
  }
  std::uint64_t millionths = 0;
  if (shift < 100) {  // from 100 on, less than half a millionth
    const Wide scaled = static_cast<Wide>(mantissa) * 1000000u;
    Wide quotient = scaled >> shift;
    const Wide remainder = scaled - (quotient << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
    millionths = static_cast<std::uint64_t>(quotient);
  }
  // The digits from the last, two at a time, then the sign.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[kSecondsSize];
  char* first = digits + sizeof digits;
  auto decimals = static_cast<unsigned>(millionths % 1000000);
  std::uint64_t whole = millionths / 1000000;
  for (int i = 0; i < 3; ++i, decimals /= 100) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * (decimals % 100), 2);
  }
  *--first = '.';
  while (whole >= 100) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * (whole % 100), 2);
    whole /= 100;
  }
  if (whole >= 10) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * whole, 2);
  } else {
    *--first = static_cast<char>('0' + whole);
  }
  if (bits >> 63 != 0) *--first = '-';
  const auto size = static_cast<std::size_t>(digits + sizeof digits - first);
  std::memcpy(text, first, size);
  return size;
}

}  // namespace quorl_pyvisa
