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
#include <cstdlib>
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
  // Without the two switches the session has nine calls, and the tests below count on their
  // numbers: *IDN? is call 1, *CLS call 3, MEAS? call 4, its varying reply call 5, SYST:ERR? call
  // 6 and the last read call 9. Adding or moving a call here shifts the hunks those tests expect.
  ConversationCapture capture;
  capture.Write(vi, "*IDN?\n", base).Read(vi, "ACME,4200\n");
  // Leaving out *CLS moves each later call down by one, so MEAS? becomes call 3.
  if (!dropClear) capture.Write(vi, "*CLS\n", base);
  capture.Write(vi, "MEAS?\n", base).Read(vi, reply);
  // The extra write comes right after the varying reply, as call 6 when *CLS is kept, and pushes
  // SYST:ERR? from 6 to 7.
  if (extraWrite) capture.Write(vi, "*RST\n", base);
  capture.Write(vi, "SYST:ERR?\n", base).Read(vi, "0,\"No error\"\n");
  capture.Write(vi, "*OPC?\n", base).Read(vi, "1\n");
  return capture;
}

// Returns the path of the written file, which is what the tests pass to quorl and expect in its
// headers and messages.
std::string Capture(const std::string& name, const ConversationCapture& capture) {
  return WriteTempFile(name, capture.Text());
}

// Handles and buffer addresses change from run to run, so diff must not count them as differences.
// Equal captures give status 0 and no output, not even the two file headers.
TEST(QuorlDiff, FindsNoDifferenceInTheSameRunOrOneWithOtherHandlesAndAddresses) {
  const std::string a = Capture("a.jsonl", Session(4100, 0x4000, "1.5\n"));
  const std::string other = Capture("other.jsonl", Session(77, 0x9F0000, "1.5\n"));
  // The first pair is one file against itself, the second varies just the handle and the
  // addresses, and the third is a relative path that quorl resolves from the directory it runs in.
  for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
           {a,                             a                            },
           {a,                             other                        },
           {"examples/visa-session.jsonl", "examples/visa-session.jsonl"}
  }) {
    // Calls and messages are compared in different ways, so each pair goes through both modes.
    for (const char* mode : {"--context=3", "--talk"}) {
      const auto result = RunQuorl({"diff", mode, first, second});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "");
    }
  }
}

// The two sessions also differ in handle and base address. That these show as H1 and ADDR on both
// sides leaves call 5 as the one change.
TEST(QuorlDiff, ShowsAChangedReplyWithItsBytes) {
  const std::string a = Capture("reply-a.jsonl", Session(4100, 0x4000, "1.5\n"));
  const std::string b = Capture("reply-b.jsonl", Session(33, 0x8000, "1.7\n"));
  const auto result = RunQuorl({"diff", "--context", "1", a, b});
  EXPECT_EQ(result.status, 1) << result.err;
  // One line of context around call 5 makes the hunk calls 4 to 6, hence "4,3" on both sides. A
  // changed line has a number in its own column alone, while a context line has one for each
  // capture.
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                "--- " + a,
                "+++ " + b,
                "@@ -4,3 +4,3 @@",
                "       4       4  viWrite (H1, ADDR, 6, ADDR) -> 6  VI_SUCCESS  -> MEAS?",
                "-      5          viRead (H1, ADDR, 256, ADDR) -> 4  VI_SUCCESS_TERM_CHAR  "
                "*buf: 1.5\\n",
                "+              5  viRead (H1, ADDR, 256, ADDR) -> 4  VI_SUCCESS_TERM_CHAR  "
                "*buf: 1.7\\n",
                "       6       6  viWrite (H1, ADDR, 10, ADDR) -> 10  VI_SUCCESS  -> SYST:ERR?",
            }));

  // In talk the items are messages, still numbered by their calls. With no context the hunk holds
  // just the reply of call 5, and its line end is not shown.
  const auto talk = RunQuorl({"diff", "--talk", "--context", "0", a, b});
  EXPECT_EQ(talk.status, 1) << talk.err;
  EXPECT_EQ(Lines(talk.out), (std::vector<std::string>{"--- " + a, "+++ " + b, "@@ -5,1 +5,1 @@",
                                                       "-      5          S1 <- 1.5",
                                                       "+              5  S1 <- 1.7"}));

  // The JSON form is one object on one line for the hunk. Each changed line carries the number of
  // its own side only, "a" for a removed one and "b" for an added one, and its buffers stand apart
  // from the text.
  const auto json = RunQuorl({"diff", "--json", "--context", "0", a, b});
  EXPECT_EQ(json.status, 1) << json.err;
  EXPECT_EQ(json.out,
            "{\"a\": {\"start\": 5, \"count\": 1}, \"b\": {\"start\": 5, \"count\": 1}, "
            "\"lines\": [{\"op\": \"-\", \"a\": \"5\", \"text\": \"viRead (H1, ADDR, 256, ADDR) "
            "-> 4  VI_SUCCESS_TERM_CHAR\", \"buffers\": \"*buf: 1.5\\\\n\"}, {\"op\": \"+\", "
            "\"b\": \"5\", \"text\": \"viRead (H1, ADDR, 256, ADDR) -> 4  VI_SUCCESS_TERM_CHAR\", "
            "\"buffers\": \"*buf: 1.7\\\\n\"}]}\n");
}

