// quorl list, end to end: the real program, the real plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/quorl/quorl_runner.h"
#include "tests/support/capture_lines.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::WriteTempFile;

// Builds small captures as strings, runs quorl list on them from a file or through standard input,
// and compares exit status, messages and listed lines. The records made by In carry one argument
// that shows as 0x00000001, so an expected line follows from number, thread, nesting, function and
// status alone. Status 0 goes with a capture read whole, 1 with rejected lines reported beside a
// listing of the rest, and 2 with a capture or command line that cannot be used at all.
const std::string& kHeader = quorl_test::kCaptureHeader;

std::string In(int call, const char* function, int thread = 1) {
  return quorl_test::InputLine(call, function, thread);
}

std::string Out(int call, const char* function, int thread = 1) {
  return quorl_test::OutputLine(call, function, thread);
}

// Function and status go in unescaped, so they must hold no quotes or backslashes. An empty status
// stands for a call that never returned or that raised. The indent counts blanks, two for the one
// call that is open around viRead in kNested.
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

// Ids 3, 7, 5 and 9 become numbers 1 to 4. viRead enters while viOpen is open on thread 1, so its
// indent is 2; viClear enters while both are open, but on thread 2, so its indent is 0.
TEST(QuorlList, NumbersCallsInInputOrderWithTheirNesting) {
  const std::string capture = WriteTempFile("nested.jsonl", kNested);
  const auto result = RunQuorl({"list", "--json", capture});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> expected = {
      Json(1, 1, 0, "viOpen", "0"), Json(2, 1, 2, "viRead", "0"), Json(3, 2, 0, "viClear", "0"),
      Json(4, 1, 0, "viWaitOnEvent", "")};
  EXPECT_EQ(Lines(result.out), expected);
}

// The capture comes through standard input, named by "-". Call 4 has no status, yet the column is
// filled with blanks so that the descriptions stay aligned.
TEST(QuorlList, TextLinesTrimTheirTrailingBlanks) {
  const auto result = RunQuorl({"list", "-"}, kNested);
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> expected = {
      "     1  0           viOpen (0x00000001)",
      "     2  0             viRead (0x00000001)",
      "     3  0           viClear (0x00000001)",
      "     4              viWaitOnEvent (0x00000001)",
  };
  EXPECT_EQ(Lines(result.out), expected);
}

// The output record of a call that raised instead of returning: no return
// value, and the exception's text as a JSON string's contents.
std::string Raised(int call, const char* function, const std::string& exception) {
  // The exception is pasted in as it is, so callers pass text already escaped for JSON. No status
  // is among the values, which is why a call that raised is listed with a blank one.
  return "{\"call\": " + std::to_string(call) +
         ", \"phase\": \"out\", \"thread\": 1, \"api\": 3, \"id\": 259, \"function\": \"" +
         function + "\", \"ret\": -1, \"exception\": \"" + exception + "\", \"values\": []}\n";
}

// Call 7 raises inside call 3, call 4 raises with bytes outside printable
// ASCII and a trailing blank, call 6 raises nothing (the empty text), and
// call 5 returns as usual.
const std::string kRaised =
    kHeader + In(3, "viOpen") + In(7, "viRead") +
    Raised(7, "viRead", "TypeError: read() takes 3 positional arguments") + Out(3, "viOpen") +
    In(4, "viWrite") + Raised(4, "viWrite", "KeyboardInterrupt: \\u00b5\\u00ff\\t\\\" ") +
    In(5, "viClose") + Out(5, "viClose") + In(6, "viClear") + Raised(6, "viClear", "");

TEST(QuorlList, CallsThatRaisedShowTheirExceptionAfterTheDescription) {
  const auto result = RunQuorl({"list", "-"}, kRaised);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> expected = {
      "     1  0           viOpen (0x00000001)",
      "     2                viRead (0x00000001)  raised TypeError: read() takes 3 positional "
      "arguments",
      "     3              viWrite (0x00000001)  raised KeyboardInterrupt: \xB5\xFF\t\"",
      "     4  0           viClose (0x00000001)",
      "     5              viClear (0x00000001)",
  };
  EXPECT_EQ(Lines(result.out), expected);
}

