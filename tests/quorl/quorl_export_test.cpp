// quorl export and the host's settings, end to end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorl/io/json_writer.h"
#include "tests/quorl/quorl_runner.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::WriteTempFile;

// One viWrite of "*IDN?\n" that returns VI_SUCCESS, then a viRead that
// times out and a call that never returns; its plain exports are rows of
// tests/cases/TESTLIST.
std::string Capture() {
  return std::string(QUORL_SOURCE_DIR) + "/tests/cases/captures/export.jsonl";
}

// Each call's block ends with an empty line, kept here as an empty string. The mark "> " is on
// every line of the first call and on none of the others. The last call has no Status line because
// it never returned. In the dump, the newline byte 0A shows as a dot.
const std::vector<std::string> kFileExport = {
    "> 1.  viWrite (0x00000001, \"*IDN?.\", 6)",
    "> Status: 0 (VI_SUCCESS)",
    "> Buffer Contents",
    "> 00000000:  2A 49 44 4E 3F 0A                                *IDN?.",
    "",
    "2.  viRead (0x00000001)",
    "Status: 0xBFFF0015 (VI_ERROR_TMO)",
    "",
    "3.  viClose (0x00000001)",
    "",
};

// The same export without the "Buffer Contents" heading and its dump lines; descriptions, statuses
// and the closing empty lines stay.
const std::vector<std::string> kWithoutDumps = {
    "> 1.  viWrite (0x00000001, \"*IDN?.\", 6)",
    "> Status: 0 (VI_SUCCESS)",
    "",
    "2.  viRead (0x00000001)",
    "Status: 0xBFFF0015 (VI_ERROR_TMO)",
    "",
    "3.  viClose (0x00000001)",
    "",
};

TEST(QuorlExport, BufferDumpsAreLeftOutByOptionOrBySetting) {
  // This file has the 5.00 header and CRLF line ends, while the other tests write REGEDIT4 with
  // plain line feeds, so both forms are exercised.
  const std::string omitting = WriteTempFile("omit.reg",
                                             "Windows Registry Editor Version 5.00\r\n\r\n"
                                             "[HKEY_CURRENT_USER\\Software\\Quorl\\Settings]\r\n"
                                             "\"OmitBufferContents\"=dword:00000001\r\n");
  struct Case {
    std::vector<std::string> args;
  };
  // The option and the setting must give the same export, and --registry must work both before the
  // command and after the capture.
  const Case cases[] = {
      {{"export", "--omit-buffers", Capture()}},
      {{"--registry", omitting, "export", Capture()}},
      {{"export", Capture(), "--registry", omitting}},
  };
  for (const Case& c : cases) {
    const auto result = RunQuorl(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out), kWithoutDumps) << c.args[1];
  }
}

TEST(QuorlExport, TheRegistryComesFromTheEnvironmentWhenNoOptionNamesIt) {
  const std::string omitting =
      WriteTempFile("env.reg",
                    "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quorl\\Settings]\n"
                    "\"OmitBufferContents\"=dword:00000001\n");
  // The variable stays set for both runs, since the second has to show that the option wins over
  // it. It is removed afterwards so that later tests in this process do not inherit it.
  setenv("QUORL_REGISTRY", omitting.c_str(), 1);
  const auto fromEnvironment = RunQuorl({"export", Capture()});
  // A registry with a header and no settings leaves the dumps in. If the file from the environment
  // were still applied, they would be missing from the second run.
  const std::string keeping = WriteTempFile("keep.reg", "REGEDIT4\n");
  const auto optionWins = RunQuorl({"--registry", keeping, "export", Capture()});
  unsetenv("QUORL_REGISTRY");
  EXPECT_EQ(Lines(fromEnvironment.out), kWithoutDumps) << fromEnvironment.err;
  EXPECT_EQ(Lines(optionWins.out), kFileExport) << optionWins.err;
}