// Calls are compared by hashes of what they show and hold: a reply that
// differs in one byte, at any place in a word or past the last whole one,
// is a changed call.
TEST(QuorlDiff, SeesEveryReplyThatDiffersInOneByte) {
  // Both captures grow together, one query and one reply for each byte position of each size, so a
  // single run of quorl per mode covers 1+7+8+9+15+16+17+33 = 106 changed replies.
  ConversationCapture a;
  ConversationCapture b;
  size_t replies = 0;
  // The sizes lie on and around multiples of eight, so that the changed byte falls in whole words
  // as well as in the bytes left after them.
  for (const size_t size : {1, 7, 8, 9, 15, 16, 17, 33}) {
    for (size_t at = 0; at < size; ++at) {
      std::string reply(size, 'r');
      // Steps of 7 through the 26 letters make neighbouring bytes differ. For size 8 the first
      // byte is 'a' + 8, an 'i'.
      for (size_t k = 0; k < size; ++k) reply[k] = static_cast<char>('a' + (k * 7 + size) % 26);
      a.Write(7, "READ?\n", 0x4000).Read(7, reply);
      // This must follow the Read into a, which takes the unchanged reply. Flipping the lowest
      // bit, 'i' to 'h' for example, keeps the length, so the returned count gives nothing away.
      reply[at] = static_cast<char>(reply[at] ^ 1);
      b.Write(7, "READ?\n", 0x4000).Read(7, reply);
      ++replies;
    }
  }
  const std::string first = Capture("one-byte-a.jsonl", a);
  const std::string second = Capture("one-byte-b.jsonl", b);
  // The empty list is the default comparison of calls; the other compares messages.
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, std::vector<std::string>{"--talk"}}) {
    SCOPED_TRACE(mode.empty() ? "calls" : "talk");
    std::vector<std::string> args{"diff", "--context", "0"};
    args.insert(args.end(), mode.begin(), mode.end());
    args.insert(args.end(), {first, second});
    const auto result = RunQuorl(args);
    EXPECT_EQ(result.status, 1) << result.err;
    // Counts the removed lines without the "---" header. An equal count shows that no reply was
    // missed and that the unchanged queries between them were matched.
    size_t removed = 0;
    for (const std::string& line : Lines(result.out))
      if (line.starts_with("-") && !line.starts_with("---")) ++removed;
    EXPECT_EQ(removed, replies) << result.out;
  }
}

