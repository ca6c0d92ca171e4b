// list --times, the times of list --json, and list --color.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/quorl/quorl_runner.h"
#include "tests/quorl/timed_capture.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::TimedCapture;

// Runs the list command on a small timed capture and compares how it shows times and colours: as
// columns, as JSON members and as terminal escapes. Expected lines are compared in full where
// column widths matter, and by their ends where just the times do. Captures without times and
// output into a pipe cover the cases where times or colours must be absent.
TEST(QuorlTimes, ListTimesAddsTheStartAndTheDurationBeforeTheDescription) {
  const auto result = RunQuorl({"list", "--times", TimedCapture()});
  EXPECT_EQ(result.status, 0) << result.err;
  // Starts are seconds from the first call, durations milliseconds. Call 2 is indented because it
  // runs inside call 1. Call 5 did not return, so its status and duration stay blank, but the
  // columns after them keep their place.
  const std::vector<std::string> expected = {
      "     1  0              0.000000    500.000ms  viOpen (0x00000001)",
      "     2  0              0.100000    100.000ms    viWrite (0x00000001)",
      "     3  0xBFFF0015     0.300000     50.000ms  viRead (0x00000001)",
      "     4  0              1.000000     10.500ms  viRead (0x00000001)",
      "     5                 1.100000               viWaitOnEvent (0x00000001)",
      "     6  0              2.000000      1.000ms  viClose (0x00000001)",
  };
  EXPECT_EQ(Lines(result.out), expected);
}

// A capture without times: the columns stay, blank.
TEST(QuorlTimes, ListTimesOfACaptureWithoutTimesIsBlank) {
  const std::string capture = quorl_test::kCaptureHeader + quorl_test::InputLine(1, "viOpen") +
                              quorl_test::OutputLine(1, "viOpen");
  const auto result = RunQuorl({"list", "--times", "-"}, capture);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "     1  0                                     viOpen (0x00000001)\n");
  // JSON has no columns to keep, so a missing time drops the member instead of leaving it blank.
  const auto json = RunQuorl({"list", "--json", "-"}, capture);
  EXPECT_EQ(json.out.find("\"time\""), std::string::npos) << json.out;
}

TEST(QuorlTimes, ListJsonCarriesTheTimesInSeconds) {
  const auto result = RunQuorl({"list", "--json", TimedCapture()});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 6u);
  // Cuts each line down to its status and what follows, so changes to earlier members do not
  // matter here.
  const auto tail = [](const std::string& line) { return line.substr(line.find("\"status\"")); };
  EXPECT_EQ(tail(lines[0]), "\"status\": \"0\", \"time\": 0, \"duration\": 0.5}");
  EXPECT_EQ(tail(lines[1]), "\"status\": \"0\", \"time\": 0.1, \"duration\": 0.1}");
  EXPECT_EQ(tail(lines[2]), "\"status\": \"0xBFFF0015\", \"time\": 0.3, \"duration\": 0.05}");
  EXPECT_EQ(tail(lines[3]), "\"status\": \"0\", \"time\": 1, \"duration\": 0.0105}");
  // Without a return there is a start but no duration, and the status is an empty string.
  EXPECT_EQ(tail(lines[4]), "\"status\": \"\", \"time\": 1.1}");
}

TEST(QuorlTimes, ColorMarksErrorsRedAndCallsThatDidNotReturnDim) {
  // Call 2 keeps its indent although the filter removes its parent, call 1.
  const auto always = RunQuorl({"list", "--color=always", "--filter", "call=2-5", TimedCapture()});
  EXPECT_EQ(always.status, 0) << always.err;
  // Red encloses the status alone and dim the whole line. The escapes take no part in the padding,
  // so the functions still line up on a terminal.
  const std::vector<std::string> expected = {
      "     2  0             viWrite (0x00000001)",
      "     3  \x1b[31m0xBFFF0015\x1b[0m  viRead (0x00000001)",
      "     4  0           viRead (0x00000001)",
      "\x1b[2m     5              viWaitOnEvent (0x00000001)\x1b[0m",
  };
  EXPECT_EQ(Lines(always.out), expected);
  // Into a pipe, auto is never; JSON is never coloured.
  for (const char* color : {"--color=auto", "--color=never"}) {
    const auto plain = RunQuorl({"list", color, TimedCapture()});
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << color;
  }
  // An escape could appear raw or written as a JSON escape, so both forms are looked for.
  const auto json = RunQuorl({"list", "--json", "--color=always", TimedCapture()});
  EXPECT_EQ(json.out.find("\\u001B"), std::string::npos);
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
  const auto bad = RunQuorl({"list", "--color=sometimes", TimedCapture()});
  EXPECT_EQ(bad.status, 2);
}

}  // namespace
