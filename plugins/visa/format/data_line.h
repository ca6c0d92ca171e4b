// The cells and character column of one line of a buffer dump.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/visa/format/type_code_table.h"

namespace nQuorlLog210 {

class IQuorlLogger;

// The lines of the dump of value index, separator included: groups of 8
// (narrow) or 16 bytes, plus one when the value was captured with its middle
// left out.
int CountDataLines(const IQuorlLogger& record, int index, bool narrow);

// Appends at out (room characters including the NUL) the cells of the
// elements in data (bytesLeft bytes from there to the end of the capture)
// and, for integer layouts, the character column; reports the bytes and
// elements shown, and returns the characters appended. A layout of kNone
// appends nothing and shows nothing.
size_t FormatDumpLine(EDumpLayout layout, const uint8_t* data, int bytesLeft, int bytesPerLine,
                      char* out, size_t room, int& bytesShown, int& elementsShown);

}  // namespace nQuorlLog210