// An insertion or a removal must not make the calls after it look changed: they are matched with
// their shifted numbers.
TEST(QuorlDiff, ShowsACallAddedAndACallRemovedWithTheirNumbersInBoth) {
  const std::string a = Capture("base.jsonl", Session(1, 0x4000, "1.5\n"));
  const std::string added = Capture("added.jsonl", Session(1, 0x4000, "1.5\n", true));
  const std::string removed = Capture("removed.jsonl", Session(1, 0x4000, "1.5\n", false, true));
  const auto plus = RunQuorl({"diff", "--context", "1", a, added});
  EXPECT_EQ(plus.status, 1) << plus.err;
  // The added *RST is call 6 of the second capture, so SYST:ERR? stands as 6 on one side and 7 on
  // the other, and the hunk covers two calls against three.
  EXPECT_EQ(Lines(plus.out),
            (std::vector<std::string>{
                "--- " + a, "+++ " + added, "@@ -5,2 +5,3 @@",
                "       5       5  viRead (H1, ADDR, 256, ADDR) -> 4  VI_SUCCESS_TERM_CHAR  <- 1.5",
                "+              6  viWrite (H1, ADDR, 5, ADDR) -> 5  VI_SUCCESS  *buf: *RST\\n",
                "       6       7  viWrite (H1, ADDR, 10, ADDR) -> 10  VI_SUCCESS  -> SYST:ERR?"}));
  const auto minus = RunQuorl({"diff", "--context", "1", a, removed});
  EXPECT_EQ(minus.status, 1) << minus.err;
  // The mirror case: *CLS is call 3 of the first capture only, so MEAS? is 4 there and 3 in the
  // second.
  EXPECT_EQ(Lines(minus.out),
            (std::vector<std::string>{
                "--- " + a, "+++ " + removed, "@@ -2,3 +2,2 @@",
                "       2       2  viRead (H1, ADDR, 256, ADDR) -> 10  VI_SUCCESS_TERM_CHAR  "
                "<- ACME,4200",
                "-      3          viWrite (H1, ADDR, 5, ADDR) -> 5  VI_SUCCESS  *buf: *CLS\\n",
                "       4       3  viWrite (H1, ADDR, 6, ADDR) -> 6  VI_SUCCESS  -> MEAS?"}));
}

