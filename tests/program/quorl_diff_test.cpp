// quorl diff, end to end: the real program and plug-in on pairs of captures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program/quorl_runner.h"
#include "tests/program/talk_captures.h"

namespace {

using quorl_test::ConversationCapture;
using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::WriteTempFile;

// A session of queries on vi from buffers at base; what varies is given.
ConversationCapture Session(uint32_t vi, uint32_t base, const std::string& reply,
                            bool extraWrite = false, bool dropClear = false) {
  // By default this makes nine calls, numbered from 1 in the order they are added, so the reply is
  // call 5. The hunk positions and call numbers that the tests expect all rest on this order.
  ConversationCapture capture;
  capture.Write(vi, "*IDN?\n", base).Read(vi, "ACME,4200\n");
  // Leaving this call out lowers every later number by one: the MEAS? write is call 4 with it and
  // call 3 without.
  if (!dropClear) capture.Write(vi, "*CLS\n", base);
  capture.Write(vi, "MEAS?\n", base).Read(vi, reply);
  // The extra write comes after the reply and takes number 6, which moves the SYST:ERR? write from
  // 6 to 7.
  if (extraWrite) capture.Write(vi, "*RST\n", base);
  capture.Write(vi, "SYST:ERR?\n", base).Read(vi, "0,\"No error\"\n");
  capture.Write(vi, "*OPC?\n", base).Read(vi, "1\n");
  return capture;
}

// Gives the path of the file, which serves both as an argument to quorl and as the name expected
// in the "---" and "+++" lines.
std::string Capture(const std::string& name, const ConversationCapture& capture) {
  return WriteTempFile(name, capture.Text());
}

TEST(QuorlDiff, FindsNoDifferenceInTheSameRunOrOneWithOtherHandlesAndAddresses) {
  const std::string a = Capture("a.jsonl", Session(4100, 0x4000, "1.5\n"));
  // Same calls and same replies as the first capture, but handle 77 instead of 4100 and buffers
  // elsewhere. Neither may count as a difference, which is why the output of the other tests has
  // H1 and ADDR in their place.
  const std::string other = Capture("other.jsonl", Session(77, 0x9F0000, "1.5\n"));
  for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
           {a,                             a                            },
           {a,                             other                        },
           {"examples/visa-session.jsonl", "examples/visa-session.jsonl"}
  }) {
    for (const char* mode : {"--context=3", "--talk"}) {
      const auto result = RunQuorl({"diff", mode, first, second});
      EXPECT_EQ(result.status, 0) << result.err;
      // Equal captures print nothing at all, not even the two lines that name the files.
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST(QuorlDiff, ShowsAChangedReplyWithItsBytes) {
  const std::string a = Capture("reply-a.jsonl", Session(4100, 0x4000, "1.5\n"));
  // Handle and addresses differ here too, so the test also shows that the changed reply is the one
  // thing reported.
  const std::string b = Capture("reply-b.jsonl", Session(33, 0x8000, "1.7\n"));
  const auto result = RunQuorl({"diff", "--context", "1", a, b});
  EXPECT_EQ(result.status, 1) << result.err;
  // One line of context on each side of call 5 makes the hunk start at 4 and span 3 lines in both
  // captures. Buffers appear only on the changed lines; the context lines for calls 4 and 6 go
  // without.
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                "--- " + a,
                "+++ " + b,
                "@@ -4,3 +4,3 @@",
                "       4       4  viWrite (H1, ADDR, 6, ADDR) -> 6  VI_SUCCESS",
                "-      5          viRead (H1, ADDR, 256, ADDR) -> 4  VI_SUCCESS_TERM_CHAR  "
                "*buf: 1.5\\n",
                "+              5  viRead (H1, ADDR, 256, ADDR) -> 4  VI_SUCCESS_TERM_CHAR  "
                "*buf: 1.7\\n",
                "       6       6  viWrite (H1, ADDR, 10, ADDR) -> 10  VI_SUCCESS",
            }));

  // The talk view keeps the call numbers, so the reply is still 5 on both sides. With no context
  // the hunk is that single line, 5,1.
  const auto talk = RunQuorl({"diff", "--talk", "--context", "0", a, b});
  EXPECT_EQ(talk.status, 1) << talk.err;
  EXPECT_EQ(Lines(talk.out), (std::vector<std::string>{"--- " + a, "+++ " + b, "@@ -5,1 +5,1 @@",
                                                       "-      5          S1 <- 1.5",
                                                       "+              5  S1 <- 1.7"}));

  // The JSON form has no lines naming the files, and each entry has only the number of the side it
  // comes from. The buffer text already shows a newline as a backslash and an n, and JSON escapes
  // that backslash once more, hence the four backslashes in the literal.
  const auto json = RunQuorl({"diff", "--json", "--context", "0", a, b});
  EXPECT_EQ(json.status, 1) << json.err;
  EXPECT_EQ(json.out,
            "{\"a\": {\"start\": 5, \"count\": 1}, \"b\": {\"start\": 5, \"count\": 1}, "
            "\"lines\": [{\"op\": \"-\", \"a\": \"5\", \"text\": \"viRead (H1, ADDR, 256, ADDR) "
            "-> 4  VI_SUCCESS_TERM_CHAR\", \"buffers\": \"*buf: 1.5\\\\n\"}, {\"op\": \"+\", "
            "\"b\": \"5\", \"text\": \"viRead (H1, ADDR, 256, ADDR) -> 4  VI_SUCCESS_TERM_CHAR\", "
            "\"buffers\": \"*buf: 1.7\\\\n\"}]}\n");
}

