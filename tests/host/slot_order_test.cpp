// Plug-ins built against the host's interfaces call through fixed slots.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/quorl_call.h"
#include "host/quorl_logger.h"
#include "tests/vtable_slot.h"

namespace {

using nQuorlLog210::IQuorlCall;
using nQuorlLog210::IQuorlLogger;
using quorl_test::VtableSlot;

// Fixes where the record queries sit in the virtual table of IQuorlLogger. Adding, removing or
// moving a virtual method ahead of a listed one shifts that one's number and fails here, even
// though the host and its own tests would still compile and agree with each other.
TEST(SlotOrder, RecordQueries) {
  // Each pair holds the slot found and the slot expected. Some numbers are left out, such as 39,
  // 43 and 51 to 54. Swapping two methods inside such a gap goes unnoticed, but one method more or
  // less between GetApiType at 50 and GetFunctionId at 55 moves the latter and fails.
  const std::vector<std::pair<long, long>> slots = {
      {VtableSlot(&IQuorlLogger::GetArgType),             31},
      {VtableSlot(&IQuorlLogger::GetArgName),             32},
      {VtableSlot(&IQuorlLogger::GetArgSize),             33},
      {VtableSlot(&IQuorlLogger::IsArgAbbreviated),       34},
      {VtableSlot(&IQuorlLogger::GetArgFullSize),         35},
      {VtableSlot(&IQuorlLogger::GetArgString),           36},
      {VtableSlot(&IQuorlLogger::GetArgReal64),           37},
      {VtableSlot(&IQuorlLogger::GetArgReal32),           38},
      {VtableSlot(&IQuorlLogger::GetArgUInt32),           40},
      {VtableSlot(&IQuorlLogger::GetArgUInt16),           41},
      {VtableSlot(&IQuorlLogger::GetArgUInt8),            42},
      {VtableSlot(&IQuorlLogger::GetArgInt32),            44},
      {VtableSlot(&IQuorlLogger::GetArgInt16),            45},
      {VtableSlot(&IQuorlLogger::GetArgInt8),             46},
      {VtableSlot(&IQuorlLogger::GetReturnValueIndex),    47},
      {VtableSlot(&IQuorlLogger::IsExportMarkSuppressed), 48},
      {VtableSlot(&IQuorlLogger::GetApiType),             50},
      {VtableSlot(&IQuorlLogger::GetFunctionId),          55},
      {VtableSlot(&IQuorlLogger::GetFunctionName),        56},
      {VtableSlot(&IQuorlLogger::GetArgCount),            57},
      {VtableSlot(&IQuorlLogger::GetArgData),             61},
  };
  // The check does not stop at the first difference, so a shift appears as a run of failing rows.
  // The lowest row in that run tells where it starts; row 8, for example, is GetArgUInt32.
  for (size_t row = 0; row < slots.size(); ++row)
    EXPECT_EQ(slots[row].first, slots[row].second) << "row " << row;
}

// Fixes the call interface in the same way. The list has no gaps from slot 1 to slot 38, so a swap
// of any two methods in it is caught as well as an insertion. A new virtual method can go after
// the last one without moving these.
TEST(SlotOrder, CallOperations) {
  // Each method is named without its parameter types, which works only while the name has a single
  // declaration. An overload added to the interface would make that entry ambiguous and stop the
  // build here.
  const std::vector<std::pair<long, long>> slots = {
      {VtableSlot(&IQuorlCall::operator==),                      1 },
      {VtableSlot(&IQuorlCall::operator!=),                      2 },
      {VtableSlot(&IQuorlCall::ProcessLoggerInput),              3 },
      {VtableSlot(&IQuorlCall::ProcessLoggerMatchingOutput),     4 },
      {VtableSlot(&IQuorlCall::ProcessLoggerNonMatchingOutput),  5 },
      {VtableSlot(&IQuorlCall::ProcessLoggerDebug),              6 },
      {VtableSlot(&IQuorlCall::ShowProperties),                  7 },
      {VtableSlot(&IQuorlCall::OpenFunctionHelp),                8 },
      {VtableSlot(&IQuorlCall::Clone),                           9 },
      {VtableSlot(&IQuorlCall::IsViewable),                      10},
      {VtableSlot(&IQuorlCall::FormatColumnText),                11},
      {VtableSlot(&IQuorlCall::GetGeneralPageInfo),              12},
      {VtableSlot(&IQuorlCall::GetGeneralPageData),              13},
      {VtableSlot(&IQuorlCall::FormatForOutput),                 14},
      {VtableSlot(&IQuorlCall::GetNumberOfLinesToExport),        15},
      {VtableSlot(&IQuorlCall::ErrorReturned),                   16},
      {VtableSlot(&IQuorlCall::GetTextDisplayColor),             17},
      {VtableSlot(&IQuorlCall::GetDuration),                     18},
      {VtableSlot(&IQuorlCall::IsErrorActionNeeded),             19},
      {VtableSlot(&IQuorlCall::InitProcThreadInfo),              20},
      {VtableSlot(&IQuorlCall::GetProcThreadInfo),               21},
      {VtableSlot(&IQuorlCall::AddWrapper),                      22},
      {VtableSlot(&IQuorlCall::RemoveWrapper),                   23},
      {VtableSlot(&IQuorlCall::SetNumber),                       24},
      {VtableSlot(&IQuorlCall::GetNumber),                       25},
      {VtableSlot(&IQuorlCall::SetIndent),                       26},
      {VtableSlot(&IQuorlCall::GetIndent),                       27},
      {VtableSlot(&IQuorlCall::GetUniqueWindowID),               28},
      {VtableSlot(&IQuorlCall::SetUniqueWindowID),               29},
      {VtableSlot(&IQuorlCall::GetInputLogger),                  30},
      {VtableSlot(&IQuorlCall::GetOutputLogger),                 31},
      {VtableSlot(&IQuorlCall::GetCallName),                     32},
      {VtableSlot(&IQuorlCall::FormatCallDescriptionInput),      33},
      {VtableSlot(&IQuorlCall::FormatCallDescriptionOutput),     34},
      {VtableSlot(&IQuorlCall::FormatCallDescriptionDebug),      35},
      {VtableSlot(&IQuorlCall::GetDescription),                  36},
      {VtableSlot(&IQuorlCall::ContainsUserSpecifiedError),      37},
      {VtableSlot(&IQuorlCall::GetNormalMaxViewableIndentLevel), 38},
  };
  // Row numbers count from 0 while the slots begin at 1, so a failure in row 7 concerns slot 8,
  // OpenFunctionHelp.
  for (size_t row = 0; row < slots.size(); ++row)
    EXPECT_EQ(slots[row].first, slots[row].second) << "row " << row;
}

}  // namespace