TEST(QuorlExport, AMalformedRegistryIsReportedAndTheRestOfItUsed) {
  const std::string registry =
      WriteTempFile("bad.reg",
                    "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quorl\\Settings]\n"
                    "\"Broken\"=dword:xyz\n"
                    "\"OmitBufferContents\"=dword:00000001\n");
  const auto result = RunQuorl({"--registry", registry, "export", Capture()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Lines(result.out), kWithoutDumps);
  const auto errors = Lines(result.err);
  ASSERT_EQ(errors.size(), 1u) << result.err;
  // rfind with position 0 tests for a prefix: file and line number are fixed, the wording after
  // them is not.
  EXPECT_EQ(errors[0].rfind("quorl: " + registry + ":3: ", 0), 0u) << errors[0];

  // Unlike a malformed line, a registry that cannot be read ends the run with status 2 and no
  // export.
  const auto missing = RunQuorl({"--registry", "/no/such.reg", "export", Capture()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "quorl: /no/such.reg: cannot be read: No such file or directory\n");
  EXPECT_EQ(missing.out, "");
}

TEST(QuorlExport, TheExampleWithItsSettingsIsReadWithoutComplaint) {
  const std::string examples = std::string(QUORL_SOURCE_DIR) + "/examples/";
  for (const char* command : {"list", "export"}) {
    const auto result = RunQuorl(
        {"--registry", examples + "settings.reg", command, examples + "visa-session.jsonl"});
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_EQ(result.err, "") << command;
    EXPECT_FALSE(result.out.empty()) << command;
  }
}

// A buffer dump of more lines than the host makes and frees on threads of its
// own (65,536 and up): every line comes out once, in order, whole, with its
// mark as the call record asks, as text and as JSON.
TEST(QuorlExport, ALargeDumpComesOutWholeAndInOrder) {
  constexpr size_t kBytes = (size_t{1} << 20) + 5;  // 65,536 full lines and one of 5 bytes
  std::string hex;
  std::vector<uint8_t> bytes(kBytes);
  for (size_t i = 0; i < kBytes; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    hex += pair;
  }
  // Each dump line as the plug-in lays out bytes of 8 bits.
  auto dumpLine = [&bytes](size_t line) {
    char offset[16];
    std::snprintf(offset, sizeof offset, "%08zX:  ", line * 16);
    std::string text = offset;
    std::string shown;
    for (size_t i = line * 16; i < line * 16 + 16; ++i) {
      if (i >= bytes.size()) {
        // A missing byte still takes the three columns of a cell, which keeps the text column
        // aligned. The last line has 5 bytes and so 33 spaces of padding, but its text column
        // simply ends after 5 characters.
        text += "   ";
        continue;
      }
      char cell[4];
      std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
      text += cell;
      // Only 0x20 to 0x7E are shown as themselves; everything else becomes a dot.
      shown += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    }
    return text + " " + shown;
  };
  struct Case {
    bool suppressMark;
    bool json;
  };
  const Case cases[] = {
      {false, false},
      {true,  false},
      {false, true },
      {true,  true }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.suppressMark ? "no mark" : "marked") + (c.json ? ", JSON" : ""));
    const std::string capture = WriteTempFile(
        c.suppressMark ? "large-unmarked.jsonl" : "large.jsonl",
        "{\"format\": \"quorl-capture\", \"version\": 1}\n"
        "{\"call\": 1, \"phase\": \"in\", \"api\": 3, \"id\": 259, \"function\": \"viWrite\", "
        "\"values\": [{\"name\": \"vi\", \"type\": 33, \"u32\": 1}, {\"name\": \"buf\", "
        "\"type\": 10, \"hex\": \"00FF1200\"}, {\"name\": \"*buf\", \"type\": 10, \"hex\": \"" +
            hex + "\"}]}\n" + "{\"call\": 1, \"phase\": \"out\", \"api\": 3, \"id\": 259, " +
            "\"function\": \"viWrite\", \"ret\": 0, \"suppressMark\": " +
            (c.suppressMark ? "true" : "false") +
            ", \"values\": [{\"name\": \"status\", \"type\": 23, \"u32\": 0}]}\n");
    const std::string mark = c.suppressMark ? "" : "> ";
    std::vector<std::string> expected = {mark + "Status: 0 (VI_SUCCESS)", mark + "Buffer Contents"};
    // Rounds up to count the partial line: (1048581 + 15) / 16 is 65537.
    for (size_t line = 0; line < (kBytes + 15) / 16; ++line)
      expected.push_back(mark + dumpLine(line));

    std::vector<std::string> args = {"export", capture};
    // Goes between the command and the capture.
    if (c.json) args.insert(args.begin() + 1, "--json");
    const auto result = RunQuorl(args);
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines = Lines(result.out);
    if (c.json) {
      // One object: the description line, then the lines expected.
      ASSERT_EQ(lines.size(), 1u);
      std::string tail;
      for (const std::string& line : expected) {
        tail += ", ";
        // The text column contains quotes and backslashes (bytes 0x22 and 0x5C), so each line has
        // to be escaped, not just wrapped in quotes.
        quorl::AppendJsonString(tail, line);
      }
      tail += "]}";
      // Must hold before the subtraction below, which would otherwise wrap around and make compare
      // throw.
      ASSERT_GT(lines[0].size(), tail.size());
      EXPECT_EQ(lines[0].rfind("{\"n\": 1, \"lines\": [\"" + mark + "1.  viWrite (", 0), 0u);
      // Compared inside EXPECT_TRUE so that a failure does not print strings of several megabytes.
      EXPECT_TRUE(lines[0].compare(lines[0].size() - tail.size(), tail.size(), tail) == 0);
      continue;
    }
    // The two extra lines are the description at the start and the empty line that ends the call.
    // Both are removed below, after which the indexes of lines and expected agree.
    ASSERT_EQ(lines.size(), expected.size() + 2);
    EXPECT_EQ(lines[0].rfind(mark + "1.  viWrite (", 0), 0u) << lines[0];
    EXPECT_EQ(lines.back(), "");
    lines.pop_back();
    lines.erase(lines.begin());
    EXPECT_TRUE(lines == expected);
    // Reports just the first line that differs; after a lost line nearly all the following ones
    // would differ too.
    for (size_t i = 0; i < lines.size() && i < expected.size(); ++i) {
      if (lines[i] != expected[i]) {
        ADD_FAILURE() << "line " << i + 1 << ": " << lines[i] << "\nexpected: " << expected[i];
        break;
      }
    }
  }
}

