// The short texts of buffers, arrays and addresses, one function per array
// class, and the limits of buffer dumps.
#pragma once

#include <string>

#include "plugins/visa/format/type_code_table.h"

namespace nQuorlLog210 {

class IQuorlLogger;

// Writes the text of value index of the record, of the given class and
// recorded size, at out, which has room characters including the NUL, and
// returns the characters written. When nothing is formatted (class kNone, an
// address of another size than 4 or 8) nothing at all is written, not even a
// NUL, and the result is 0.
int FormatArrayValue(EArrayClass arrayClass, const IQuorlLogger& record, int index, int size,
                     char* out, size_t room, bool compact);

// The separator line, the bytes a dump line shows and the data lines before
// the gap of a buffer captured with its middle left out.
void GetDumpLimits(bool narrow, int capturedSize, std::string& separator, int& bytesPerLine,
                   int& headLines);

}  // namespace nQuorlLog210
