// quorl list, end to end: the real program, the real plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program/quorl_runner.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::WriteTempFile;

// The first line of a capture. Without it a file is refused with status 2, and with nothing after
// it the list is empty; tests below check both.
const std::string kHeader = "{\"format\": \"quorl-capture\", \"version\": 1}\n";

// The record of a call's start. The api and id stay the same whatever the function, so the name in
// the listing comes from the function field. The single value, 1, is what the descriptions show as
// (0x00000001).
std::string In(int call, const char* function, int thread = 1) {
  return "{\"call\": " + std::to_string(call) +
         ", \"phase\": \"in\", \"thread\": " + std::to_string(thread) +
         ", \"api\": 3, \"id\": 259, \"function\": \"" + function +
         "\", \"values\": [{\"name\": \"vi\", \"type\": 33, \"u32\": 1}]}\n";
}

// The record of a call's return, tied to its start by the call id. Its zero gives the "0" in the
// status column.
std::string Out(int call, const char* function, int thread = 1) {
  return "{\"call\": " + std::to_string(call) +
         ", \"phase\": \"out\", \"thread\": " + std::to_string(thread) +
         ", \"api\": 3, \"id\": 259, \"function\": \"" + function +
         "\", \"ret\": 0, \"values\": [{\"name\": \"status\", \"type\": 23, \"u32\": 0}]}\n";
}

// The line expected from --json for one call. The indent is two for each call it runs inside, and
// the status is empty for a call that never returned.
std::string Json(int n, int thread, int indent, const std::string& function,
                 const std::string& status) {
  return "{\"n\": " + std::to_string(n) + ", \"thread\": " + std::to_string(thread) +
         ", \"indent\": " + std::to_string(indent) + ", \"description\": \"" + function +
         " (0x00000001)\", \"status\": \"" + status + "\"}";
}

// Call 7 runs inside call 3; call 9 never returns; call 5 is on another
// thread. Numbers follow the order of the input records, not the ids.
const std::string kNested = kHeader + In(3, "viOpen") + In(7, "viRead") + In(5, "viClear", 2) +
                            Out(7, "viRead") + Out(3, "viOpen") + In(9, "viWaitOnEvent") +
                            Out(5, "viClear", 2);

TEST(QuorlList, NumbersCallsInInputOrderWithTheirNesting) {
  const std::string capture = WriteTempFile("nested.jsonl", kNested);
  const auto result = RunQuorl({"list", "--json", capture});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Ids 3, 7, 5 and 9 become numbers 1 to 4. viClear starts while viOpen and viRead are still
  // open, but on another thread, so its indent is 0. viWaitOnEvent starts after viOpen has
  // returned, so it is back at 0 as well.
  const std::vector<std::string> expected = {
      Json(1, 1, 0, "viOpen", "0"), Json(2, 1, 2, "viRead", "0"), Json(3, 2, 0, "viClear", "0"),
      Json(4, 1, 0, "viWaitOnEvent", "")};
  EXPECT_EQ(Lines(result.out), expected);
}

TEST(QuorlList, TextLinesTrimTheirTrailingBlanks) {
  // The dash makes quorl read the capture from standard input, which gets the second argument.
  const auto result = RunQuorl({"list", "-"}, kNested);
  EXPECT_EQ(result.status, 0) << result.err;
  // The status column keeps its width when it is empty, so the description of call 4 lines up with
  // the others. Nesting shows as two more blanks before viRead.
  const std::vector<std::string> expected = {
      "     1  0           viOpen (0x00000001)",
      "     2  0             viRead (0x00000001)",
      "     3  0           viClear (0x00000001)",
      "     4              viWaitOnEvent (0x00000001)",
  };
  EXPECT_EQ(Lines(result.out), expected);
}

TEST(QuorlList, BadLinesAreReportedSkippedAndTheRestIsShown) {
  const std::string capture =
      WriteTempFile("bad.jsonl", kHeader + In(1, "viOpen") + "{\"call\": 2, \"phase\": \"in\"}\n" +
                                     Out(4, "viRead") + Out(1, "viOpen") + In(2, "viClose"));
  const auto result = RunQuorl({"list", "--json", capture});
  // Status 1 says that part of the capture was skipped; 2 is for captures that cannot be read at
  // all.
  EXPECT_EQ(result.status, 1);
  const std::vector<std::string> errors = Lines(result.err);
  ASSERT_EQ(errors.size(), 2u) << result.err;
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(errors[0].rfind(capture + ":3: error: ", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind(capture + ":4: error: ", 0), 0u) << errors[1];
  const std::vector<std::string> expected = {Json(1, 1, 0, "viOpen", "0"),
                                             Json(2, 1, 0, "viClose", "")};
  EXPECT_EQ(Lines(result.out), expected);
}

TEST(QuorlList, UnreadableCapturesAndBadCommandLinesGiveStatusTwo) {
  const std::string noHeader = WriteTempFile("noheader.jsonl", In(1, "viOpen"));
  // Written only for its path: cutting that at the last slash gives the case below a folder in
  // place of a capture.
  const std::string folder = WriteTempFile("folder-marker", "");
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"list", noHeader}},
      {{"list", "/no/such/capture.jsonl"}},
      {{"list", folder.substr(0, folder.rfind('/'))}},
      {{"list"}},
      {{"frobnicate", noHeader}},
      {{"--plugin", "/no/such/plugin.so", "list", noHeader}},
  };
  for (const Case& c : cases) {
    const auto result = RunQuorl(c.args);
    EXPECT_EQ(result.status, 2) << c.args.back();
    // Whatever the failure, standard output stays empty, so a program reading it gets no partial
    // list.
    EXPECT_EQ(result.out, "") << c.args.back();
    EXPECT_FALSE(result.err.empty()) << c.args.back();
  }
}

TEST(QuorlList, AnEmptyCaptureListsNothing) {
  const auto result = RunQuorl({"list", "-"}, kHeader);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
}

TEST(QuorlList, TheBundledExampleIsReadWithoutComplaint) {
  const auto result =
      RunQuorl({"list", "--json", std::string(QUORL_SOURCE_DIR) + "/examples/visa-session.jsonl"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto lines = Lines(result.out);
  // A range rather than an exact count, so the example can gain or lose a few calls without
  // breaking this test.
  EXPECT_GE(lines.size(), 25u);
  EXPECT_LE(lines.size(), 40u);
}

}  // namespace