// Output of many small pieces, more than the program writes in one block: it
// is written on a thread of its own, and still comes out whole and in order.
TEST(QuorlExport, ManySmallCallsComeOutWholeAndInOrder) {
  constexpr int kCalls = 30000;
  std::string capture = "{\"format\": \"quorl-capture\", \"version\": 1}\n";
  std::vector<std::string> expected;
  for (int call = 1; call <= kCalls; ++call) {
    const std::string number = std::to_string(call);
    capture += "{\"call\": " + number +
               ", \"phase\": \"in\", \"api\": 3, \"id\": 260, \"function\": \"viClose\", "
               "\"values\": [{\"name\": \"vi\", \"type\": 33, \"u32\": 1}]}\n"
               "{\"call\": " +
               number +
               ", \"phase\": \"out\", \"api\": 3, \"id\": 260, \"function\": \"viClose\", "
               "\"ret\": 0, \"values\": [{\"name\": \"status\", \"type\": 23, \"u32\": 0}]}\n";
    // These records have no suppressMark, and the mark is expected on both lines of each call.
    expected.push_back("> " + number + ".  viClose (0x00000001)");
    expected.push_back("> Status: 0 (VI_SUCCESS)");
    expected.push_back("");
  }
  const auto result = RunQuorl({"export", WriteTempFile("many.jsonl", capture)});
  ASSERT_EQ(result.status, 0) << result.err;
  // Makes sure the output really exceeds 1 MiB: at up to 57 bytes a call, 30,000 calls give about
  // 1.7 million bytes. A much smaller kCalls would fail here.
  ASSERT_GT(result.out.size(), size_t{1} << 20);
  const std::vector<std::string> lines = Lines(result.out);
  // Fatal on a mismatch, because the loop indexes expected by the size of lines.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != expected[i]) {
      ADD_FAILURE() << "line " << i + 1 << ": " << lines[i] << "\nexpected: " << expected[i];
      break;
    }
  }
}

}  // namespace
