// A capture with times, for the tests of filters and the timeline: calls of
// two threads, one nested, one error, one that never returns. The same file
// is the input of the end-to-end cases in tests/cases.
#pragma once

#include <string>

namespace quorl_test {

// Call 2 runs inside call 1 (thread 1); call 3 (thread 2) returns an error
// (0xBFFF0015); call 5 (thread 2) never returns; the capture's first time is
// 1.0 and its last 3.001.
//
//   n  thread  function       start   duration
//   1  1       viOpen         0.0     0.5
//   2  1       viWrite        0.1     0.1 (nested in 1)
//   3  2       viRead         0.3     0.05, status 0xBFFF0015
//   4  1       viRead         1.0     0.0105
//   5  2       viWaitOnEvent  1.1     -
//   6  1       viClose        2.0     0.001
inline const std::string& TimedCapture() {
  static const std::string path =
      std::string(QUORL_SOURCE_DIR) + "/tests/cases/captures/timed.jsonl";
  return path;
}

}  // namespace quorl_test
