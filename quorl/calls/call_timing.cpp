/*
 * Derives a call's start and duration from its records' time stamps and formats seconds as
 * milliseconds.
 */
#include "quorl/calls/call_timing.h"

#include <cstdio>

namespace quorl {

CallTiming TimingOf(const nQuorlLog210::CZebCall& call, const CallStream::tOutcome& outcome) {
  CallTiming timing;
  const auto* input = call.GetInputLogger();
  double entered = 0;
  if (!input || !outcome.firstTime || !input->GetTimeStamp(entered)) return timing;
  // With a first stamp of 10.0, entry at 10.5 and return at 10.75, start is 0.5 and duration 0.25.
  timing.start = entered - *outcome.firstTime;
  const auto* output = call.GetOutputLogger();
  double returned = 0;
  if (outcome.returned && output && output->GetTimeStamp(returned))
    timing.duration = returned - entered;
  return timing;
}

std::string FormatMilliseconds(double seconds) {
  // Room for the largest double's digits.
  char text[400];
  // 0.0123456 seconds gives "12.346ms".
  const int length = std::snprintf(text, sizeof text, "%.3fms", seconds * 1e3);
  return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace quorl
