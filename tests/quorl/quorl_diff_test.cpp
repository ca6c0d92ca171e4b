// quorl diff, end to end: the real program and plug-in on pairs of captures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/quorl/quorl_runner.h"
#include "tests/quorl/talk_captures.h"

namespace {

using quorl_test::ConversationCapture;
using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::TempPath;
using quorl_test::WriteTempFile;

// A session of queries on vi from buffers at base; what varies is given.
ConversationCapture Session(uint32_t vi, uint32_t base, const std::string& reply,
                            bool extraWrite = false, bool dropClear = false) {
  ConversationCapture capture;
  capture.Write(vi, "*IDN?\n", base).Read(vi, "ACME,4200\n");
  if (!dropClear) capture.Write(vi, "*CLS\n", base);
  capture.Write(vi, "MEAS?\n", base).Read(vi, reply);
  if (extraWrite) capture.Write(vi, "*RST\n", base);
  capture.Write(vi, "SYST:ERR?\n", base).Read(vi, "0,\"No error\"\n");
  capture.Write(vi, "*OPC?\n", base).Read(vi, "1\n");
  return capture;
}

std::string Capture(const std::string& name, const ConversationCapture& capture) {
  return WriteTempFile(name, capture.Text());
}

TEST(QuorlDiff, FindsNoDifferenceInTheSameRunOrOneWithOtherHandlesAndAddresses) {
  const std::string a = Capture("a.jsonl", Session(4100, 0x4000, "1.5\n"));
  const std::string other = Capture("other.jsonl", Session(77, 0x9F0000, "1.5\n"));
  for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
           {a,                             a                            },
           {a,                             other                        },
           {"examples/visa-session.jsonl", "examples/visa-session.jsonl"}
  }) {
    for (const char* mode : {"--context=3", "--talk"}) {
      const auto result = RunQuorl({"diff", mode, first, second});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST(QuorlDiff, ShowsAChangedReplyWithItsBytes) {
  const std::string a = Capture("reply-a.jsonl", Session(4100, 0x4000, "1.5\n"));
  const std::string b = Capture("reply-b.jsonl", Session(33, 0x8000, "1.7\n"));
  const auto result = RunQuorl({"diff", "--context", "1", a, b});
  EXPECT_EQ(result.status, 1) << result.err;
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

  const auto talk = RunQuorl({"diff", "--talk", "--context", "0", a, b});
  EXPECT_EQ(talk.status, 1) << talk.err;
  EXPECT_EQ(Lines(talk.out), (std::vector<std::string>{"--- " + a, "+++ " + b, "@@ -5,1 +5,1 @@",
                                                       "-      5          S1 <- 1.5",
                                                       "+              5  S1 <- 1.7"}));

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
  EXPECT_EQ(Lines(plus.out),
            (std::vector<std::string>{
                "--- " + a, "+++ " + added, "@@ -5,2 +5,3 @@",
                "       5       5  viRead (H1, ADDR, 256, ADDR) -> 4  VI_SUCCESS_TERM_CHAR",
                "+              6  viWrite (H1, ADDR, 5, ADDR) -> 5  VI_SUCCESS  *buf: *RST\\n",
                "       6       7  viWrite (H1, ADDR, 10, ADDR) -> 10  VI_SUCCESS"}));
  const auto minus = RunQuorl({"diff", "--context", "1", a, removed});
  EXPECT_EQ(minus.status, 1) << minus.err;
  EXPECT_EQ(Lines(minus.out),
            (std::vector<std::string>{
                "--- " + a, "+++ " + removed, "@@ -2,3 +2,2 @@",
                "       2       2  viRead (H1, ADDR, 256, ADDR) -> 10  VI_SUCCESS_TERM_CHAR",
                "-      3          viWrite (H1, ADDR, 5, ADDR) -> 5  VI_SUCCESS  *buf: *CLS\\n",
                "       4       3  viWrite (H1, ADDR, 6, ADDR) -> 6  VI_SUCCESS"}));
}

TEST(QuorlDiff, StopsPastItsLimitAndReportsTrouble) {
  const std::string a = Capture("limit-a.jsonl", Session(1, 0x4000, "1.5\n"));
  const std::string b = Capture("limit-b.jsonl", Session(1, 0x4000, "1.7\n", true, true));
  const auto limited = RunQuorl({"diff", "--limit", "1", a, b});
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
  toFull.outputPath = "/dev/full";
  const auto full = RunQuorl({"diff", a, b}, toFull);
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.err.find("write error"), std::string::npos) << full.err;
}

// Opens the FIFO for writing once quorl has it open for reading; -1 when it
// does not within a generous deadline.
int OpenWhenRead(const std::string& fifo) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const ssize_t wrote = write(fd, text.data() + at, text.size() - at);
    if (wrote <= 0) return false;
    at += static_cast<size_t>(wrote);
  }
  return true;
}