// The exit status tells the outcomes apart: 1 for captures that differ, also when the limit stops
// the run, and 2 when the comparison could not be made or written.
TEST(QuorlDiff, StopsPastItsLimitAndReportsTrouble) {
  const std::string a = Capture("limit-a.jsonl", Session(1, 0x4000, "1.5\n"));
  // Three things differ here, the missing *CLS, the reply and the added *RST, which is more than
  // the limit of 1 allows.
  const std::string b = Capture("limit-b.jsonl", Session(1, 0x4000, "1.7\n", true, true));
  const auto limited = RunQuorl({"diff", "--limit", "1", a, b});
  EXPECT_EQ(limited.status, 1);
  EXPECT_NE(limited.err.find("more than 1 differences"), std::string::npos) << limited.err;

  const auto missing = RunQuorl({"diff", a, "no-such-capture.jsonl"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read no-such-capture.jsonl"), std::string::npos);
  const auto stdinBoth = RunQuorl({"diff", "-", a});
  EXPECT_EQ(stdinBoth.status, 2);
  // Only decimal numbers are taken for the context, so a hexadecimal 3 is refused instead of being
  // read as 0 or 3.
  const auto hex = RunQuorl({"diff", "--context", "0x3", a, b});
  EXPECT_EQ(hex.status, 2);
  EXPECT_NE(hex.err.find("not a decimal number"), std::string::npos) << hex.err;
  // Writes to /dev/full fail for want of space. The captures do differ, yet the lost output must
  // turn status 1 into 2.
  quorl_test::RunOptions toFull;
  toFull.outputPath = "/dev/full";
  const auto full = RunQuorl({"diff", a, b}, toFull);
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.err.find("write error"), std::string::npos) << full.err;
}

// Opens the FIFO for writing once quorl has it open for reading; -1 when it
// does not within a generous deadline.
int OpenWhenRead(const std::string& fifo) {
  // A steady clock keeps the deadline right even if the system time is set meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // Opening a FIFO for writing without blocking fails with ENXIO while nobody has it open for
    // reading. A blocking open would instead hang the test for good if quorl never came to read.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      // Back to blocking writes: a capture larger than the pipe's free space would otherwise fail
      // with EAGAIN, which WriteAll takes as an error.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    // Any error but the missing reader will not pass by waiting, so give up at once.
    if (errno != ENXIO) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

// A write may take only part of the text, so it goes on from where the last one stopped. Empty
// text succeeds without a write.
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
  // The limit of 60 seconds is in milliseconds here. It keeps the feeder thread from waiting
  // forever, which would also block the join in the test.
  pollfd ready{notify, POLLIN, 0};
  if (poll(&ready, 1, 60000) <= 0) return false;
  // The kernel fills the buffer with inotify_event records, hence the alignment. Their content is
  // not looked at, since the watch asks for one kind of event on one file.
  alignas(inotify_event) char events[4096];
  return read(notify, events, sizeof events) > 0;
}

// Where it cannot keep the hunks' items from its one reading (past its
// budget, and on the plain path that this test takes), diff reads each
// capture twice: once for the alignment, once for the lines it prints. A is
// a FIFO that this test feeds for each reading, so that B is changed, or A
// given other bytes, exactly between them: after B's first reading has
// closed it, while quorl waits for A's second.
TEST(QuorlDiff, ACaptureChangedBetweenItsReadingsIsReported) {
  // The replies "1.5" and "1.7" differ from the start, so that there is a hunk to print and with
  // it a reason for the second reading.
  const std::string aText = Session(4100, 0x4000, "1.5\n").Text();
  const std::string bText = Session(33, 0x8000, "1.7\n").Text();
  struct Case {
    const char* what;
    std::string bChanged;  // B's text after its first reading
    std::string aSecond;   // A's bytes for its second reading
    bool aNamed;           // the message names A, else B
  };
  // Eighteen digits give way to eighteen with one of them changed, a 2 to a 3, so size and line
  // structure stay and only the content can give the change away. If the digits were not found,
  // replace would throw and the test would fail.
  std::string bReplyChanged = bText;
  bReplyChanged.replace(bReplyChanged.find("41434D452C34323030"), 18, "41434D452C34333030");
  std::string aReplyChanged = aText;
  aReplyChanged.replace(aReplyChanged.find("41434D452C34323030"), 18, "41434D452C34333030");
  // Searches back from two thirds of the text for a line feed and keeps it, so the shortened file
  // still ends in a whole line and is not a syntax error.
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
    // A FIFO left by the case before would make mkfifo fail.
    std::filesystem::remove(a);
    ASSERT_EQ(mkfifo(a.c_str(), 0600), 0);
    const int notify = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(notify, 0);
    // The watch must stand before quorl starts, or the close could be missed. It reports only
    // closes of read-only opens, so the test's own writing of B does not set it off.
    ASSERT_GE(inotify_add_watch(notify, b.c_str(), IN_CLOSE_NOWRITE), 0);
    // Set by the feeder and read after the join, which orders the two accesses, so a plain bool is
    // enough.
    bool fed = false;
    std::thread feeder([&] {
      int fd = OpenWhenRead(a);
      if (fd < 0 || !WriteAll(fd, aText)) return;
      // Closing the writing end gives quorl its end of file and ends the first reading of A.
      close(fd);
      if (!WaitForClose(notify)) return;
      // The temporary stream is flushed and closed at the end of this statement, so B is complete
      // before A is opened again and quorl can go on.
      std::ofstream(b, std::ios::binary | std::ios::trunc) << c.bChanged;
      fd = OpenWhenRead(a);
      if (fd < 0) return;
      // True only if the whole sequence ran, so the test cannot pass when quorl never came for the
      // second reading.
      fed = WriteAll(fd, c.aSecond);
      close(fd);
    });
    // Set just around the run so that it picks the path that reads twice and the tests after this
    // one are not affected.
    setenv("QUORL_PLAIN_CALLS", "1", 1);
    const auto result = RunQuorl({"diff", "--context", "3", a, b});
    unsetenv("QUORL_PLAIN_CALLS");
    // The feeder still uses notify, so it has to end before the descriptor is closed.
    feeder.join();
    close(notify);
    EXPECT_TRUE(fed);
    EXPECT_EQ(result.status, 2) << result.out;
    // The whole of standard error is compared: one message, naming the capture that changed and
    // not the other.
    EXPECT_EQ(result.err,
              "quorl: diff: " + (c.aNamed ? a : b) + " changed while it was compared\n");
  }
}

