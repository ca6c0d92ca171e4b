// `quorl timeline`: the capture as Chrome trace events, for Perfetto and
// chrome://tracing.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "quorl/calls/capture_session.h"
#include "quorl/filter/call_filter.h"

namespace quorl {

struct TimelineOptions {
  std::string outputPath;  // empty: standard output
  bool args = true;        // each call's number, description, status and messages
};

// Writes {"traceEvents": [...]}: a metadata event naming the process and
// each thread, and a complete event ("ph": "X") per call with a time stamp,
// in input order, one a line. "ts" and "dur" are microseconds since the
// capture's first time stamp, from whole nanoseconds, so that a call nested
// in another lies inside it; a call that never returned lasts to the
// capture's last time stamp. An event's name is its function, its args (unless
// left out) the call's number, description, status (by the plug-in's name
// where it gives one) and messages as talk shows them. Calls without a time stamp are left out, and
// counted in a warning. The exit status as for list.
int RunTimeline(const SessionOptions& session, const std::optional<CallFilter>& filter,
                const TimelineOptions& options, std::ostream& diagnostics);

}  // namespace quorl
