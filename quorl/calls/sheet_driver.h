// `quorl props`: a person's turns on one property sheet, call after call.
#pragma once

#include <functional>
#include <string_view>

#include "quorl/calls/props_calls.h"

namespace quorl {

struct PropsOptions;

// Shows the sheets of the calls named, as a person who opens the first and
// moves from call to call on the same sheet, and hands each rendering to
// emit, a MiB at a time for a long one.
void ShowSheets(const PropsStream& stream, const PropsOptions& props,
                const std::function<void(std::string_view)>& emit);
// The same for calls kept elsewhere: find gives the call of a number, or null.
void ShowSheets(const std::function<nQuorlLog210::CZebCall*(unsigned)>& find,
                const PropsOptions& props, const std::function<void(std::string_view)>& emit);

}  // namespace quorl
