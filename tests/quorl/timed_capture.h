// A capture with times, for the tests of filters, times, stats and the
// timeline: calls of two threads, one nested, one error, one that never
// returns.
#pragma once

#include <string>

#include "tests/quorl/quorl_runner.h"
#include "tests/support/capture_lines.h"

namespace quorl_test {

// 0xBFFF0015: bit 31 set, an error.
inline constexpr uint32_t kTimeoutStatus = 0xBFFF0015u;

// Call 2 runs inside call 1 (thread 1); call 3 (thread 2) returns an error;
// call 5 (thread 2) never returns; the capture's first time is 1.0 and its
// last 3.001.
//
//   n  thread  function       start   duration
//   1  1       viOpen         0.0     0.5
//   2  1       viWrite        0.1     0.1 (nested in 1)
//   3  2       viRead         0.3     0.05, status 0xBFFF0015
//   4  1       viRead         1.0     0.0105
//   5  2       viWaitOnEvent  1.1     -
//   6  1       viClose        2.0     0.001
inline const std::string& TimedCapture() {
  static const std::string path = WriteTempFile(
      "timed.jsonl",
      kCaptureHeader + InputLine(1, "viOpen", 1, 1.0) + InputLine(2, "viWrite", 1, 1.1) +
          OutputLine(2, "viWrite", 1, 1.2) + InputLine(3, "viRead", 2, 1.3) +
          OutputLine(3, "viRead", 2, 1.35, kTimeoutStatus) + OutputLine(1, "viOpen", 1, 1.5) +
          InputLine(4, "viRead", 1, 2.0) + OutputLine(4, "viRead", 1, 2.0105) +
          InputLine(5, "viWaitOnEvent", 2, 2.1) + InputLine(6, "viClose", 1, 3.0) +
          OutputLine(6, "viClose", 1, 3.001));
  return path;
}

}  // namespace quorl_test
