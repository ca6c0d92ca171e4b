// quorl stats: calls, errors, calls not returned and their time, per
// function or thread, by total time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/quorl/quorl_runner.h"
#include "tests/quorl/timed_capture.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::TimedCapture;

TEST(QuorlStats, TextRowsPerFunctionByTotalTime) {
  const auto result = RunQuorl({"stats", TimedCapture()});
  EXPECT_EQ(result.status, 0) << result.err;
  // 661.500ms in all: 500 + 100 + 50 + 10.5 + 1.
  const std::vector<std::string> expected = {
      "function       calls  errors  not returned      total       mean        max   share",
      "viOpen             1       0             0  500.000ms  500.000ms  500.000ms   75.6%",
      "viWrite            1       0             0  100.000ms  100.000ms  100.000ms   15.1%",
      "viRead             2       1             0   60.500ms   30.250ms   50.000ms    9.1%",
      "viClose            1       0             0    1.000ms    1.000ms    1.000ms    0.2%",
      "viWaitOnEvent      1       0             1",
      "total              6       1             1  661.500ms  132.300ms  500.000ms  100.0%",
  };
  EXPECT_EQ(Lines(result.out), expected);
}

TEST(QuorlStats, JsonRowsPerThreadWithTheTotalLast) {
  const auto result = RunQuorl({"stats", "--by", "thread", "--json", TimedCapture()});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> expected = {
      "{\"thread\": 1, \"calls\": 4, \"errors\": 0, \"not_returned\": 0, \"total\": 0.6115, "
      "\"mean\": 0.152875, \"max\": 0.5, \"share\": 0.92441421}",
      "{\"thread\": 2, \"calls\": 2, \"errors\": 1, \"not_returned\": 1, \"total\": 0.05, "
      "\"mean\": 0.05, \"max\": 0.05, \"share\": 0.07558579}",
      "{\"thread\": null, \"calls\": 6, \"errors\": 1, \"not_returned\": 1, \"total\": 0.6615, "
      "\"mean\": 0.1323, \"max\": 0.5, \"share\": 1}",
  };
  EXPECT_EQ(Lines(result.out), expected);
}

// A filter keeps what it selects; a function without a time has blank
// times in text and nulls in JSON.
TEST(QuorlStats, HonoursTheFilter) {
  const auto text = RunQuorl({"stats", "--filter", "thread=2", TimedCapture()});
  EXPECT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> expected = {
      "function       calls  errors  not returned     total      mean       max   share",
      "viRead             1       1             0  50.000ms  50.000ms  50.000ms  100.0%",
      "viWaitOnEvent      1       0             1",
      "total              2       1             1  50.000ms  50.000ms  50.000ms  100.0%",
  };
  EXPECT_EQ(Lines(text.out), expected);
  const auto json = RunQuorl({"stats", "--json", "--filter", "returned=no", TimedCapture()});
  const std::vector<std::string> nulls = {
      "{\"function\": \"viWaitOnEvent\", \"calls\": 1, \"errors\": 0, \"not_returned\": 1, "
      "\"total\": 0, \"mean\": null, \"max\": null, \"share\": null}",
      "{\"function\": null, \"calls\": 1, \"errors\": 0, \"not_returned\": 1, \"total\": 0, "
      "\"mean\": null, \"max\": null, \"share\": null}",
  };
  EXPECT_EQ(Lines(json.out), nulls);
}

// Lines rejected are reported, the calls read are counted, and the status is 1.
TEST(QuorlStats, ABadLineIsReportedAndTheRestCounted) {
  const std::string capture = quorl_test::kCaptureHeader + quorl_test::InputLine(1, "viOpen") +
                              "{\"call\": \n" + quorl_test::OutputLine(1, "viOpen");
  const auto result = RunQuorl({"stats", "--json", "-"}, capture);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("-:3: error:"), std::string::npos) << result.err;
  EXPECT_EQ(Lines(result.out).size(), 2u);
  EXPECT_EQ(result.out.find("{\"function\": \"viOpen\", \"calls\": 1,"), 0u) << result.out;
}

}  // namespace
