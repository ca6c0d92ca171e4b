// When a call started and how long it took, from its records' time stamps.
#pragma once

#include <optional>
#include <string>

#include "host/zeb_call.h"
#include "quorl/calls/call_stream.h"

namespace quorl {

struct CallTiming {
  std::optional<double> start;     // seconds since the capture's first time stamp
  std::optional<double> duration;  // seconds; only for a call that returned, with both times
};

CallTiming TimingOf(const nQuorlLog210::CZebCall& call, const CallStream::tOutcome& outcome);

// Seconds as milliseconds with three decimals: "12.345ms".
std::string FormatMilliseconds(double seconds);

}  // namespace quorl
