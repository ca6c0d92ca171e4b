// A record's time as Python's "%.6f" writes it, correctly rounded (ties to
// even), without the general conversion (dtoa), which took a tenth of the
// accelerator's time on a record.
#ifndef QUORL_RECORD_PYVISA_ACCELERATOR_SECONDS_TEXT_H
#define QUORL_RECORD_PYVISA_ACCELERATOR_SECONDS_TEXT_H

#include <string>

namespace quorl_pyvisa {

// Appends seconds with six decimals; false (nothing appended) for one that
// is not finite or is 10^12 or more, which the caller converts as Python does.
bool AppendSeconds(std::string& text, double seconds);

}  // namespace quorl_pyvisa

#endif
