// The calls a command shows: those its --filter selects.
#pragma once

#include <optional>
#include <string>

#include "host/zeb_call.h"
#include "quorl/calls/call_stream.h"
#include "quorl/calls/call_timing.h"
#include "quorl/filter/call_filter.h"

namespace quorl {

// What the host knows of a complete call, for a filter. The views point into
// the call and into status, which the caller keeps (filled only when
// needStatus: the plug-in formats it).
CallFacts FactsOf(const nQuorlLog210::CZebCall& call, const CallStream::tOutcome& outcome,
                  const CallTiming& timing, bool needStatus, std::string& status);

// A render step that hands on only the calls the filter selects; without a
// filter, render itself. Calls keep their numbers from the whole capture.
CallStream::tRender Selected(const std::optional<CallFilter>& filter, CallStream::tRender render);

}  // namespace quorl
