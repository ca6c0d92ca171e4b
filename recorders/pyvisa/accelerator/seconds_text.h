// A record's time as Python's "%.6f" writes it, correctly rounded (ties to
// even), without the general conversion (dtoa), which took a tenth of the
// accelerator's time on a record.
#ifndef QUORL_RECORD_PYVISA_ACCELERATOR_SECONDS_TEXT_H
#define QUORL_RECORD_PYVISA_ACCELERATOR_SECONDS_TEXT_H

#include <cstddef>

namespace quorl_pyvisa {

// The longest text SecondsText writes: a sign, 12 digits, the point and 6
// decimals.
constexpr std::size_t kSecondsSize = 20;

// Writes seconds with six decimals to text and returns how many characters;
// 0 (nothing written) for seconds that are not finite or are 10^12 or more,
// which the caller converts as Python does.
std::size_t SecondsText(double seconds, char* text);

}  // namespace quorl_pyvisa

#endif
