#include "plugins/visa/call/visa_call.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "host/proc_thread_info.h"
#include "plugins/visa/format/visa_format.h"
#include "tests/plugins/visa/call/visa_call_test_peer.h"
#include "tests/vtable_slot.h"

namespace {

using nQuorlLog210::CProcThreadInfo;
using nQuorlLog210::CVISACall;
using nQuorlLog210::CVISACallTestPeer;
using nQuorlLog210::CVisaFormat;
using nQuorlLog210::CZebCall;
using nQuorlLog210::EQuorlApiType;
using nQuorlLog210::IQuorlLoggerImpl;

// Opens the call's protected operations to the tests.
class TestCall : public CVISACall {
 public:
  TestCall() = default;
  TestCall(const TestCall& other) = default;
  using CVISACall::GetFormatterObject;
  using CVISACall::GetIncDecLevel;
  using CVISACall::IgnoreParameter;
  using CVISACall::NoteBuffer;
  using CVISACall::tBufferInfo;

  // The same views as every call test uses, for this derived call.
  CVISACallTestPeer::tBuffers Buffers() const { return CVISACallTestPeer::Buffers(*this); }
  const tBufferInfo* FirstBuffer() const { return CVISACallTestPeer::Buffer(*this, 0); }
  unsigned long RememberedId() const { return CVISACallTestPeer::Remembered(*this); }
};

IQuorlLoggerImpl Record(int api, int function) {
  IQuorlLoggerImpl record;
  record.SetApiType(static_cast<EQuorlApiType>(api));
  record.SetFunctionId(function);
  record.SetFunctionName("f");
  return record;
}

TEST(VisaCallLevels, IdentifiersOfFamily0x63OpenOneLevelInTheirInterfaces) {
  struct Case {
    int api;
    int function;
    int level;
  };
  const Case cases[] = {
      {3,  0x6312,  1},
      {3,  0x6400,  2},
      {5,  0x6312,  2},
      {27, 0x63FF,  1},
      {2,  0x6300,  1},
      {2,  0x0104,  2},
      {3,  0x16300, 1}, // only bits 8 to 15 count
      {3,  -1,      2},
      {0,  0x6300,  2},
  };
  TestCall call;
  for (const Case& c : cases)
    EXPECT_EQ(call.GetIncDecLevel(static_cast<EQuorlApiType>(c.api), c.function), c.level)
        << c.api << ", " << std::hex << c.function;
}

// Each row: the thread's depth before, the call's indent as the host stored
// it, the depth after its input and the depth after its output.
TEST(VisaCallIndent, InputAndOutputStepsInTheirOrder) {
  struct Case {
    int api;
    int function;
    int depthBefore;
    int indent;
    int afterInput;
    int afterOutput;
  };
  const Case cases[] = {
      {3, 0x0103, 4, 4, 6, 4}, // an ordinary call opens and closes its level
      {3, 0x6301, 4, 4, 5, 4}, // level 1
      {2, 0x0104, 4, 2, 4, 2}, // 260 closes the level before it, then opens its own
      {2, 0x0102, 4, 4, 6, 6}, // 258 opens a level again when it returns
      {2, 0x0104, 0, 0, 2, 0}, // never below 0
  };
  for (const Case& c : cases) {
    CProcThreadInfo thread(1);
    thread.IncrementIndent(c.depthBefore);
    TestCall call;
    call.InitProcThreadInfo(&thread);
    IQuorlLoggerImpl input = Record(c.api, c.function);
    bool accepted = false;
    call.ProcessLoggerInput(&input, accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(call.GetIndent(), c.indent) << c.function;
    EXPECT_EQ(thread.GetIndent(), c.afterInput) << c.function;
    IQuorlLoggerImpl output = Record(c.api, c.function);
    call.ProcessLoggerMatchingOutput(&output);
    EXPECT_EQ(thread.GetIndent(), c.afterOutput) << c.function;
    ASSERT_NE(call.GetOutputLogger(), nullptr);
  }
}

TEST(VisaCallIndent, NonMatchingOutputTakesTheSameSteps) {
  CProcThreadInfo thread(1);
  TestCall call;
  call.InitProcThreadInfo(&thread);
  IQuorlLoggerImpl input = Record(2, 0x0102);
  bool accepted = false;
  call.ProcessLoggerInput(&input, accepted);
  EXPECT_EQ(thread.GetIndent(), 2);
  accepted = false;
  call.ProcessLoggerNonMatchingOutput(&input, accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(thread.GetIndent(), 2);
  ASSERT_NE(call.GetOutputLogger(), nullptr);
}

TEST(VisaCallIndent, WithoutThreadInformationTheRecordsAreStillStored) {
  TestCall call;
  IQuorlLoggerImpl input = Record(2, 0x0104);
  bool accepted = false;
  call.ProcessLoggerInput(&input, accepted);
  call.ProcessLoggerMatchingOutput(&input);
  EXPECT_NE(call.GetInputLogger(), nullptr);
  EXPECT_NE(call.GetOutputLogger(), nullptr);
}

TEST(VisaCallLifeCycle, ANewCallHasNoBuffersAndTheSharedFormatter) {
  TestCall call;
  EXPECT_TRUE(call.Buffers().empty());
  EXPECT_EQ(call.RememberedId(), 0u);
  EXPECT_EQ(call.GetFormatterObject(), CVisaFormat::GetSingletonVisaFormatter());
  TestCall other;
  EXPECT_EQ(other.GetFormatterObject(), call.GetFormatterObject());
  bool flag = true;
  EXPECT_FALSE(call.IgnoreParameter(nullptr, 0, &flag));
  EXPECT_TRUE(flag);
}

TEST(VisaCallLifeCycle, ACloneOwnsCopiesOfTheBufferRecords) {
  auto original = std::make_unique<TestCall>();
  original->NoteBuffer("*buf", CVISACall::kInputRecord, 2);
  original->NoteBuffer("*ret", CVISACall::kOutputRecord, 0);
  std::unique_ptr<CZebCall> cloned(original->Clone());
  const auto* clone = dynamic_cast<const CVISACall*>(cloned.get());
  ASSERT_NE(clone, nullptr);
  const TestCall::tBufferInfo* originalFirst = original->FirstBuffer();
  original.reset();
  EXPECT_NE(CVISACallTestPeer::Buffer(*clone, 0), originalFirst);
  const CVISACallTestPeer::tBuffers expected = {
      {"*buf", 2,      2},
      {"*ret", 0xFFFF, 0},
  };
  EXPECT_EQ(CVISACallTestPeer::Buffers(*clone), expected);
}

TEST(VisaCallLifeCycle, AssignmentReplacesTheTargetsRecordsWithCopies) {
  TestCall source;
  source.NoteBuffer("*data", CVISACall::kInputRecord, 4);
  TestCall target;
  target.NoteBuffer("*old", CVISACall::kOutputRecord, 1);
  target.NoteBuffer("*old2", CVISACall::kOutputRecord, 2);
  target = source;
  const std::vector<std::tuple<std::string, int, int>> expected = {
      {"*data", 2, 4},
  };
  EXPECT_EQ(target.Buffers(), expected);
  EXPECT_NE(target.FirstBuffer(), source.FirstBuffer());
  source.NoteBuffer("*more", CVISACall::kInputRecord, 5);
  EXPECT_EQ(target.Buffers(), expected);

  TestCall& self = target;
  target = self;  // assigning a call to itself keeps its records
  EXPECT_EQ(target.Buffers(), expected);
}

TEST(SharedFormatter, TwoThreadsGetTheSameObject) {
  CVisaFormat* seen[2] = {nullptr, nullptr};
  std::thread first([&] { seen[0] = CVisaFormat::GetSingletonVisaFormatter(); });
  std::thread second([&] { seen[1] = CVisaFormat::GetSingletonVisaFormatter(); });
  first.join();
  second.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], CVisaFormat::GetSingletonVisaFormatter());
}

TEST(SlotOrder, CallObjectsOwnOperations) {
  using quorl_test::VtableSlot;
  const std::vector<std::pair<long, long>> slots = {
      {VtableSlot(&CVISACall::ShowProperties),              7 },
      {VtableSlot(&CVISACall::Clone),                       9 },
      {VtableSlot(&CVISACall::FormatColumnText),            11},
      {VtableSlot(&CVISACall::FormatForOutput),             14},
      {VtableSlot(&CVISACall::GetNumberOfLinesToExport),    15},
      {VtableSlot(&CVISACall::FormatCallDescriptionInput),  33},
      {VtableSlot(&CVISACall::FormatCallDescriptionOutput), 34},
      {VtableSlot(&CVISACall::SetPageInputParamData),       39},
      {VtableSlot(&CVISACall::SetPageInputButtonData),      40},
      {VtableSlot(&CVISACall::SetPageOutputParamData),      41},
      {VtableSlot(&CVISACall::SetPageOutputRetvalData),     42},
      {VtableSlot(&CVISACall::SetPageBufferParamData),      43},
      {VtableSlot(&CVISACall::SetPageBufferBufferData),     44},
      {VtableSlot(&CVISACall::OpenAttributeHelp),           45},
      {VtableSlot(&CVISACall::OpenEventHelp),               46},
      {VtableSlot(&TestCall::GetIncDecLevel),               47},
      {VtableSlot(&TestCall::GetFormatterObject),           48},
      {VtableSlot(&TestCall::IgnoreParameter),              51},
  };
  for (size_t row = 0; row < slots.size(); ++row)
    EXPECT_EQ(slots[row].first, slots[row].second) << "row " << row;
}

}  // namespace