TEST(QuorlDiff, ShowsACallAddedAndACallRemovedWithTheirNumbersInBoth) {
  const std::string a = Capture("base.jsonl", Session(1, 0x4000, "1.5\n"));
  const std::string added = Capture("added.jsonl", Session(1, 0x4000, "1.5\n", true));
  const std::string removed = Capture("removed.jsonl", Session(1, 0x4000, "1.5\n", false, true));
  const auto plus = RunQuorl({"diff", "--context", "1", a, added});
  EXPECT_EQ(plus.status, 1) << plus.err;
  // The added call has a number in the second capture only. After it the two columns part: the
  // same write is 6 in the first and 7 in the second, and the hunk spans 2 lines against 3.
  EXPECT_EQ(Lines(plus.out),
            (std::vector<std::string>{
                "--- " + a, "+++ " + added, "@@ -5,2 +5,3 @@",
                "       5       5  viRead (H1, ADDR, 256, ADDR) -> 4  VI_SUCCESS_TERM_CHAR",
                "+              6  viWrite (H1, ADDR, 5, ADDR) -> 5  VI_SUCCESS  *buf: *RST\\n",
                "       6       7  viWrite (H1, ADDR, 10, ADDR) -> 10  VI_SUCCESS"}));
  const auto minus = RunQuorl({"diff", "--context", "1", a, removed});
  EXPECT_EQ(minus.status, 1) << minus.err;
  // The mirror case: call 3 exists in the first capture only, so the MEAS? write after it is 4
  // there and 3 in the second.
  EXPECT_EQ(Lines(minus.out),
            (std::vector<std::string>{
                "--- " + a, "+++ " + removed, "@@ -2,3 +2,2 @@",
                "       2       2  viRead (H1, ADDR, 256, ADDR) -> 10  VI_SUCCESS_TERM_CHAR",
                "-      3          viWrite (H1, ADDR, 5, ADDR) -> 5  VI_SUCCESS  *buf: *CLS\\n",
                "       4       3  viWrite (H1, ADDR, 6, ADDR) -> 6  VI_SUCCESS"}));
}

TEST(QuorlDiff, StopsPastItsLimitAndReportsTrouble) {
  const std::string a = Capture("limit-a.jsonl", Session(1, 0x4000, "1.5\n"));
  // Three places differ from the first capture: no *CLS, another reply and an added *RST. That is
  // well past a limit of 1.
  const std::string b = Capture("limit-b.jsonl", Session(1, 0x4000, "1.7\n", true, true));
  const auto limited = RunQuorl({"diff", "--limit", "1", a, b});
  // Stopping at the limit still counts as having found differences, so the status is 1 and not the
  // 2 of the failures below.
  EXPECT_EQ(limited.status, 1);
  EXPECT_NE(limited.err.find("more than 1 differences"), std::string::npos) << limited.err;

  const auto missing = RunQuorl({"diff", a, "no-such-capture.jsonl"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read no-such-capture.jsonl"), std::string::npos);
  const auto stdinBoth = RunQuorl({"diff", "-", a});
  EXPECT_EQ(stdinBoth.status, 2);
  const auto hex = RunQuorl({"diff", "--context", "0x3", a, b});
  EXPECT_EQ(hex.status, 2);
  EXPECT_NE(hex.err.find("not a decimal number"), std::string::npos) << hex.err;
  quorl_test::RunOptions toFull;
  // Linux fails every write to this device as if the disk were full. The captures do differ, yet
  // the failed output must win: status 2, not 1.
  toFull.outputPath = "/dev/full";
  const auto full = RunQuorl({"diff", a, b}, toFull);
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.err.find("write error"), std::string::npos) << full.err;
}

}  // namespace
