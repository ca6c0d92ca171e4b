// Control bytes of a capture in every text output: escaped inside each line
// (\n, \r, \xNN; a tab as it is), so that a call stays one line of list and
// no byte of the capture steers the terminal; --json as it always was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/quorl/quorl_runner.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::WriteTempFile;

// A function named with a terminal's title and clear sequences, a line feed,
// a carriage return, DEL and a tab; a string buffer of such bytes, one of
// bytes with a NUL, a viPrintf format that ends in a line feed, and an
// exception of two lines.
const char* const kControlCapture =
    R"({"format": "quorl-capture", "version": 1}
{"call": 1, "phase": "in", "thread": 1, "api": 3, "id": 259, "function": "vi\u001B]0;TITLE\u0007\u001B[2JL\nC\rD\u007FT\tZ", "values": [{"name": "vi", "type": 33, "u32": 4100}]}
{"call": 1, "phase": "out", "thread": 1, "api": 3, "id": 259, "function": "vi\u001B]0;TITLE\u0007\u001B[2JL\nC\rD\u007FT\tZ", "ret": 0, "values": [{"name": "status", "type": 23, "u32": 0}]}
{"call": 2, "phase": "in", "thread": 1, "api": 3, "id": 259, "function": "viWrite", "ret": -1, "values": [{"name": "vi", "type": 33, "u32": 4100}, {"name": "buf", "type": 10, "hex": "C0A14200"}, {"name": "*buf", "type": 10, "text": "\u001B]0;TITLE\u0007\u001B[2JA\nB\rC\u007FD\tE"}, {"name": "count", "type": 1, "u32": 23}, {"name": "retCount", "type": 2, "hex": "6CFD1900"}]}
{"call": 2, "phase": "out", "thread": 1, "api": 3, "id": 259, "function": "viWrite", "ret": 1, "values": [{"name": "*retCount", "type": 1, "u32": 23}, {"name": "status", "type": 23, "u32": 0}]}
{"call": 3, "phase": "in", "thread": 1, "api": 3, "id": 259, "function": "viWrite", "ret": -1, "values": [{"name": "vi", "type": 33, "u32": 4100}, {"name": "buf", "type": 10, "hex": "C0A14200"}, {"name": "*buf", "type": 10, "hex": "41001B5B324A0A42"}, {"name": "count", "type": 1, "u32": 8}, {"name": "retCount", "type": 2, "hex": "6CFD1900"}]}
{"call": 3, "phase": "out", "thread": 1, "api": 3, "id": 259, "function": "viWrite", "ret": 1, "values": [{"name": "*retCount", "type": 1, "u32": 8}, {"name": "status", "type": 23, "u32": 0}]}
{"call": 4, "phase": "in", "thread": 1, "api": 3, "id": 291, "function": "viPrintf", "ret": -1, "values": [{"name": "vi", "type": 33, "u32": 4100}, {"name": "writeFmt", "type": 46, "text": ":SOUR:VOLT %g\n"}]}
{"call": 4, "phase": "out", "thread": 1, "api": 3, "id": 291, "function": "viPrintf", "ret": 0, "values": [{"name": "status", "type": 23, "u32": 0}]}
{"call": 5, "phase": "in", "thread": 1, "api": 3, "id": 257, "function": "viOpen", "ret": -1, "values": [{"name": "sesn", "type": 33, "u32": 4097}, {"name": "rsrcName", "type": 46, "text": "TCPIP0::\u001B]0;TITLE\u0007\u001B[2J\n::INSTR"}, {"name": "accessMode", "type": 1, "u32": 0}, {"name": "openTimeout", "type": 1, "u32": 500}, {"name": "vi", "type": 34, "hex": "E0F53B0A"}]}
{"call": 5, "phase": "out", "thread": 1, "api": 3, "id": 257, "function": "viOpen", "ret": -1, "exception": "Err\u001B[2J\nsecond", "values": []}
)";

// A byte that no text output may write as it stands: 0x00 to 0x1F but the
// tab and the line feed that ends a line, and 0x7F.
std::string RawControlBytes(const std::string& text) {
  std::string found;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F)
      found += std::to_string(byte) + ' ';
  }
  return found;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& each : lines)
    if (each == line) return true;
  return false;
}

struct CommandCase {
  std::vector<std::string> args;   // the capture follows the first
  std::vector<std::string> lines;  // lines the output must hold, exactly
};