TEST(QuorlList, JsonGivesTheExceptionOnlyForCallsThatRaisedOne) {
  const auto result = RunQuorl({"list", "--json", "-"}, kRaised);
  EXPECT_EQ(result.status, 0) << result.err;
  // Drops the closing brace of a finished Json line, appends the exception as its last field and
  // closes the object again.
  const auto raised = [](std::string json, const std::string& exception) {
    json.pop_back();
    return json + ", \"exception\": \"" + exception + "\"}";
  };
  const std::vector<std::string> expected = {
      Json(1, 1, 0, "viOpen", "0"),
      raised(Json(2, 1, 2, "viRead", ""), "TypeError: read() takes 3 positional arguments"),
      raised(Json(3, 1, 0, "viWrite", ""), "KeyboardInterrupt: \\u00B5\\u00FF\\u0009\\\" "),
      Json(4, 1, 0, "viClose", "0"),
      Json(5, 1, 0, "viClear", ""),
  };
  EXPECT_EQ(Lines(result.out), expected);
}

TEST(QuorlList, BadExceptionsAreReportedOnTheirLinesAndTheRestIsShown) {
  const std::string inputWithException =
      "{\"call\": 2, \"phase\": \"in\", \"api\": 3, \"id\": 259, \"function\": \"viRead\", "
      "\"exception\": \"TypeError\", \"values\": []}\n";
  const std::string numberException =
      "{\"call\": 3, \"phase\": \"out\", \"api\": 3, \"id\": 259, \"function\": \"viClose\", "
      "\"exception\": 5, \"values\": []}\n";
  const std::string capture = WriteTempFile(
      "badexception.jsonl", kHeader + In(1, "viOpen") + inputWithException +
                                Raised(1, "viOpen", "Error \\u20ac") + Out(1, "viOpen") +
                                In(3, "viClose") + numberException);
  const auto result = RunQuorl({"list", capture});
  EXPECT_EQ(result.status, 1);
  // Characters are counted from 1: "Error " takes six, so the euro sign is character 7.
  const std::vector<std::string> errors = {
      capture + ":3: error: field \"exception\": only output records have it",
      capture + ":4: error: field \"exception\": character 7 is above U+00FF",
      capture + ":7: error: field \"exception\": must be a string",
  };
  EXPECT_EQ(Lines(result.err), errors);
  const std::vector<std::string> expected = {"     1  0           viOpen (0x00000001)",
                                             "     2              viClose (0x00000001)"};
  EXPECT_EQ(Lines(result.out), expected);
}

TEST(QuorlList, BadLinesAreReportedSkippedAndTheRestIsShown) {
  const std::string capture =
      WriteTempFile("bad.jsonl", kHeader + In(1, "viOpen") + "{\"call\": 2, \"phase\": \"in\"}\n" +
                                     Out(4, "viRead") + Out(1, "viOpen") + In(2, "viClose"));
  const auto result = RunQuorl({"list", "--json", capture});
  EXPECT_EQ(result.status, 1);
  const std::vector<std::string> errors = Lines(result.err);
  ASSERT_EQ(errors.size(), 2u) << result.err;
  EXPECT_EQ(errors[0].rfind(capture + ":3: error: ", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind(capture + ":4: error: ", 0), 0u) << errors[1];
  const std::vector<std::string> expected = {Json(1, 1, 0, "viOpen", "0"),
                                             Json(2, 1, 0, "viClose", "")};
  EXPECT_EQ(Lines(result.out), expected);
}

TEST(QuorlList, UnreadableCapturesAndBadCommandLinesGiveStatusTwo) {
  const std::string noHeader = WriteTempFile("noheader.jsonl", In(1, "viOpen"));
  // Written only for its path: cutting off the file name gives a directory that surely exists, to
  // be passed as a capture.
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
  // The example may grow or shrink between these bounds without a change here.
  EXPECT_GE(lines.size(), 25u);
  EXPECT_LE(lines.size(), 40u);
}

}  // namespace