// Two upper-case digits a byte with nothing between. The cast matters: a negative char would be
// widened to an int and print as more than two digits.
std::string HexOf(const std::string& bytes) {
  std::string hex;
  char digits[4];
  for (const char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
    hex += digits;
  }
  return hex;
}

// The bytes around a difference as diff writes them: "30 31 [32] 33".
std::string Around(const std::string& bytes, size_t at) {
  // Shows up to four bytes before the offset and four after it, fewer at either end of the data;
  // each begins with a space. The offset may equal the size, which gives [end], but must not
  // exceed it. For "1.5\r\n" at 3 the result is " 31 2E 35 [0D] 0A".
  std::string text;
  char hex[8];
  for (size_t k = at < 4 ? 0 : at - 4; k <= at + 4; ++k) {
    if (k == bytes.size()) {
      if (k == at) text += " [end]";
      break;
    }
    std::snprintf(hex, sizeof hex, k == at ? " [%02X]" : " %02X",
                  static_cast<unsigned char>(bytes[k]));
    text += hex;
  }
  return text;
}

// Builds the line quorl should print from both whole messages, so the tests need only the offset
// at which they first differ.
std::string DifferenceLine(const std::string& a, const std::string& b, size_t at) {
  return "\\ differs at offset " + std::to_string(at) + ": -" + Around(a, at) + "  +" +
         Around(b, at);
}

// talk keeps only the start of a long reply in parts; diff compares all of
// it, and finds where it differs in a third reading. Replies of 18 MiB, in
// parts of 1 MiB, differ in one byte past the kept 16 MiB, or in their
// first byte.
TEST(QuorlDiff, TalkSeesADifferencePastTheKeptStartOfALongReply) {
  // Eighteen parts of 1 MiB go 2 MiB past the start that talk keeps, which leaves room for a
  // change that the kept text cannot show.
  constexpr size_t kPart = size_t{1} << 20;
  constexpr int kParts = 18;
  const auto reply = [&](size_t changed) {
    std::string bytes;
    // Each part has a letter of its own, 'a' to 'r', so '!' can occur only where a byte was
    // changed.
    for (int k = 0; k < kParts; ++k) bytes.append(kPart, static_cast<char>('a' + k));
    if (changed != std::string::npos) bytes[changed] = '!';
    return bytes;
  };
  const auto capture = [&](const std::string& bytes) {
    ConversationCapture made;
    made.Write(1, "CURV?\n");
    for (int k = 0; k < kParts; ++k) {
      const bool ends = k == kParts - 1;
      // The last part ends with a status other than the seventeen before it, and talk shows the
      // reads, calls 2 to 19, as one reply.
      made.Read(1, bytes.substr(k * kPart, kPart), ends ? 0x3FFF0005 : 0x3FFF0006,
                static_cast<uint32_t>(kPart));
    }
    // The place of the '!' goes into the file name, so that the original and each changed capture
    // are separate files and none overwrites another.
    return Capture("long-reply-" + std::to_string(bytes.find('!')) + ".jsonl", made);
  };
  const std::string original = reply(std::string::npos);
  const std::string a = capture(original);
  const auto equal = RunQuorl({"diff", "--talk", a, a});
  EXPECT_EQ(equal.status, 0) << equal.err;
  EXPECT_EQ(equal.out, "");
  // The offsets are 18350080, in the middle of the last part, 18874367, the last byte, and 0. The
  // first two lie beyond 16 MiB (16777216).
  for (const size_t at : {kParts * kPart - kPart / 2, kParts * kPart - 1, size_t{0}}) {
    SCOPED_TRACE(at);
    const std::string changed = reply(at);
    const std::string b = capture(changed);
    const auto result = RunQuorl({"diff", "--talk", "--context", "0", a, b});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = Lines(result.out);
    // Two file headers, the hunk header, the removed and the added reply, and the line that says
    // where they differ.
    ASSERT_EQ(lines.size(), 6u) << result.out.substr(0, 500);
    // The joined reply counts as one item, though it spans eighteen calls.
    EXPECT_EQ(lines[2], "@@ -2,1 +2,1 @@");
    EXPECT_EQ(lines[3].substr(0, 20), "-   2-19          S1");
    EXPECT_EQ(lines[4].substr(0, 20), "+           2-19  S1");
    EXPECT_NE(lines[4].find("(18874368 bytes in all)"), std::string::npos);
    EXPECT_EQ(lines[5], DifferenceLine(original, changed, at));
  }
}

