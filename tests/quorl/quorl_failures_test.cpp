// quorl as a hostile or unlucky user runs it: failed writes, settings and
// captures that are not files, nesting without end, numbers in other bases,
// plug-ins named without a folder. Each failure is reported and reflected in
// the exit status, and none hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/quorl/quorl_runner.h"
#include "tests/support/capture_lines.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunOptions;
using quorl_test::RunQuorl;
using quorl_test::TempPath;
using quorl_test::WriteTempFile;

const std::string& kHeader = quorl_test::kCaptureHeader;

std::string In(int call) {
  return quorl_test::InputLine(call, "viRead");
}

std::string Out(int call) {
  return quorl_test::OutputLine(call, "viRead");
}

// calls calls that each return at once.
std::string Returning(int calls) {
  std::string capture = kHeader;
  for (int call = 1; call <= calls; ++call) capture += In(call) + Out(call);
  return capture;
}

// Enough calls for several blocks of output, then a line that is rejected:
// a run that reads to the end reports it.
const std::string& LongCaptureWithBadEnd() {
  static const std::string path =
      WriteTempFile("long-bad-end.jsonl", Returning(60000) + "{\"call\": \n");
  return path;
}

std::string Fifo(const std::string& name) {
  const std::string path = TempPath(name);
  std::filesystem::remove(path);
  if (mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path;
  return path;
}

struct tCommand {
  const char* name;
  std::vector<std::string> args;  // the capture is added after these
  std::vector<std::string> after;
};

const std::vector<tCommand> kCommands = {
    {"list",          {"list"},                             {}            },
    {"list --json",   {"list", "--json"},                   {}            },
    {"export",        {"export"},                           {}            },
    {"export --json", {"export", "--json"},                 {}            },
    {"props",         {"props"},                            {"1", "60000"}},
    {"list --times",  {"list", "--times"},                  {}            },
    {"list --filter", {"list", "--filter", "call=1-59999"}, {}            },
};

TEST(QuorlFailures, AFullDiskIsReportedOnceAndStopsTheReading) {
  for (const tCommand& command : kCommands) {
    SCOPED_TRACE(command.name);
    std::vector<std::string> args = command.args;
    args.push_back(LongCaptureWithBadEnd());
    args.insert(args.end(), command.after.begin(), command.after.end());
    RunOptions options;
    options.outputPath = "/dev/full";
    const auto result = RunQuorl(args, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "quorl: write error: No space left on device\n");
  }
}

// stats writes once the capture is read, and so does a timeline of calls
// without times: after the messages of its lines.
TEST(QuorlFailures, AFullDiskAtTheEndIsReported) {
  const std::vector<std::vector<std::string>> commands = {
      {"stats"},
      {"stats", "--json"},
      {"timeline"      }
  };
  for (std::vector<std::string> args : commands) {
    args.push_back(LongCaptureWithBadEnd());
    RunOptions options;
    options.outputPath = "/dev/full";
    const auto result = RunQuorl(args, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.err.ends_with("\nquorl: write error: No space left on device\n"))
        << result.err;
  }
}

// As a parent process may leave it: SIGPIPE ignored, so writes fail with
// EPIPE. The reader went away on purpose: quorl stops without a message.
TEST(QuorlFailures, AClosedPipeStopsTheReadingQuietly) {
  for (const bool ignored : {true, false}) {
    for (const tCommand& command : kCommands) {
      SCOPED_TRACE(std::string(command.name) + (ignored ? ", SIGPIPE ignored" : ""));
      std::vector<std::string> args = command.args;
      args.push_back(LongCaptureWithBadEnd());
      args.insert(args.end(), command.after.begin(), command.after.end());
      RunOptions options;
      options.closedPipeOutput = true;
      options.ignoreSigpipe = ignored;
      const auto result = RunQuorl(args, options);
      if (ignored) {
        EXPECT_EQ(result.status, 2);
      } else {
        EXPECT_EQ(result.signal, SIGPIPE);
      }
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST(QuorlFailures, ARegistryThatIsNoRegularFileIsRefused) {
  const std::string capture = WriteTempFile("two.jsonl", Returning(2));
  for (const std::string& registry : {Fifo("registry.fifo"), std::string("/dev/zero"),
                                      std::string("/dev/urandom"), TempPath("")}) {
    SCOPED_TRACE(registry);
    RunOptions options;
    const auto result = RunQuorl({"--registry", registry, "list", capture}, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "quorl: " + registry + ": cannot be read: not a regular file\n");
    EXPECT_EQ(result.out, "");
  }
}

// The status-description file is read when a sheet shows a status the host
// has no text for.
TEST(QuorlFailures, AStatusFileThatIsNoRegularFileIsWarnedAboutAndLeftOut) {
  for (const std::string& file : {Fifo("status.fifo"), std::string("/dev/zero")}) {
    SCOPED_TRACE(file);
    const std::string registry =
        WriteTempFile("status-fifo.reg",
                      "Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Quorl\\Api\\3]\n\"StatusIniFile\"=\"" +
                          file + "\"\n");
    RunOptions options;
    const auto result = RunQuorl({"--registry", registry, "props", "examples/visa-session.jsonl",
                                  "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
                                 options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "quorl: warning: " + file +
                              ": not a regular file; its status descriptions are not read\n");
    EXPECT_NE(result.out.find("Call 12"), std::string::npos);
  }
}

TEST(QuorlFailures, AHeaderLineWithoutEndIsRefused) {
  const std::string noFeed = WriteTempFile("no-feed.jsonl", std::string(1 << 20, '{'));
  for (const std::string& capture : {std::string("/dev/zero"), noFeed}) {
    SCOPED_TRACE(capture);
    RunOptions options;
    options.addressSpaceLimit = quorl_test::kSanitized ? 0 : 1ull << 30;
    const auto result = RunQuorl({"list", capture}, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, capture +
                              ":1: error: not a quorl capture: the first line must be "
                              "{\"format\": \"quorl-capture\", \"version\": 1}\n");
  }
}

// Calls nested without end: each line shows at most the host's deepest
// indent, while --json keeps the true one.
TEST(QuorlFailures, IndentationShownStopsAtTheDeepestViewable) {
  constexpr int kCalls = 5000;
  std::string text = kHeader;
  for (int call = 1; call <= kCalls; ++call) text += In(call);
  const std::string capture = WriteTempFile("nested-without-end.jsonl", text);

  const auto list = RunQuorl({"list", capture});
  EXPECT_EQ(list.status, 0) << list.err;
  const std::vector<std::string> lines = Lines(list.out);
  ASSERT_EQ(lines.size(), size_t{kCalls});
  const std::string deepest = lines.back();
  EXPECT_EQ(deepest, "  5000" + std::string(2 + 10 + 2 + 40, ' ') + "viRead (0x00000001)");
  for (const std::string& line : lines) ASSERT_LE(line.size(), deepest.size());

  const auto json = RunQuorl({"list", "--json", capture});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(Lines(json.out).back().find("\"indent\": " + std::to_string(2 * (kCalls - 1))),
            std::string::npos);
}

// Numbers are decimal: a leading 0 is no octal, and hexadecimal or signs
// that a reader of C numbers would take are refused.
TEST(QuorlFailures, NumbersOnTheCommandLineAreDecimalOnly) {
  const std::string capture = WriteTempFile("forty.jsonl", Returning(40));
  struct tCase {
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of standard output
    std::string err;
  };
  const std::vector<tCase> cases = {
      {{"props", capture, "035"},                    0, "Call 35\n", ""                                            },
      {{"props", capture, "0x11"},                   2, "",          "quorl: N: \"0x11\" is not a decimal number\n"},
      {{"props", capture, "1", "+3"},                2, "",          "quorl: N: \"+3\" is not a decimal number\n"  },
      {{"props", capture, "1e1"},                    2, "",          "quorl: N: \"1e1\" is not a decimal number\n" },
      {{"props", capture, "4294967296"},
       2,                                               "",
       "quorl: N: 4294967296 is out of range (0 to 4294967295)\n"                                                  },
      {{"props", "--page", "0x1", capture, "1"},
       2,                                               "",
       "quorl: --page: \"0x1\" is not a decimal number\n"                                                          },
      {{"props", "--buffer", "0b1", capture, "1"},
       2,                                               "",
       "quorl: --buffer: \"0b1\" is not a decimal number\n"                                                        },
      {{"props", "--click", "0x0BC1", capture, "1"},
       2,                                               "",
       "quorl: --click: \"0x0BC1\" is not a decimal number\n"                                                      },
      {{"export", "--use", "0x2", capture},
       2,                                               "",
       "quorl: --use: \"0x2\" is not a decimal number\n"                                                           },
      {{"export", "--use", "02", capture},           0, " > 1",      ""                                            },
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 1] + " " + c.args[1] + " " + c.args[2]);
    const auto result = RunQuorl(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// A plug-in is a path: without a slash it is a file of the current folder,
// never one found on the library path.
TEST(QuorlFailures, APluginNamedWithoutAFolderIsInTheCurrentFolder) {
  const std::string capture = WriteTempFile("one.jsonl", Returning(1));
  const std::string folder = TempPath("plugin-folder");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::string(QUORL_BIN_DIR) + "/libquorl_visa.so",
                             folder + "/copied_visa.so",
                             std::filesystem::copy_options::overwrite_existing);

  RunOptions there;
  there.workingDirectory = folder;
  const auto copied = RunQuorl({"--plugin", "copied_visa.so", "list", capture}, there);
  EXPECT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(copied.out, "     1  0           viRead (0x00000001)\n");

  // The repository's folder holds no plug-in: the one built beside quorl is
  // not taken in its place.
  const auto absent = RunQuorl({"--plugin", "libquorl_visa.so", "list", capture});
  EXPECT_EQ(absent.status, 2);
  EXPECT_NE(absent.err.find("./libquorl_visa.so"), std::string::npos) << absent.err;
  EXPECT_EQ(absent.out, "");
}

// A plug-in file cut short (a copy that failed) is refused with a message,
// not mapped and read past its end.
TEST(QuorlFailures, APluginCutShortIsRefusedAsTruncated) {
  const std::string capture = WriteTempFile("one.jsonl", Returning(1));
  const std::string cut = TempPath("cut_visa.so");
  std::filesystem::copy_file(std::string(QUORL_BIN_DIR) + "/libquorl_visa.so", cut,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) * 3 / 4);
  const auto result = RunQuorl({"--plugin", cut, "list", capture});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "quorl: cannot load plug-in " + cut + ": the file is truncated\n");
  EXPECT_EQ(result.out, "");
}

}  // namespace

namespace {

// A recorder that is still running holds the pipe open: the sheet of a call
// that returned is shown, and quorl ends, without waiting for more.
TEST(QuorlFailures, PropsOnAPipeEndsOnceTheCallsNamedReturned) {
  RunOptions options;
  options.input = Returning(3) + In(4);
  options.holdInputOpen = true;
  const auto result = RunQuorl({"props", "-", "2"}, options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, 7), "Call 2\n");
}

// Under a limit of address space, at whatever step memory runs out, the
// run ends with one line and exit status 2, never with an abort.
TEST(QuorlFailures, RunningOutOfMemoryIsReportedInOneLine) {
  if (quorl_test::kSanitized) GTEST_SKIP() << "sanitizers reserve the address space themselves";
  constexpr size_t kBytes = size_t{32} << 20;
  std::string hex;
  hex.reserve(2 * kBytes);
  for (size_t at = 0; at < kBytes; ++at) hex += "A5";
  const std::string count = std::to_string(kBytes);
  const std::string capture = WriteTempFile(
      "big-buffer.jsonl",
      kHeader +
          "{\"call\": 1, \"phase\": \"in\", \"api\": 3, \"id\": 259, \"function\": \"viWrite\", "
          "\"values\": [{\"name\": \"vi\", \"type\": 33, \"u32\": 4100}, {\"name\": \"buf\", "
          "\"type\": 10, \"hex\": \"00001000\"}, {\"name\": \"*buf\", \"type\": 10, \"hex\": \"" +
          hex + "\"}, {\"name\": \"count\", \"type\": 1, \"u32\": " + count +
          "}, {\"name\": \"retCount\", \"type\": 2, \"hex\": \"6CFD1900\"}]}\n"
          "{\"call\": 1, \"phase\": \"out\", \"api\": 3, \"id\": 259, \"function\": "
          "\"viWrite\", \"ret\": 1, \"values\": [{\"name\": \"*retCount\", \"type\": 1, \"u32\": " +
          count + "}, {\"name\": \"status\", \"type\": 23, \"u32\": 0}]}\n");
  // Failures while reading the capture, and once it was read.
  int readFailures = 0;
  int laterFailures = 0;
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"export",  capture},
           std::vector<std::string>{ "export", "--json", capture},
           std::vector<std::string>{ "props",  capture,     "1"}
  }) {
    // Steps finer than what any command needs once the capture is read: how
    // much the reading itself takes depends on how far its threads got ahead
    // of the plug-in's, which a busy machine changes, and a coarse step could
    // pass over the whole range where the later work runs out.
    for (unsigned long long mib = 150; mib <= 1500; mib += 50) {
      SCOPED_TRACE(args[0] + " " + args[1] + " under " + std::to_string(mib) + " MiB");
      RunOptions options;
      options.outputPath = "/dev/null";
      options.addressSpaceLimit = mib << 20;
      const auto result = RunQuorl(args, options);
      EXPECT_EQ(result.signal, 0);
      if (result.status == 0) continue;
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
      if (result.err == "quorl: out of memory\n") {
        ++laterFailures;
      } else {
        ++readFailures;
        // With the line, or without it when a whole block could not be read.
        EXPECT_EQ(result.err.rfind(capture, 0), 0u) << result.err;
        EXPECT_TRUE(result.err.ends_with(": error: out of memory\n")) << result.err;
      }
    }
  }
  // The limits reach both.
  EXPECT_GT(readFailures, 0);
  EXPECT_GT(laterFailures, 0);
}

}  // namespace

