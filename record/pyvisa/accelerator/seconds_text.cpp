#include "record/pyvisa/accelerator/seconds_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "record/native/record_line.h"

namespace quorl_pyvisa {

bool AppendSeconds(std::string& text, double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e12) return false;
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
  if (bits >> 63 != 0) text += '-';
  quorl_record::AppendDecimal(text, millionths / 1000000);
  char decimals[7] = {'.'};
  auto rest = static_cast<unsigned>(millionths % 1000000);
  for (int i = 6; i >= 1; --i, rest /= 10) decimals[i] = static_cast<char>('0' + rest % 10);
  text.append(decimals, sizeof decimals);
  return true;
}

}  // namespace quorl_pyvisa