// A reply whose text hides a one-byte change (a block by its length, a line
// end) or shows it among many bytes gets where it differs: the offset, and
// the bytes on each side.
TEST(QuorlDiff, TalkShowsWhereAChangedMessageDiffers) {
  std::string data;
  for (int k = 0; k < 400; ++k) data += static_cast<char>(k * 7);
  // The "3" says that three digits of length follow, here 400. That makes 5 + 400 + 1 = 406 bytes:
  // data from offset 5 to 404 and the line end at 405, the places the cases below aim at.
  const std::string block = "#3400" + data + "\n";
  std::string text;
  for (int k = 0; k < 60; ++k) text += static_cast<char>('A' + k % 26);
  text += "\n";
  struct Case {
    const char* what;
    std::string a;
    size_t at;  // the byte of b that is not a's
    char to;
  };
  // clang-format off
  const Case cases[] = {
      {"a block's first byte",        block,    0,                '%' },
      {"a block's first data byte",   block,    5,                '\1'},
      {"a block's middle",            block,    200,              '\0'},
      {"a block's last data byte",    block,    block.size() - 2, 'x' },
      {"a block's line end",          block,    block.size() - 1, '\r'},
      {"a long text's middle",        text,     30,               '*' },
      {"a long text's last byte",     text,     text.size() - 1,  ';' },
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = c.a;
    // Each case writes a value other than the one already there, without which there would be no
    // difference to find.
    b[c.at] = c.to;
    const std::string aPath = Capture("where-a.jsonl", Session(1, 0x4000, c.a));
    const std::string bPath = Capture("where-b.jsonl", Session(2, 0x8000, b));
    const auto result = RunQuorl({"diff", "--talk", "--context", "0", aPath, bPath});
    EXPECT_EQ(result.status, 1) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 6u) << result.out;
    EXPECT_EQ(lines[3].substr(0, 20), "-      5          S1");
    EXPECT_EQ(lines[4].substr(0, 20), "+              5  S1");
    EXPECT_EQ(lines[5], DifferenceLine(c.a, b, c.at));
  }
  // A reply one byte longer differs where the shorter ends; JSON gives the
  // bytes in hexadecimal from the first shown.
  const std::string aPath = Capture("where-a.jsonl", Session(1, 0x4000, block));
  // The first 406 bytes are equal, so the difference is at offset 406, where the shorter reply has
  // no byte and shows [end].
  const std::string bPath = Capture("where-b.jsonl", Session(2, 0x8000, block + "!"));
  const auto longer = RunQuorl({"diff", "--talk", "--context", "0", aPath, bPath});
  EXPECT_EQ(Lines(longer.out).back(), DifferenceLine(block, block + "!", block.size()));
  const auto json = RunQuorl({"diff", "--talk", "--json", "--context", "0", aPath, bPath});
  // The bytes start four before the offset, at 402, so "a" has the last four bytes of the block
  // and "b" the same four and the "!".
  EXPECT_NE(json.out.find("\"differs\": {\"offset\": 406, \"from\": 402, \"a\": \"" +
                          HexOf(block.substr(402)) + "\", \"b\": \"" +
                          HexOf(block.substr(402) + "!") + "\"}"),
            std::string::npos)
      << json.out;
  // A line end that talk leaves out.
  const auto lineEnd = RunQuorl({"diff", "--talk", "--context", "0",
                                 Capture("end-a.jsonl", Session(1, 0x4000, "1.5\r\n")),
                                 Capture("end-b.jsonl", Session(1, 0x4000, "1.5\n"))});
  // Both replies show as "1.5", so only this line tells them apart: 0D against 0A at offset 3.
  EXPECT_EQ(Lines(lineEnd.out).back(), DifferenceLine("1.5\r\n", "1.5\n", 3));
  // Short replies that show their difference get no such line.
  const auto shortReply = RunQuorl({"diff", "--talk", "--context", "0",
                                    Capture("short-a.jsonl", Session(1, 0x4000, "1.5\n")),
                                    Capture("short-b.jsonl", Session(1, 0x4000, "1.7\n"))});
  // The headers, the hunk header and the two replies make five; a line about the offset would be a
  // sixth.
  EXPECT_EQ(Lines(shortReply.out).size(), 5u) << shortReply.out;
}

