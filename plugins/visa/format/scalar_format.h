// The texts of scalar values, one function per scalar class.
#pragma once

#include <cstdint>

#include "plugins/visa/format/text_writer.h"
#include "plugins/visa/format/type_code_table.h"

namespace nQuorlLog210 {

class IQuorlLogger;

// Writes the short (compact) or full text of value index of the record, of
// the given class and recorded size, and stores non-zero attribute and
// event-type values through pAttrEventId when it is not null. A class or size
// that is not formatted writes nothing.
void FormatScalarValue(EScalarClass scalarClass, const IQuorlLogger& record, int index, int size,
                       CTextWriter& out, bool compact, unsigned long* pAttrEventId);

}  // namespace nQuorlLog210
