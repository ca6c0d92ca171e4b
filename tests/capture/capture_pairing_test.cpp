// The capture reader: output records paired with open input records, and the
// record of closed call ids, in short and long captures.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "tests/capture/capture_reading.h"

namespace quorl {
namespace {

using namespace capture_test;

// A capture of call records written as a phase letter and a call id each:
// "i5 o5" is the input and the output record of call 5, "x5" an input record
// of call 5 that is rejected.
std::string Calls(const std::string& script) {
  std::istringstream words(script);
  std::string capture = kHeader;
  for (std::string word; words >> word;) {
    const std::string phase = word[0] == 'o' ? "out" : "in";
    const std::string api = word[0] == 'x' ? "64" : "3";
    capture += R"({"call": )" + word.substr(1) + R"(, "phase": ")" + phase + R"(", "api": )" + api +
               R"(, "id": 1, "function": "f", "values": []})" + "\n";
  }
  return capture;
}

TEST(CaptureReaderTest, PairsOutputRecordsWithOpenInputRecords) {
  struct tCase {
    std::string script;
    std::string diagnostics;
    size_t records;
    size_t openCalls;
    size_t closedIntervals;
  };
  const tCase cases[] = {
      {"i1 o1",                                             "",                                                                          2,  0, 1},
      {"i1 i2 o2 o1",                                       "",                                                                          4,  0, 1},
      {"i1 i2 i3",                                          "",                                                                          3,  3, 0},
      {"o5",                                                "c.jsonl:2: error: output record for call 5 without an open input record\n", 0,  0, 0},
      {"i5 i5",                                             "c.jsonl:3: error: second input record for open call 5\n",                   1,  1, 0},
      {"i5 o5 o5",                                          "c.jsonl:4: error: second output record for call 5\n",                       2,  0, 1},
      {"i5 o5 i5 o5",                                       "",                                                                          4,  0, 1},
      {"i1 o1 i3 o3 i5 o5 i2 i4",                           "",                                                                          8,  2, 3},
      {"i1 o1 i3 o3 i5 o5 i2 i4 o4 o2",                     "",                                                                          10, 0, 1},
      {"i18446744073709551615 o18446744073709551615 i1 o1", "",                                                                          4,  0, 2},
 // A rejected input record opens nothing.
      {"x7 o7",
       "c.jsonl:2: error: field \"api\": must be an integer from 0 to 63\n"
       "c.jsonl:3: error: output record for call 7 without an open input record\n",                                                      0,  0, 0},
  };
  for (const tCase& row : cases) {
    SCOPED_TRACE(row.script);
    const tRead read = Read(Calls(row.script));
    EXPECT_EQ(read.diagnostics, row.diagnostics);
    EXPECT_EQ(read.records.size(), row.records);
    EXPECT_EQ(read.openCalls, row.openCalls);
    EXPECT_EQ(read.closedIntervals, row.closedIntervals);
  }
}

// Reads a capture record by record, to look at the call sets on the way.
class CaptureStepTest : public ::testing::Test {
 protected:
  void Start(const std::string& capture) {
    m_in.str(capture);
    m_reader = std::make_unique<CaptureReader>(m_in, "c.jsonl", m_diagnostics);
    std::string fatal;
    ASSERT_TRUE(m_reader->ReadHeader(fatal)) << fatal;
  }
  void Step(int records) {
    CaptureRecord record;
    for (int i = 0; i < records; ++i) ASSERT_TRUE(m_reader->Next(record));
  }

  std::istringstream m_in;
  std::ostringstream m_diagnostics;
  std::unique_ptr<CaptureReader> m_reader;
};

TEST_F(CaptureStepTest, ClosedCallsMergeIntoIntervals) {
  std::string script;
  for (int i = 1; i <= 10; ++i) script += " i" + std::to_string(i) + " o" + std::to_string(i);
  script += " i5 o5";  // reopens a closed id in the middle
  for (int i = 1000; i >= 11; --i) script += " i" + std::to_string(i);
  for (int i = 11; i <= 1000; i += 2) script += " o" + std::to_string(i);
  for (int i = 12; i <= 1000; i += 2) script += " o" + std::to_string(i);
  Start(Calls(script));
  Step(20);
  EXPECT_EQ(m_reader->ClosedIntervalCount(), 1u);
  Step(1);
  EXPECT_EQ(m_reader->OpenCallCount(), 1u);
  EXPECT_EQ(m_reader->ClosedIntervalCount(), 2u);  // 1-4 and 6-10
  Step(1);
  EXPECT_EQ(m_reader->OpenCallCount(), 0u);
  EXPECT_EQ(m_reader->ClosedIntervalCount(), 1u);
  Step(990);
  EXPECT_EQ(m_reader->OpenCallCount(), 990u);
  Step(495);  // the odd ids close: no two of them touch
  EXPECT_EQ(m_reader->OpenCallCount(), 495u);
  EXPECT_EQ(m_reader->ClosedIntervalCount(), 495u);
  Step(495);
  EXPECT_EQ(m_reader->OpenCallCount(), 0u);
  EXPECT_EQ(m_reader->ClosedIntervalCount(), 1u);
  EXPECT_EQ(m_diagnostics.str(), "");
}

TEST(CaptureReaderTest, SequentialCallsLeaveOneClosedInterval) {
  std::string capture = kHeader;
  for (int call = 1; call <= 100000; ++call)
    capture += quorl_test::InputLine(call, "viRead") + quorl_test::OutputLine(call, "viRead");
  size_t lastLine = 0;
  const tRead read = Read(capture, [&](const CaptureRecord& record) { lastLine = record.line; });
  EXPECT_EQ(read.count, 200000u);
  EXPECT_EQ(lastLine, 200001u);
  EXPECT_EQ(read.errors, 0);
  EXPECT_EQ(read.openCalls, 0u);
  EXPECT_EQ(read.closedIntervals, 1u);
}

// Ids that never touch, as a filtered capture has them: the closed ids kept
// stop growing, the latest are still known as closed, and an id closed long
// before is only not open any more.
TEST(CaptureReaderTest, IdsThatNeverTouchKeepABoundedRecordOfClosedIds) {
  const auto record = [](int call, const char* phase) {
    return R"({"call": )" + std::to_string(call) + R"(, "phase": ")" + phase +
           R"(", "api": 3, "id": 259, "function": "viRead", "values": []})"
           "\n";
  };
  constexpr int kCalls = 50000;
  std::string capture = kHeader;
  for (int call = 1; call < 2 * kCalls; call += 2)
    capture += record(call, "in") + record(call, "out");
  capture += record(2 * kCalls - 1, "out") + record(1, "out");
  const tRead read = Read(capture, [](const CaptureRecord&) {});
  EXPECT_EQ(read.count, size_t{2 * kCalls});
  EXPECT_LE(read.closedIntervals, 4096u);
  EXPECT_EQ(read.diagnostics,
            "c.jsonl:100002: error: second output record for call 99999\n"
            "c.jsonl:100003: error: output record for call 1 without an open input record\n");
}

}  // namespace
}  // namespace quorl