// Context lines of calls carry their messages, cut at 80 characters without
// cutting an escape in two.
TEST(QuorlDiff, ContextLinesCarryTheirMessages) {
  // With the 77 letters the first escape, \x01, would reach 81 characters. It is dropped whole,
  // and the letters and "..." fill the 80 exactly.
  std::string longReply(77, 'v');
  longReply += "\x01\x02\n";
  const std::string a = Capture("context-a.jsonl", Session(1, 0x4000, "1.5\n").Write(1, "X\n"));
  ConversationCapture bCapture = Session(1, 0x4000, "1.5\n");
  const std::string b = Capture("context-b.jsonl", bCapture.Write(1, "Y\n"));
  // The write added after the nine calls is call 10, so two lines of context are calls 8 and 9,
  // right after the three header lines.
  const auto result = RunQuorl({"diff", "--context", "2", a, b});
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 5u) << result.out;
  EXPECT_EQ(lines[3], "       8       8  viWrite (H1, ADDR, 6, ADDR) -> 6  VI_SUCCESS  -> *OPC?");
  EXPECT_EQ(lines[4],
            "       9       9  viRead (H1, ADDR, 256, ADDR) -> 2  VI_SUCCESS_TERM_CHAR  <- 1");

  const std::string c = Capture("context-c.jsonl", Session(1, 0x4000, longReply).Write(1, "X\n"));
  const std::string d = Capture("context-d.jsonl", Session(1, 0x4000, longReply).Write(1, "Y\n"));
  // Six lines of context before call 10 reach back to call 4 and so take in the long reply of call
  // 5. Its count of 80 is in bytes, not in shown characters.
  const auto cut = RunQuorl({"diff", "--context", "6", c, d});
  EXPECT_NE(cut.out.find(
                "       5       5  viRead (H1, ADDR, 256, ADDR) -> 80  VI_SUCCESS_TERM_CHAR  <- " +
                std::string(77, 'v') + "...\n"),
            std::string::npos)
      << cut.out;
}

// --color: always colours the headers, the hunk lines and the changed
// lines as git does; never and auto on a pipe do not.
TEST(QuorlDiff, ColorsWhenAskedTo) {
  const std::string a = Capture("color-a.jsonl", Session(1, 0x4000, "1.5\n"));
  const std::string b = Capture("color-b.jsonl", Session(1, 0x4000, "1.7\n"));
  const std::string plain =
      "--- " + a + "\n+++ " + b +
      "\n@@ -5,1 +5,1 @@\n-      5          S1 <- 1.5\n+              5  S1 <- 1.7\n";
  // Each coloured line is reset before its line feed, so no colour runs into the next: bold for
  // the file headers, cyan for the hunk line, red for removed and green for added.
  const std::string colored = "\x1b[1m--- " + a + "\x1b[0m\n\x1b[1m+++ " + b +
                              "\x1b[0m\n\x1b[36m@@ -5,1 +5,1 @@\x1b[0m\n"
                              "\x1b[31m-      5          S1 <- 1.5\x1b[0m\n"
                              "\x1b[32m+              5  S1 <- 1.7\x1b[0m\n";
  // The test captures the output, so it is no terminal and auto must give the same bytes as never.
  for (const auto& [when, expected] : std::vector<std::pair<std::string, std::string>>{
           {"--color=always", colored},
           {"--color=never",  plain  },
           {"--color=auto",   plain  }
  }) {
    SCOPED_TRACE(when);
    const auto result = RunQuorl({"diff", "--talk", "--context", "0", when, a, b});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, expected);
  }
  // JSON is for programs to parse, so even --color=always must not put an escape sequence into it.
  const auto json = RunQuorl({"diff", "--talk", "--json", "--color=always", a, b});
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
}

}  // namespace
