// Compressed captures, end to end: every command reads gzip and zstd by
// their first bytes, from a file whatever its name and from standard input;
// corrupt data is a bad line; props on a pipe shows a call as soon as its
// record's frame is in.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/quorl/quorl_runner.h"
#include "tests/support/capture_lines.h"
#include "tests/support/compressed.h"

namespace {

using quorl_test::RunOptions;
using quorl_test::RunQuorl;
using quorl_test::WriteTempFile;

using quorl_test::kCompressions;
using quorl_test::tCompression;

std::string Example() {
  std::ifstream in(std::string(QUORL_SOURCE_DIR) + "/examples/visa-session.jsonl",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The header and each record in a member or frame of its own, as the
// recorders write them.
std::string PerLine(const tCompression& compression, const std::string& text) {
  std::string bytes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) bytes += compression.compress(line + "\n");
  return bytes;
}

TEST(QuorlCompressed, EveryCommandReadsACompressedCaptureAsThePlainOne) {
  const std::string plain = Example();
  const std::string plainPath = WriteTempFile("plain.jsonl", plain);
  const std::vector<std::vector<std::string>> commands = {
      {"list"}, {"list", "--json"}, {"export"}, {"props", "CAPTURE", "4", "11"}};
  for (const tCompression& compression : kCompressions) {
    SCOPED_TRACE(compression.name);
    // Named as a plain capture: the first bytes count, not the name.
    const std::string path =
        WriteTempFile(std::string(compression.name) + ".jsonl", compression.compress(plain));
    const std::string perLine = PerLine(compression, plain);
    for (std::vector<std::string> command : commands) {
      SCOPED_TRACE(command[0]);
      const auto with = [&command](const std::string& capture) {
        std::vector<std::string> args = command;
        if (args[0] == "props") {
          args[1] = capture;
        } else {
          args.push_back(capture);
        }
        return args;
      };
      const auto expected = RunQuorl(with(plainPath));
      ASSERT_EQ(expected.status, 0) << expected.err;
      const auto fromFile = RunQuorl(with(path));
      EXPECT_EQ(fromFile.status, 0) << fromFile.err;
      EXPECT_EQ(fromFile.err, "");
      EXPECT_EQ(fromFile.out, expected.out);
      const auto fromInput = RunQuorl(with("-"), perLine);
      EXPECT_EQ(fromInput.status, 0) << fromInput.err;
      EXPECT_EQ(fromInput.out, expected.out);
    }
  }
}

TEST(QuorlCompressed, CorruptDataIsABadLineAfterTheCallsBeforeIt) {
  const std::string capture = quorl_test::kCaptureHeader + quorl_test::InputLine(1, "viWrite") +
                              quorl_test::OutputLine(1, "viWrite");
  for (const tCompression& compression : kCompressions) {
    SCOPED_TRACE(compression.name);
    const std::string good = PerLine(compression, capture);
    const std::string path = WriteTempFile(std::string("bad-") + compression.name + ".jsonl",
                                           good + "not compressed\n");
    const auto result = RunQuorl({"list", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(quorl_test::Lines(result.out).size(), 1u);
    EXPECT_EQ(result.err.rfind(path + ":4: error: corrupt " + compression.name + " data at byte ", 0),
              0u)
        << result.err;
    EXPECT_NE(result.err.find(" of the compressed stream: "), std::string::npos);
  }
}

// A recorder still running holds the pipe open, its records flushed into a
// member or frame not yet ended: the sheet of a call whose output record
// came in is shown, and quorl ends.
TEST(QuorlCompressed, PropsOnACompressedPipeEndsOnceTheCallsNamedReturned) {
  for (const tCompression& compression : kCompressions) {
    SCOPED_TRACE(compression.name);
    RunOptions options;
    options.input = compression.compress(quorl_test::kCaptureHeader) +
                    compression.flushed({quorl_test::InputLine(1, "viRead"),
                                         quorl_test::InputLine(2, "viRead"),
                                         quorl_test::OutputLine(2, "viRead")},
                                        false);
    options.holdInputOpen = true;
    const auto result = RunQuorl({"props", "-", "2"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, 7), "Call 2\n");
  }
}

}  // namespace
