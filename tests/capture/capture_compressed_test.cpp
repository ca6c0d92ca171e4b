// The capture reader on captures compressed with gzip or zstd: read as the
// same capture written plainly, in one block or many; corrupt data reported
// as a bad line, and a stream cut short read as a capture cut in a line.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "capture/decompressing_input.h"
#include "tests/capture/capture_reading.h"
#include "tests/support/capture_lines.h"
#include "tests/support/compressed.h"

namespace quorl {
namespace {

using namespace capture_test;

using quorl_test::kCompressions;
using quorl_test::tCompression;

// Each line a member or frame of its own, appended one after the other.
std::string PerRecord(const tCompression& compression, int calls) {
  std::string bytes = compression.compress(kHeader);
  for (int call = 1; call <= calls; ++call) {
    bytes += compression.compress(quorl_test::InputLine(call, "viWrite"));
    bytes += compression.compress(quorl_test::OutputLine(call, "viWrite"));
  }
  return bytes;
}

// As the recorders write it: the header a member or frame of its own, then
// one of the records, each flushed into it; not ended when the program was
// killed.
std::string Recorded(const tCompression& compression, int calls, bool ended) {
  std::vector<std::string> records;
  for (int call = 1; call <= calls; ++call) {
    records.push_back(quorl_test::InputLine(call, "viWrite"));
    records.push_back(quorl_test::OutputLine(call, "viWrite"));
  }
  return compression.compress(kHeader) + compression.flushed(records, ended);
}

std::string Plain(int calls) {
  std::string text = kHeader;
  for (int call = 1; call <= calls; ++call)
    text += quorl_test::InputLine(call, "viWrite") + quorl_test::OutputLine(call, "viWrite");
  return text;
}

// What the records say, line by line, to compare two reads.
std::string Summary(const tRead& read) {
  std::string summary = read.fatal + "|" + read.diagnostics + "|" + std::to_string(read.errors);
  for (const CaptureRecord& record : read.records)
    summary += "|" + std::to_string(record.line) + ":" + std::to_string(record.call) +
               (record.output ? "out" : "in");
  return summary;
}

TEST(CaptureReaderCompressedTest, ReadsAsTheSameCaptureWrittenPlainly) {
  for (const tCompression& compression : kCompressions) {
    SCOPED_TRACE(compression.name);
    // A few records in one block, and many blocks read by the threads.
    for (const int calls : {3, 20000}) {
      SCOPED_TRACE(calls);
      const tRead plain = Read(Plain(calls));
      const tRead whole = Read(compression.compress(Plain(calls)));
      const tRead perRecord = Read(PerRecord(compression, calls));
      EXPECT_EQ(plain.records.size(), size_t(2 * calls));
      EXPECT_EQ(Summary(whole), Summary(plain));
      EXPECT_EQ(Summary(perRecord), Summary(plain));
      for (const bool ended : {true, false})
        EXPECT_EQ(Summary(Read(Recorded(compression, calls, ended))), Summary(plain));
    }
  }
}

TEST(CaptureReaderCompressedTest, CorruptDataIsABadLineAfterTheRecordsBeforeIt) {
  for (const tCompression& compression : kCompressions) {
    SCOPED_TRACE(compression.name);
    const std::string good = PerRecord(compression, 2);  // lines 1 to 5
    const std::string bytes = good + "garbage, not a member\n";
    const tRead read = Read(bytes);
    EXPECT_TRUE(read.header);
    EXPECT_EQ(read.fatal, "");
    EXPECT_EQ(read.records.size(), 4u);
    EXPECT_EQ(read.errors, 1);
    // Where the decoder found it: within the first bytes of what follows.
    const std::string prefix =
        "c.jsonl:6: error: corrupt " + std::string(compression.name) + " data at byte ";
    ASSERT_TRUE(read.diagnostics.starts_with(prefix)) << read.diagnostics;
    const size_t at = std::stoul(read.diagnostics.substr(prefix.size()));
    EXPECT_GE(at, good.size());
    EXPECT_LE(at, good.size() + 4);
    EXPECT_NE(read.diagnostics.find(" of the compressed stream: "), std::string::npos);
    EXPECT_EQ(read.diagnostics.find('\n'), read.diagnostics.size() - 1);
    // A header that cannot be read is no capture.
    const tRead header = Read(compression.compress(kHeader).substr(0, 4) + "garbage");
    EXPECT_FALSE(header.header);
  }
  const tRead header = Read(quorl_test::Gzip(kHeader).substr(0, 10) + "garbage");
  EXPECT_TRUE(header.fatal.starts_with("c.jsonl:1: error: corrupt gzip data at byte 11 "))
      << header.fatal;
}

// A recorder killed within its write leaves the last member or frame cut
// short: the reader reports what it reports of a plain capture cut where
// the decoded text ends.
TEST(CaptureReaderCompressedTest, AStreamCutShortReadsAsACaptureCutInALine) {
  for (const tCompression& compression : kCompressions) {
    SCOPED_TRACE(compression.name);
    // Cut in the last member, and in the records' stream within the last
    // record's block.
    const std::string whole = PerRecord(compression, 3);
    const std::string last = compression.compress(quorl_test::OutputLine(3, "viWrite"));
    std::vector<std::string> cuts;
    for (const size_t cut : {size_t{2}, last.size() / 2, last.size() - 3})
      cuts.push_back(whole.substr(0, whole.size() - last.size() + cut));
    std::vector<std::string> records;
    for (int call = 1; call <= 3; ++call) {
      records.push_back(quorl_test::InputLine(call, "viWrite"));
      records.push_back(quorl_test::OutputLine(call, "viWrite"));
    }
    const std::string recorded = compression.compress(kHeader) + compression.flushed(records, false);
    records.pop_back();
    const std::string before = compression.compress(kHeader) + compression.flushed(records, false);
    ASSERT_TRUE(recorded.starts_with(before));
    for (size_t cut = before.size() + 1; cut < recorded.size(); cut += 3)
      cuts.push_back(recorded.substr(0, cut));
    for (const std::string& bytes : cuts) {
      SCOPED_TRACE(bytes.size());
      std::istringstream source(bytes);
      capture::DecompressingInput decoded(source.rdbuf());
      std::istream decodedStream(&decoded);
      const std::string text{std::istreambuf_iterator<char>(decodedStream), {}};
      EXPECT_EQ(Summary(Read(bytes)), Summary(Read(text)));
      EXPECT_GE(Read(bytes).records.size(), 5u);
    }
  }
}

}  // namespace
}  // namespace quorl
