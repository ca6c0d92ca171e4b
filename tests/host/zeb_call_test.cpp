/*
 * Drives a call object as the host does: an input record when the function is entered, an output
 * record when it returns, then requests for columns, export lines and duration. Small helpers
 * build the records with just the fields the tests look at. The call has to keep its own copies,
 * because the records passed in are local and soon gone. The last test covers the nesting depth
 * that a thread hands to its calls.
 */
#include "host/zeb_call.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/proc_thread_info.h"

namespace {

using nQuorlLog210::CProcThreadInfo;
using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;
using nQuorlLog210::IQuorlLoggerImpl;

IQuorlLoggerImpl Input(const char* function, unsigned thread = 1) {
  IQuorlLoggerImpl record;
  record.SetFunctionName(function);
  record.SetThreadId(thread);
  record.AddArgUInt32("vi", 33, 1);
  return record;
}

// AddArgUInt32 returns the new argument's index, 0 in this fresh record, and that index marks the
// argument as the return value.
IQuorlLoggerImpl OutputReturning(uint32_t type, uint32_t value) {
  IQuorlLoggerImpl record;
  record.SetOutputRecord(true);
  record.SetReturnValueIndex(record.AddArgUInt32("status", type, value));
  return record;
}

// A call that has been entered and described as the host describes it.
std::unique_ptr<CZebCall> EnteredCall(unsigned number, const char* function) {
  auto call = std::make_unique<CZebCall>();
  call->SetNumber(number);
  // The record ends with this function while the call is returned, so the tests that use the
  // result also rely on the call's copy.
  IQuorlLoggerImpl input = Input(function, 7);
  bool accepted = false;
  call->ProcessLoggerInput(&input, accepted);
  EXPECT_TRUE(accepted);
  call->FormatCallDescriptionInput();
  return call;
}

TEST(ZebCallExport, OneLineForEveryUseWithTheFlagForUseTwo) {
  struct Case {
    uint32_t type;
    uint32_t status;
    IQuorlCall::eCallExportUse use;
    const char* line;
  };
  // The log form alone has a column in front of the number, holding "!" for an error and a space
  // otherwise. The mark needs both a failing value and type 23: the same 0xBFFF0015 under type 1
  // is a plain number and gets a space, as does 0x3FFF0006 under type 23.
  const Case cases[] = {
      {23, 0xBFFF0015, IQuorlCall::eExportToFile,      "12.  viRead" },
      {23, 0xBFFF0015, IQuorlCall::eExportToLog,       "!12.  viRead"},
      {23, 0x3FFF0006, IQuorlCall::eExportToLog,       " 12.  viRead"},
      {1,  0xBFFF0015, IQuorlCall::eExportToLog,       " 12.  viRead"}, // not a status
      {23, 0xBFFF0015, IQuorlCall::eExportToClipboard, "12.  viRead" },
  };
  for (const Case& c : cases) {
    auto call = EnteredCall(12, "viRead");
    IQuorlLoggerImpl output = OutputReturning(c.type, c.status);
    call->ProcessLoggerMatchingOutput(&output);
    ASSERT_EQ(call->GetNumberOfLinesToExport(c.use), 1);
    // The old text must be replaced, not added to.
    std::string line = "old";
    call->FormatForOutput(&line, 1, c.use);
    EXPECT_EQ(line, c.line);
  }
}

TEST(ZebCallExport, NoLinesGivenWritesNothing) {
  auto call = EnteredCall(1, "viClose");
  // A null pointer with a count of one and a valid pointer with a count of zero are both accepted,
  // and neither writes a line.
  call->FormatForOutput(nullptr, 1, IQuorlCall::eExportToFile);
  std::string line = "kept";
  call->FormatForOutput(&line, 0, IQuorlCall::eExportToFile);
  EXPECT_EQ(line, "kept");
}

TEST(ZebCallColumns, NumberDescriptionAndThreadButNoStatus) {
  auto call = EnteredCall(3, "viOpen");
  EXPECT_EQ(call->FormatColumnText(IQuorlCall::eColumnNumber), "3");
  EXPECT_EQ(call->FormatColumnText(IQuorlCall::eColumnDescription), "viOpen");
  // No output record was given, so there is no status to show and the column stays empty.
  EXPECT_EQ(call->FormatColumnText(IQuorlCall::eColumnStatus), "");
  EXPECT_EQ(call->FormatColumnText(IQuorlCall::eColumnThread), "7");
}

TEST(ZebCallRecords, InputTakesItsThreadsDepthAndCopiesKeepTheRecords) {
  CProcThreadInfo thread(1);
  thread.IncrementIndent(4);
  auto call = std::make_unique<CZebCall>();
  // The thread has to be known before the input arrives, because the call takes its depth of 4
  // from the thread while it processes that record.
  call->InitProcThreadInfo(&thread);
  EXPECT_EQ(call->GetInputLogger(), nullptr);
  {
    IQuorlLoggerImpl input = Input("viWrite");
    bool accepted = false;
    call->ProcessLoggerInput(&input, accepted);
  }  // the host's record is gone; the call keeps its copy
  EXPECT_EQ(call->GetIndent(), 4);
  ASSERT_NE(call->GetInputLogger(), nullptr);
  EXPECT_STREQ(call->GetCallName(), "viWrite");
  EXPECT_EQ(call->GetOutputLogger(), nullptr);

  std::unique_ptr<CZebCall> clone(call->Clone());
  // Destroying the original first shows that the clone has records of its own. The thread is
  // different: both calls point to the same object.
  call.reset();
  ASSERT_NE(clone->GetInputLogger(), nullptr);
  EXPECT_EQ(clone->GetInputLogger()->GetArgCount(), 1);
  EXPECT_EQ(clone->GetProcThreadInfo(), &thread);
}

TEST(ZebCallRecords, NullRecordsAreNotAccepted) {
  CZebCall call;
  // The flag starts as true, so the call must set it to false itself.
  bool accepted = true;
  call.ProcessLoggerInput(nullptr, accepted);
  EXPECT_FALSE(accepted);
  accepted = true;
  call.ProcessLoggerNonMatchingOutput(nullptr, accepted);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(call.GetInputLogger(), nullptr);
  EXPECT_EQ(call.GetOutputLogger(), nullptr);
}

TEST(ZebCallDuration, OutputTimeLessInputTimeWhenBothAreKnown) {
  auto call = std::make_unique<CZebCall>();
  IQuorlLoggerImpl input = Input("viRead");
  input.SetTimeStamp(1.25);
  bool accepted = false;
  call->ProcessLoggerInput(&input, accepted);
  // A duration of -1 means that one of the two times is not known.
  EXPECT_EQ(call->GetDuration(), -1);  // not returned
  IQuorlLoggerImpl output = OutputReturning(23, 0);
  call->ProcessLoggerMatchingOutput(&output);
  EXPECT_EQ(call->GetDuration(), -1);  // the output has no time
  // Passing the output again replaces the stored one, and now the difference can be taken: 2.0
  // less 1.25 is 0.75.
  output.SetTimeStamp(2.0);
  call->ProcessLoggerMatchingOutput(&output);
  EXPECT_DOUBLE_EQ(call->GetDuration(), 0.75);
}

TEST(ProcThreadInfo, DepthNeverFallsBelowZero) {
  CProcThreadInfo thread(2);
  thread.IncrementIndent(2);
  thread.IncrementIndent(1);
  EXPECT_EQ(thread.GetIndent(), 3);
  thread.DecrementIndent(2);
  EXPECT_EQ(thread.GetIndent(), 1);
  // From a depth of 1 this would give -1 and is held at 0. The next call does the same from 0.
  thread.DecrementIndent(2);
  EXPECT_EQ(thread.GetIndent(), 0);
  thread.DecrementIndent(2);
  EXPECT_EQ(thread.GetIndent(), 0);
  thread.IncrementIndent(-5);  // a negative level changes nothing
  EXPECT_EQ(thread.GetIndent(), 0);
}

}  // namespace
