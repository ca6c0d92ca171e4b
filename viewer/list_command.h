// `quorl list`: the list of captured calls.
#pragma once

#include <string>

#include "host/zeb_call.h"

namespace quorl {

// One line of the list: the number right-aligned in 6 columns, two blanks,
// the status left-aligned in 10, two blanks, the indent, the description;
// trailing blanks trimmed. No newline.
std::string FormatListLine(const nQuorlLog210::CZebCall& call);
// The same line appended to text, which keeps its capacity from call to call.
void AppendListLine(std::string& text, const nQuorlLog210::CZebCall& call);
// The same as one JSON object.
std::string FormatListJson(const nQuorlLog210::CZebCall& call);

}  // namespace quorl