// A file's readers closing it, as inotify tells; false past the deadline.
bool WaitForClose(int notify) {
  pollfd ready{notify, POLLIN, 0};
  if (poll(&ready, 1, 60000) <= 0) return false;
  alignas(inotify_event) char events[4096];
  return read(notify, events, sizeof events) > 0;
}

// diff reads each capture twice: once for the alignment, once for the
// lines it prints. A is a FIFO that this test feeds for each reading, so
// that B is changed, or A given other bytes, exactly between them: after
// B's first reading has closed it, while quorl waits for A's second.
TEST(QuorlDiff, ACaptureChangedBetweenItsReadingsIsReported) {
  const std::string aText = Session(4100, 0x4000, "1.5\n").Text();
  const std::string bText = Session(33, 0x8000, "1.7\n").Text();
  struct Case {
    const char* what;
    std::string bChanged;  // B's text after its first reading
    std::string aSecond;   // A's bytes for its second reading
    bool aNamed;           // the message names A, else B
  };
  std::string bReplyChanged = bText;
  bReplyChanged.replace(bReplyChanged.find("41434D452C34323030"), 18, "41434D452C34333030");
  std::string aReplyChanged = aText;
  aReplyChanged.replace(aReplyChanged.find("41434D452C34323030"), 18, "41434D452C34333030");
  const std::string bCut = bText.substr(0, bText.rfind('\n', bText.size() * 2 / 3) + 1);
  // clang-format off
  const Case cases[] = {
      {"a reply of B changed in place, same size", bReplyChanged, aText,         false},
      {"B cut short after a line",                 bCut,          aText,         false},
      {"A read again with another reply",          bText,         aReplyChanged, true },
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string a = TempPath("changing-a.fifo");
    const std::string b = WriteTempFile("changing-b.jsonl", bText);
    std::filesystem::remove(a);
    ASSERT_EQ(mkfifo(a.c_str(), 0600), 0);
    const int notify = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(notify, 0);
    ASSERT_GE(inotify_add_watch(notify, b.c_str(), IN_CLOSE_NOWRITE), 0);
    bool fed = false;
    std::thread feeder([&] {
      int fd = OpenWhenRead(a);
      if (fd < 0 || !WriteAll(fd, aText)) return;
      close(fd);
      if (!WaitForClose(notify)) return;
      std::ofstream(b, std::ios::binary | std::ios::trunc) << c.bChanged;
      fd = OpenWhenRead(a);
      if (fd < 0) return;
      fed = WriteAll(fd, c.aSecond);
      close(fd);
    });
    const auto result = RunQuorl({"diff", "--context", "3", a, b});
    feeder.join();
    close(notify);
    EXPECT_TRUE(fed);
    EXPECT_EQ(result.status, 2) << result.out;
    EXPECT_EQ(result.err,
              "quorl: diff: " + (c.aNamed ? a : b) + " changed while it was compared\n");
  }
}

// talk keeps only the start of a long reply in parts; diff compares all of
// it. Two replies of 18 MiB, in parts of 1 MiB, differ in their last MiB.
TEST(QuorlDiff, TalkSeesADifferencePastTheKeptStartOfALongReply) {
  constexpr size_t kPart = size_t{1} << 20;
  constexpr int kParts = 18;
  auto capture = [&](char last) {
    ConversationCapture made;
    made.Write(1, "CURV?\n");
    for (int k = 0; k < kParts; ++k) {
      std::string part(kPart, static_cast<char>('a' + k));
      if (k == kParts - 1) part[kPart / 2] = last;
      const bool ends = k == kParts - 1;
      made.Read(1, part, ends ? 0x3FFF0005 : 0x3FFF0006, static_cast<uint32_t>(kPart));
    }
    return made;
  };
  const std::string a = Capture("long-reply-a.jsonl", capture('x'));
  const std::string b = Capture("long-reply-b.jsonl", capture('y'));
  const std::string same = Capture("long-reply-same.jsonl", capture('x'));
  const auto equal = RunQuorl({"diff", "--talk", a, same});
  EXPECT_EQ(equal.status, 0) << equal.err;
  EXPECT_EQ(equal.out, "");
  const auto result = RunQuorl({"diff", "--talk", "--context", "0", a, b});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 5u) << result.out.substr(0, 500);
  EXPECT_EQ(lines[2], "@@ -2,1 +2,1 @@");
  EXPECT_EQ(lines[3].substr(0, 20), "-   2-19          S1");
  EXPECT_EQ(lines[4].substr(0, 20), "+           2-19  S1");
  EXPECT_NE(lines[4].find("(18874368 bytes in all)"), std::string::npos);
}

}  // namespace