namespace {

std::string HexBytes(size_t count, unsigned seed) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (size_t at = 0; at < count; ++at) {
    const auto byte = static_cast<unsigned char>((at * 7 + seed) & 0xFF);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// A write whose buffer export dumps, returning at once; its bytes depend on
// seed, the call's id unless given.
std::string Write(int call, size_t bytes, int seed = 0) {
  const std::string id = std::to_string(call);
  const std::string count = std::to_string(bytes);
  return "{\"call\": " + id +
         ", \"phase\": \"in\", \"api\": 3, \"id\": 259, \"function\": \"viWrite\", \"values\": "
         "[{\"name\": \"vi\", \"type\": 33, \"u32\": 4100}, {\"name\": \"buf\", \"type\": 10, "
         "\"hex\": \"00001000\"}, {\"name\": \"*buf\", \"type\": 10, \"hex\": \"" +
         HexBytes(bytes, static_cast<unsigned>(seed ? seed : call)) +
         "\"}, {\"name\": \"count\", \"type\": 1, "
         "\"u32\": " +
         count + "}, {\"name\": \"retCount\", \"type\": 2, \"hex\": \"6CFD1900\"}]}\n" +
         "{\"call\": " + id +
         ", \"phase\": \"out\", \"api\": 3, \"id\": 259, \"function\": \"viWrite\", \"ret\": 1, "
         "\"values\": [{\"name\": \"*retCount\", \"type\": 1, \"u32\": " +
         count + "}, {\"name\": \"status\", \"type\": 23, \"u32\": 0}]}\n";
}

// The text after a run's first call, whose empty line ends it.
std::string AfterFirstCall(const std::string& text) {
  const size_t end = text.find("\n\n");
  return end == std::string::npos ? "" : text.substr(end + 2);
}

// A call that never returns (a monitor thread waiting for an event) keeps
// every later call's output queued: past a bound it waits in a temporary
// file, so memory does not grow with it, and it comes out whole and in order.
TEST(QuorlFailures, OutputQueuedBehindACallThatNeverReturnsStaysBounded) {
  constexpr int kCalls = 4000;
  constexpr size_t kBytes = 4096;  // some 20 KB of export each: 80 MB queued
  std::string calls;
  for (int call = 2; call <= kCalls + 1; ++call) calls += Write(call, kBytes);
  const std::string monitor = In(1);
  const std::string waiting = WriteTempFile("waiting.jsonl", kHeader + monitor + calls);
  const std::string returned = WriteTempFile("returned.jsonl", kHeader + monitor + Out(1) + calls);

  const auto queued = RunQuorl({"export", waiting});
  const auto streamed = RunQuorl({"export", returned});
  EXPECT_EQ(queued.status, 0) << queued.err;
  EXPECT_EQ(streamed.status, 0) << streamed.err;
  EXPECT_GT(queued.out.size(), size_t{64} << 20);
  EXPECT_TRUE(AfterFirstCall(queued.out) == AfterFirstCall(streamed.out));
  if (!quorl_test::kSanitized) {
    EXPECT_LT(queued.peakKiB, 56 << 10);
  }
}

}  // namespace

namespace {

// The export of a capture of one call, numbered number instead of 1.
std::string ExportAs(const std::string& call, int number) {
  const auto result = RunQuorl({"export", "-"}, kHeader + call);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.rfind("> 1.", 0), 0u) << result.out.substr(0, 80);
  return "> " + std::to_string(number) + result.out.substr(3);
}

// Small calls, a call whose dump is more than a MiB, more small calls: the
// output goes through the writing thread in blocks and large pieces, and
// must come out in the order of the calls, whole.
TEST(QuorlFailures, ExportKeepsItsOrderAroundALargeDump) {
  constexpr int kSmall = 3000;
  constexpr size_t kBigBytes = size_t{3} << 19;  // a dump of some 7 MB
  std::string capture = kHeader;
  std::string expected;
  const std::string small = ExportAs(In(1) + Out(1), 1);
  const std::string big = Write(1, kBigBytes, 7);
  const std::string bigExport = ExportAs(big, 1);
  int number = 0;
  const auto addSmall = [&] {
    ++number;
    capture += In(number) + Out(number);
    expected += "> " + std::to_string(number) + small.substr(3);
  };
  for (int at = 0; at < kSmall; ++at) addSmall();
  ++number;
  capture += Write(number, kBigBytes, 7);
  expected += "> " + std::to_string(number) + bigExport.substr(3);
  for (int at = 0; at < kSmall; ++at) addSmall();

  const auto result = RunQuorl({"export", WriteTempFile("around-a-dump.jsonl", capture)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.size(), expected.size());
  EXPECT_TRUE(result.out == expected);
}

}  // namespace
