#include "record/pyvisa/accelerator/seconds_text.h"

#include <cmath>
#include <cstdint>

#include "record/native/record_line.h"

namespace quorl_pyvisa {

bool AppendSeconds(std::string& text, double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e12) return false;
  // |seconds| is mantissa / 2^shift exactly; its millionths, mantissa *
  // 10^6 / 2^shift, rounded to the nearest, ties to even, as an exact
  // decimal conversion rounds them. Below 10^12 s, shift is 13 or more and
  // the millionths fit 64 bits; mantissa * 10^6 fits 73.
  __extension__ typedef unsigned __int128 Wide;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(seconds), &exponent);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int shift = 53 - exponent;
  std::uint64_t millionths = 0;
  if (shift < 100) {  // from 100 on, less than half a millionth
    const Wide scaled = static_cast<Wide>(mantissa) * 1000000u;
    Wide quotient = scaled >> shift;
    const Wide remainder = scaled - (quotient << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
    millionths = static_cast<std::uint64_t>(quotient);
  }
  if (std::signbit(seconds)) text += '-';
  quorl_record::AppendDecimal(text, millionths / 1000000);
  char decimals[7] = {'.'};
  auto rest = static_cast<unsigned>(millionths % 1000000);
  for (int i = 6; i >= 1; --i, rest /= 10) decimals[i] = static_cast<char>('0' + rest % 10);
  text.append(decimals, sizeof decimals);
  return true;
}

}  // namespace quorl_pyvisa