TEST(QuorlControlBytes, NoCommandWritesOneAsItStands) {
  const std::string capture = WriteTempFile("control-bytes.jsonl", kControlCapture);
  // The same capture with one status changed: diff shows every call around it.
  std::string changed = kControlCapture;
  changed.replace(changed.rfind("\"u32\": 0}]}"), 11, "\"u32\": 1}]}");
  const std::string other = WriteTempFile("control-bytes-changed.jsonl", changed);
  const std::string callOne = "vi\\x1B]0;TITLE\\x07\\x1B[2JL\\nC\\rD\\x7FT\tZ";
  // clang-format off
  const CommandCase cases[] = {
      {{"list"},                  {"     1  0           " + callOne + " (0x00001004)",
                                   "     4  0           viPrintf (0x00001004, \":SOUR:VOLT %g\\n\")",
                                   "     5              viOpen (0x00001001, \"TCPIP0::\\x1B]0;TITLE\\x07\\x1B[2J\\n::INSTR\", 0, 500, 0x0A3BF5E0)  raised Err\\x1B[2J\\nsecond"}},
      {{"list", "--times"},       {}},
      {{"export"},                {"> 1.  " + callOne + " (0x00001004)",
                                   "> 4.  viPrintf (0x00001004, \":SOUR:VOLT %g\\n\")"}},
      {{"export", "--use", "2"},  {}},
      {{"props", "1", "2", "3", "4", "5"},
                                  {"Title: Call Properties: " + callOne,
                                   "  Description:  viPrintf (0x00001004, \":SOUR:VOLT %g\\n\")",
                                   "  writeFmt   \":SOUR:VOLT %g\\n\""}},
      {{"stats"},                 {callOne + "      1       0             0"}},
      {{"stats", "--by", "thread"}, {}},
      {{"talk"},                  {"     2  S1 -> \\x1B]0;TITLE\\x07\\x1B[2JA\\nB\\rC\\x7FD\\x09E",
                                   "     4  S1 -> (formatted by \":SOUR:VOLT %g\\n\", bytes not captured)"}},
      {{"diff", "--context", "9"}, {"       1       1  " + callOne + " (H1)  VI_SUCCESS"}},
      {{"diff", "--talk"},        {}},
  };
  // clang-format on
  for (const CommandCase& each : cases) {
    std::vector<std::string> args = each.args;
    args.insert(args.begin() + 1, capture);
    if (args.front() == "diff") args.insert(args.begin() + 2, other);
    const auto result = RunQuorl(args);
    std::string command;
    for (const std::string& arg : each.args) command += arg + ' ';
    SCOPED_TRACE(command);
    EXPECT_LE(result.status, args.front() == "diff" ? 1 : 0) << result.err;
    EXPECT_EQ(RawControlBytes(result.out), "") << result.out;
    EXPECT_EQ(RawControlBytes(result.err), "") << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    for (const std::string& line : each.lines)
      EXPECT_TRUE(Contains(lines, line)) << line << '\n' << result.out;
  }
  // One line per call.
  EXPECT_EQ(Lines(RunQuorl({"list", capture}).out).size(), 5u);
}

// --json keeps the bytes, in its own escapes.
TEST(QuorlControlBytes, JsonIsAsItWas) {
  const std::string capture = WriteTempFile("control-bytes.jsonl", kControlCapture);
  const auto result = RunQuorl({"list", "--json", capture});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(
      result.out.find("\"description\": \"viPrintf (0x00001004, \\\":SOUR:VOLT %g\\u000A\\\")\""),
      std::string::npos)
      << result.out;
}

// Messages on standard error quote a capture's name escaped, as the outputs
// quote its texts.
TEST(QuorlControlBytes, MessagesQuoteTextsEscaped) {
  const std::string title = "\x1B]0;TITLE\x07\x1B[2J\n";
  const std::string shown = "\\x1B]0;TITLE\\x07\\x1B[2J\\n";
  const std::string bad =
      WriteTempFile("bad" + title + ".jsonl", std::string(kControlCapture) + "{]\n");
  const auto reading = RunQuorl({"list", bad});
  EXPECT_EQ(RawControlBytes(reading.err), "") << reading.err;
  EXPECT_NE(reading.err.find("bad" + shown + ".jsonl:12: error: "), std::string::npos)
      << reading.err;
  const auto missing = RunQuorl({"props", bad, "9"});
  EXPECT_EQ(RawControlBytes(missing.err), "") << missing.err;
  const auto absent = RunQuorl({"stats", bad + ".none"});
  EXPECT_EQ(Lines(absent.err),
            std::vector<std::string>{"quorl: cannot read " + bad.substr(0, bad.rfind('/') + 1) +
                                     "bad" + shown + ".jsonl.none: No such file or directory"});
  const auto filter = RunQuorl({"list", "--filter", "text~\"" + title, bad});
  EXPECT_EQ(RawControlBytes(filter.err), "") << filter.err;
}

}  // namespace
