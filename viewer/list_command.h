// `quorl list`: the list of captured calls.
#pragma once

#include <string>
#include <string_view>

#include "host/zeb_call.h"

namespace quorl {

// One line of the list: the number right-aligned in 6 columns, two blanks,
// the status left-aligned in 10, two blanks, the indent, the description,
// and for a call that raised an exception two blanks, "raised " and its text;
// trailing blanks trimmed. No newline.
std::string FormatListLine(const nQuorlLog210::CZebCall& call, std::string_view exception = {});
// The same line appended to text, which keeps its capacity from call to call.
void AppendListLine(std::string& text, const nQuorlLog210::CZebCall& call,
                    std::string_view exception = {});
// The same as one JSON object; "exception" is there only when there is one.
std::string FormatListJson(const nQuorlLog210::CZebCall& call, std::string_view exception = {});

}  // namespace quorl
