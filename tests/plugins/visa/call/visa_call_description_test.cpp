// The call's description lines (input and output), its buffer records and
// its status column.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/visa/call/visa_call.h"
#include "tests/plugins/visa/call/visa_call_test_peer.h"
#include "tests/support/record_builder.h"
#include "tests/support/type_codes.h"

namespace {

using nQuorlLog210::CVISACall;
using nQuorlLog210::CVISACallTestPeer;
using nQuorlLog210::IQuorlCall;
using nQuorlLog210::IQuorlLoggerImpl;
using quorl_test::Arg;
using quorl_test::BytesOf;
using quorl_test::LittleEndian;
using tBuffers = CVISACallTestPeer::tBuffers;

using namespace quorl_test::type_codes;

constexpr int kInput = CVISACall::kInputRecord;
constexpr int kOutput = CVISACall::kOutputRecord;

// Arguments are given as raw bytes, lowest first, as a record holds them. U32(0x0012FF00) is 00 FF
// 12 00, and the same helper serves for numbers, handles and 4-byte addresses.
std::vector<uint8_t> U32(uint32_t value) {
  return LittleEndian(value, 4);
}
std::vector<uint8_t> U16(uint16_t value) {
  return LittleEndian(value, 2);
}
std::vector<uint8_t> Text(const std::string& text) {
  return BytesOf(text);
}

const Arg kVi = {"vi", kSession, U32(1)};
// An address as the program passed it. It forms a pair with the value directly after it if that
// one is named "*buf"; standing alone, it is shown as 0x0012FF00.
const Arg kBufAddress = {"buf", kPUInt8, U32(0x0012FF00)};
const Arg kRetCountAddress = {"retCount", kPUInt32, U32(0x0012FF10)};

// returnIndex is the position in values of the function's return value; -1 says that the record
// has none.
IQuorlLoggerImpl Record(const char* function, const std::vector<Arg>& values,
                        int returnIndex = -1) {
  return quorl_test::BuildRecord({.functionName = function, .returnIndex = returnIndex}, values);
}

// Hands over the record first and builds the line second, since the line is made from the record.
// A failed ASSERT_TRUE leaves just this helper, so the test goes on to its own checks.
void GiveInput(CVISACall& call, IQuorlLoggerImpl record) {
  bool accepted = false;
  call.ProcessLoggerInput(&record, accepted);
  ASSERT_TRUE(accepted);
  call.FormatCallDescriptionInput();
}

// Must follow GiveInput on the same call: the output line is the input record's arguments with the
// returned values put in.
void GiveOutput(CVISACall& call, IQuorlLoggerImpl record) {
  call.ProcessLoggerMatchingOutput(&record);
  ASSERT_NE(call.GetOutputLogger(), nullptr);
  call.FormatCallDescriptionOutput();
}

// One input record and what must come of it. Each entry of buffers holds the value's name, the
// record it lies in and its index there; remembered is the last non-zero attribute or event type,
// or 0 if there was none.
struct InputCase {
  const char* what;
  const char* function;
  std::vector<Arg> values;
  std::string line;
  tBuffers buffers;
  unsigned long remembered;
};

// A name followed directly by the same name with one leading asterisk is a pair and takes one
// place in the line. In the first viWrite case, buf at index 1 and *buf at index 2 give
// {0x41,0x42,...}: two bytes, then dots for the third. The buffer is noted at index 2, where its
// data lies. Without a pair, the four bytes "ABCD" are read as an address, 0x44434241. A value
// that gives no text still keeps its place between the commas.
TEST(VisaCallInputLine, ShowsEachArgumentAndNotesTheBuffers) {
  // clang-format off
  const InputCase cases[] = {
      {"no arguments", "viClose", {}, "viClose ()", {}, 0},
      {"plain scalars", "viSetBuf",
       {kVi, {"mask", kUInt16, U16(3)}, {"size", kUInt32, U32(4096)},
        {"offset", kInt32, U32(0xFFFFFFFF)}, {"flag", kBoolean, U16(1)}},
       "viSetBuf (0x00000001, 3, 4096, -1, VI_TRUE)", {}, 0},
      {"a byte buffer shows its data once", "viWrite",
       {kVi, kBufAddress, {"*buf", kPUInt8, Text("AB\x01")}, {"count", kUInt32, U32(3)}},
       "viWrite (0x00000001, {0x41,0x42,...}, 3)", {{"*buf", kInput, 2}}, 0},
      {"a character buffer in quotes", "viWrite",
       {kVi, {"buf", kPChar, U32(0x0012FF00)}, {"*buf", kPChar, Text("Hi\r\n")},
        {"count", kUInt32, U32(4)}},
       "viWrite (0x00000001, \"Hi..\", 4)", {{"*buf", kInput, 2}}, 0},
      {"a count behind its address shows the count", "viWrite",
       {kVi, kRetCountAddress, {"*retCount", kUInt32, U32(4)}, {"count", kUInt32, U32(7)}},
       "viWrite (0x00000001, 4, 7)", {}, 0},
      {"two leading asterisks do not pair", "f",
       {kBufAddress, {"**buf", kPUInt8, Text("ABCD")}},
       "f (0x0012FF00, 0x44434241)", {}, 0},
      {"the starred name first does not pair", "f",
       {{"*buf", kPUInt8, U32(0x0012FF00)}, {"buf", kPUInt8, Text("ABCD")}},
       "f (0x0012FF00, 0x44434241)", {}, 0},
      {"names compare case-sensitively", "f",
       {{"Buf", kPUInt8, U32(0x0012FF00)}, {"*buf", kPUInt8, Text("ABCD")}},
       "f (0x0012FF00, 0x44434241)", {}, 0},
      {"a buffer pair ending the record is shown once", "viRead",
       {kVi, kBufAddress, {"*buf", kPUInt8, Text("AB")}},
       "viRead (0x00000001, {0x41,0x42})", {{"*buf", kInput, 2}}, 0},
      {"a count pair ending the record is shown once", "f",
       {kRetCountAddress, {"*retCount", kUInt32, U32(4)}},
       "f (4)", {}, 0},
      {"a record of one pair", "f",
       {kBufAddress, {"*buf", kPUInt8, Text("AB")}},
       "f ({0x41,0x42})", {{"*buf", kInput, 1}}, 0},
      {"an unformatted value keeps its separator", "f",
       {{"a", kUInt32, U32(1)}, {"b", kUnformatted, U32(5)}, {"c", kUInt32, U32(2)}},
       "f (1, , 2)", {}, 0},
      {"a 2-byte pointer shows nothing", "f",
       {{"a", kUInt32, U32(1)}, {"p", kPUInt32, U16(7)}},
       "f (1, )", {}, 0},
      {"nothing shown at the start", "f",
       {{"p", kPUInt32, U16(7)}, {"a", kUInt32, U32(1)}},
       "f (, 1)", {}, 0},
      {"a buffer pair without an array form is still noted", "f",
       {{"flag", kPBoolean, U32(0x0012FF00)}, {"*flag", kPBoolean, U16(1)}, {"a", kUInt32, U32(1)}},
       "f (, 1)", {{"*flag", kInput, 1}}, 0},
      {"values without names never pair", "f",
       {{nullptr, kPUInt8, U32(0x0012FF00)}, {nullptr, kPUInt8, Text("ABCD")}},
       "f (0x0012FF00, 0x44434241)", {}, 0},
      {"a value without a name after a named one", "f",
       {kBufAddress, {nullptr, kPUInt8, Text("ABCD")}},
       "f (0x0012FF00, 0x44434241)", {}, 0},
      {"an attribute is remembered", "viSetAttribute",
       {kVi, {"attribute", kAttribute, U32(0x3FFF001A)}, {"attrState", kUInt32, U32(2000)}},
       "viSetAttribute (0x00000001, TMO_VALUE, 2000)", {}, 0x3FFF001A},
      {"an event type is remembered", "viEnableEvent",
       {kVi, {"eventType", kEventType, U32(0x3FFF200B)}, {"mechanism", kUInt16, U16(1)},
        {"context", kUInt32, U32(0)}},
       "viEnableEvent (0x00000001, SERVICE_REQ, 1, 0)", {}, 0x3FFF200B},
      {"the last attribute wins", "f",
       {{"a", kAttribute, U32(0x3FFF001A)}, {"b", kAttribute, U32(0x3FFF0018)}},
       "f (TMO_VALUE, TERMCHAR)", {}, 0x3FFF0018},
      {"a zero attribute is not remembered", "f",
       {{"a", kAttribute, U32(0x3FFF001A)}, {"b", kAttribute, U32(0)}},
       "f (TMO_VALUE, 0)", {}, 0x3FFF001A},
      {"an attribute behind its address is remembered", "f",
       {{"attr", kPAttribute, U32(0x0012FF00)}, {"*attr", kAttribute, U32(0x3FFF001A)}, {"a", kUInt32, U32(1)}},
       "f (TMO_VALUE, 1)", {}, 0x3FFF001A},
  };
  // clang-format on
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new call for each case, so that buffers and identifiers noted for an earlier one cannot
    // show up here.
    CVISACall call;
    GiveInput(call, Record(c.function, c.values));
    EXPECT_EQ(call.GetDescription(), c.line);
    // Compares the whole list, order included; an empty expected list means that nothing may be
    // noted, as for a count behind its address.
    EXPECT_EQ(CVISACallTestPeer::Buffers(call), c.buffers);
    EXPECT_EQ(CVISACallTestPeer::Remembered(call), c.remembered);
  }
}

// input is what the program passed; output holds just what came back, which is often less. The
// line is checked after both steps, because the second replaces the first.
struct OutputCase {
  const char* what;
  const char* function;
  std::vector<Arg> input;
  std::vector<Arg> output;
  std::string inputLine;
  std::string outputLine;
  tBuffers buffers;  // after both lines
};

// No argument of the input records is called status, so this value does not appear in a line.
const Arg kSuccess = {"status", kStatus, U32(0)};

// The input record is walked once while a position in the output record moves on with each match.
// With *b = 20 before *a = 10 returned, a does not match *b and keeps its 1, b matches and becomes
// 20, and *a is then not reached again: "f (1, 20)". A returned value matches under the starred
// name or the argument's own, and an argument without a match keeps its input text. Returned
// buffers are noted with their index in the output record.
TEST(VisaCallOutputLine, ReturnedValuesReplaceThePassedOnes) {
  // clang-format off
  const OutputCase cases[] = {
      {"read: the returned data and count take the places of their pairs", "viRead",
       {kVi, kBufAddress, {"*buf", kPUInt8, U32(0)}, {"count", kUInt32, U32(256)},
        kRetCountAddress, {"*retCount", kUInt32, U32(0)}},
       {{"*buf", kPUInt8, Text("ABCDEF")}, {"*retCount", kUInt32, U32(4)}, kSuccess},
       "viRead (0x00000001, {0x00,0x00,...}, 256, 0)",
       "viRead (0x00000001, {0x41,0x42,...}, 256, 4)",
       {{"*buf", kInput, 2}, {"*buf", kOutput, 0}}},
      {"read: data returned for an address passed alone", "viRead",
       {kVi, kBufAddress, {"count", kUInt32, U32(256)}, kRetCountAddress},
       {{"*buf", kPUInt8, Text("ABCDEF")}, {"*retCount", kUInt32, U32(4)}, kSuccess},
       "viRead (0x00000001, 0x0012FF00, 256, 0x0012FF10)",
       "viRead (0x00000001, {0x41,0x42,...}, 256, 4)",
       {{"*buf", kOutput, 0}}},
      {"write: the data passed stays, without a new record", "viWrite",
       {kVi, kBufAddress, {"*buf", kPUInt8, Text("AB\x01")}, {"count", kUInt32, U32(3)},
        kRetCountAddress, {"*retCount", kUInt32, U32(0)}},
       {{"*retCount", kUInt32, U32(3)}, kSuccess},
       "viWrite (0x00000001, {0x41,0x42,...}, 3, 0)",
       "viWrite (0x00000001, {0x41,0x42,...}, 3, 3)",
       {{"*buf", kInput, 2}}},
      {"nothing returned but the status", "viWrite",
       {kVi, kBufAddress, {"*buf", kPUInt8, Text("AB\x01")}, {"count", kUInt32, U32(3)}},
       {kSuccess},
       "viWrite (0x00000001, {0x41,0x42,...}, 3)",
       "viWrite (0x00000001, {0x41,0x42,...}, 3)",
       {{"*buf", kInput, 2}}},
      {"a returned buffer later in the output record", "f",
       {kRetCountAddress, {"*retCount", kUInt32, U32(0)}, kBufAddress, {"*buf", kPUInt8, U16(0)}},
       {{"*retCount", kUInt32, U32(4)}, {"*buf", kPUInt8, Text("XY")}},
       "f (0, {0x00,0x00})",
       "f (4, {0x58,0x59})",
       {{"*buf", kInput, 3}, {"*buf", kOutput, 1}}},
      {"values are taken in the output record's order", "f",
       {{"a", kPUInt32, U32(0x0012FF00)}, {"*a", kUInt32, U32(1)},
        {"b", kPUInt32, U32(0x0012FF04)}, {"*b", kUInt32, U32(2)}},
       {{"*b", kUInt32, U32(20)}, {"*a", kUInt32, U32(10)}},
       "f (1, 2)",
       "f (1, 20)",
       {}},
      {"a returned value under the argument's own name", "f",
       {{"data", kPUInt8, U32(0x0012FF00)}, {"n", kUInt32, U32(3)}},
       {{"data", kPUInt8, Text("XYZ")}},
       "f (0x0012FF00, 3)",
       "f ({0x58,0x59,...}, 3)",
       {{"data", kOutput, 0}}},
      {"a returned handle behind its address", "viOpenDefaultRM",
       {{"sesn", kPUInt32, U32(0x0012FF00)}},
       {{"*sesn", kSession, U32(0x11)}, kSuccess},
       "viOpenDefaultRM (0x0012FF00)",
       "viOpenDefaultRM (0x00000011)",
       {}},
      {"a returned attribute state", "viGetAttribute",
       {kVi, {"attribute", kAttribute, U32(0x3FFF001A)}, {"attrState", kPUInt32, U32(0x0012FF00)},
        {"*attrState", kUInt32, U32(0)}},
       {{"*attrState", kUInt32, U32(2000)}, kSuccess},
       "viGetAttribute (0x00000001, TMO_VALUE, 0)",
       "viGetAttribute (0x00000001, TMO_VALUE, 2000)",
       {}},
      {"an unformatted value keeps its separator", "f",
       {{"a", kUInt32, U32(1)}, {"b", kUnformatted, U32(5)}, {"c", kPUInt32, U32(0x0012FF00)}},
       {{"*c", kUInt32, U32(9)}},
       "f (1, , 0x0012FF00)",
       "f (1, , 9)",
       {}},
  };
  // clang-format on
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    CVISACall call;
    GiveInput(call, Record(c.function, c.input));
    // Checked before the output is given, which overwrites the description.
    EXPECT_EQ(call.GetDescription(), c.inputLine);
    GiveOutput(call, Record(c.function, c.output));
    EXPECT_EQ(call.GetDescription(), c.outputLine);
    // The buffers of the input line stay in the list, ahead of those that the output line adds.
    EXPECT_EQ(CVISACallTestPeer::Buffers(call), c.buffers);
  }
}

// An attribute returned behind its address is shown, not remembered.
TEST(VisaCallOutputLine, LeavesTheRememberedIdentifierAlone) {
  // clang-format off
  const std::vector<Arg> input = {
      kVi, {"attribute", kAttribute, U32(0x3FFF001A)}, {"attrState", kPAttribute, U32(0x0012FF00)}};
  // The name matches attrState of the input, so TERMCHAR will take the place of the address.
  const std::vector<Arg> output = {{"*attrState", kAttribute, U32(0x3FFF0018)}};
  // clang-format on
  CVISACall call;
  GiveInput(call, Record("viGetAttribute", input));
  EXPECT_EQ(call.GetDescription(), "viGetAttribute (0x00000001, TMO_VALUE, 0x0012FF00)");
  GiveOutput(call, Record("viGetAttribute", output));
  EXPECT_EQ(call.GetDescription(), "viGetAttribute (0x00000001, TMO_VALUE, TERMCHAR)");
  // Still the identifier from the input record, TMO_VALUE, though the line now shows 0x3FFF0018 as
  // well. An output value that overwrote it would lose the attribute that was asked for.
  EXPECT_EQ(CVISACallTestPeer::Remembered(call), 0x3FFF001Au);
}

// The output line reads the input record that the call holds when the line
// is built, whatever the call read of another record for its input line.
TEST(VisaCallOutputLine, ReadsTheInputRecordTheCallHoldsThen) {
  const std::vector<Arg> read = {
      kVi, kBufAddress, {"count", kUInt32, U32(256)}
  };
  // Differs from the first record in name, handle and number of arguments, so that anything kept
  // from the viRead line would show in the result.
  const std::vector<Arg> write = {
      {"vi",    kSession, U32(2)},
      {"count", kUInt32,  U32(7)}
  };
  // Both ways leave the call with a record other than the one its first line was built from.
  struct Case {
    const char* what;
    bool assign;  // else the record is replaced without a new input line
  };
  const Case cases[] = {
      {"a new input record given without its line", false},
      {"a call assigned another one",               true },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVISACall call;
    GiveInput(call, Record("viRead", read));
    EXPECT_EQ(call.GetDescription(), "viRead (0x00000001, 0x0012FF00, 256)");
    CVISACall other;
    if (c.assign) {
      GiveInput(other, Record("viWrite", write));
      // Assignment has to bring the input record along with the text, since the output line is
      // built from the record.
      call = other;
    } else {
      IQuorlLoggerImpl replaced = Record("viWrite", write);
      bool accepted = false;
      // FormatCallDescriptionInput is left out on purpose: the description is still the viRead
      // line when the output arrives.
      call.ProcessLoggerInput(&replaced, accepted);
    }
    GiveOutput(call, Record("viWrite", {kSuccess}, 0));
    // The handle 2 and the count 7 come from the second record. Neither is in the output record,
    // which holds the status alone.
    EXPECT_EQ(call.GetDescription(), "viWrite (0x00000002, 7)");
  }
}

// Pairs and buffers are found alike wherever they stand in a long record.
TEST(VisaCallDescription, PairsFarInARecordAreFoundAlike) {
  // The counts move the pairs across the sixteenth position. With 14 leading values the buffer
  // pair lies at 14 and 15; with 15 it lies at 15 and 16; with 16 it starts at 16.
  for (int leading : {0, 14, 15, 16, 17, 20}) {
    SCOPED_TRACE(leading);
    std::vector<Arg> input;
    std::string shown;
    for (int i = 0; i < leading; ++i) {
      // Neighbours have different names and no asterisk, so that the leading values do not form
      // pairs and each adds one number to the line.
      input.push_back({i % 2 ? "a" : "b", kUInt32, U32(static_cast<uint32_t>(i))});
      shown += std::to_string(i) + ", ";
    }
    // Index of the captured data: the address comes first, at index leading, and the data directly
    // after it. With 17 leading values it is 18.
    const int pointed = leading + 1;
    input.push_back(kBufAddress);
    input.push_back({"*buf", kPUInt8, Text("AB")});
    input.push_back(kRetCountAddress);
    input.push_back({"*retCount", kUInt32, U32(0)});
    // In the order of the input record: values are matched in turn.
    const std::vector<Arg> output = {
        {"*buf",      kPUInt8, Text("XY")},
        {"*retCount", kUInt32, U32(2)    }
    };

    CVISACall call;
    GiveInput(call, Record("f", input));
    EXPECT_EQ(call.GetDescription(), "f (" + shown + "{0x41,0x42}, 0)");
    GiveOutput(call, Record("f", output));
    EXPECT_EQ(call.GetDescription(), "f (" + shown + "{0x58,0x59}, 2)");
    const tBuffers expected = {
        {"*buf", kInput,  pointed},
        {"*buf", kOutput, 0      }
    };
    // The index in the input record moves with the leading values, while the returned data is at 0
    // in its own record each time.
    EXPECT_EQ(CVISACallTestPeer::Buffers(call), expected);
  }
}

// Each build notes the buffers it shows again.
TEST(VisaCallDescription, BuildingALineAgainNotesItsBuffersAgain) {
  // clang-format off
  const std::vector<Arg> input = {
      kVi, kBufAddress, {"*buf", kPUInt8, U16(0)}, {"count", kUInt32, U32(2)}};
  const std::vector<Arg> output = {{"*buf", kPUInt8, Text("OK")}, kSuccess};
  // Two entries per record, as each line is built twice below. Building a line adds to the list
  // and does not clear it.
  const tBuffers expected = {
      {"*buf", kInput, 2}, {"*buf", kInput, 2}, {"*buf", kOutput, 0}, {"*buf", kOutput, 0}};
  // clang-format on
  CVISACall call;
  GiveInput(call, Record("viRead", input));
  // The second build; GiveInput has done the first. The text must come out the same, not appended
  // to itself.
  call.FormatCallDescriptionInput();
  EXPECT_EQ(call.GetDescription(), "viRead (0x00000001, {0x00,0x00}, 2)");
  GiveOutput(call, Record("viRead", output, 1));
  call.FormatCallDescriptionOutput();
  EXPECT_EQ(call.GetDescription(), "viRead (0x00000001, {0x4F,0x4B}, 2)");
  EXPECT_EQ(CVISACallTestPeer::Buffers(call), expected);
}

// Lines longer than the room that one argument is given, than a line buffer
// sized for ten arguments (20 values), and than the line object, once or more
// than once (100 values and more), are built whole; the next line starts
// afresh.
TEST(VisaCallDescription, LinesOfEveryLengthAreBuiltWhole) {
  // Thirty characters are shown whole, so the expected line can be put together without cutting.
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  // A line of n strings has 34n + 9 characters: 689 for 20 and 10209 for 300. The last 20 repeats
  // a short line after the longest one, to show that nothing of that is left over.
  for (int count : {20, 100, 121, 130, 300, 20}) {
    SCOPED_TRACE(count);
    std::vector<Arg> values;
    std::string expected = "viPrintf (";
    for (int i = 0; i < count; ++i) {
      // Names alternate and have no asterisk, so that neighbours do not pair and each string has
      // its own place.
      values.push_back({i % 2 ? "more" : "text", kString, Text(thirty)});
      expected += (i > 0 ? ", \"" : "\"") + thirty + "\"";
    }
    expected += ")";
    if (count == 20) {
      // Checks the test's own arithmetic: 10 for "viPrintf (", 20 times 32 for the quoted strings,
      // 19 times 2 for the separators and 1 for the bracket make 689.
      ASSERT_EQ(expected.size(), 689u);
    }

    CVISACall call;
    GiveInput(call, Record("viPrintf", values));
    EXPECT_EQ(call.GetDescription(), expected);
    // The status matches no argument, so the output line must equal the input line. It is built
    // separately, which runs the long line through the second path too.
    GiveOutput(call, Record("viPrintf", {kSuccess}, 0));
    EXPECT_EQ(call.GetDescription(), expected);

    // Another call and a very short line directly after the long one: room shared between lines
    // must not carry text over.
    CVISACall next;
    GiveInput(next, Record("viClear", {kVi}));
    EXPECT_EQ(next.GetDescription(), "viClear (0x00000001)");
  }
}

// Forty characters are more than an argument shows, unlike the thirty of the test above. The cut
// is made for each argument, so twelve of them give twelve shortened strings and the line itself
// stays complete.
TEST(VisaCallDescription, LongStringsAreCutInTheLine) {
  std::vector<Arg> values;
  std::string expected = "f (";
  for (int i = 0; i < 12; ++i) {
    values.push_back({i % 2 ? "more" : "text", kString, Text(std::string(40, 'x'))});
    expected += std::string(i > 0 ? ", " : "") + "\"xxxxxxxxxxxxxxxxxxxxxxxxxxx...\"";
  }
  expected += ")";
  CVISACall call;
  GiveInput(call, Record("f", values));
  EXPECT_EQ(call.GetDescription(), expected);
}

// compact is the text of the status column, full the one with the name or the hexadecimal form
// added.
struct StatusCase {
  const char* what;
  bool returned;  // the call has an output record
  std::vector<Arg> output;
  int returnIndex;
  std::string compact;
  std::string full;
};

// returnIndex picks the value: in the case with two returned values, index 1 gives the status and
// not the count 4. A status code outside the table has no name to add, so both forms are the same.
// A plain number gets its hexadecimal form in the full text: 256 becomes "256 (0x100)".
TEST(VisaCallStatus, ShowsTheReturnValue) {
  // clang-format off
  const StatusCase cases[] = {
      {"not returned", false, {}, -1, "", ""},
      {"no return value", true, {{"*retCount", kUInt32, U32(4)}}, -1, "", ""},
      {"success", true, {kSuccess}, 0, "0", "0 (VI_SUCCESS)"},
      {"timeout", true, {{"status", kStatus, U32(0xBFFF0015)}}, 0,
       "0xBFFF0015", "0xBFFF0015 (VI_ERROR_TMO)"},
      {"a success code after a returned value", true,
       {{"*retCount", kUInt32, U32(4)}, {"status", kStatus, U32(0x3FFF0006)}}, 1,
       "0x3FFF0006", "0x3FFF0006 (VI_SUCCESS_MAX_CNT)"},
      {"a status not in the table", true, {{"status", kStatus, U32(0xBFFF7777)}}, 0,
       "0xBFFF7777", "0xBFFF7777"},
      {"a return value that is no status", true, {{"result", kUInt32, U32(256)}}, 0,
       "256", "256 (0x100)"},
  };
  // clang-format on
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    CVISACall call;
    GiveInput(call, Record("viRead", {kVi}));
    // Without this step the call has no output record, and the status must be empty and not 0,
    // which would read as success.
    if (c.returned) GiveOutput(call, Record("viRead", c.output, c.returnIndex));
    EXPECT_EQ(CVISACallTestPeer::Status(call, true), c.compact);
    EXPECT_EQ(CVISACallTestPeer::Status(call, false), c.full);
    // The column that the host asks for must be the compact form, not the full one.
    EXPECT_EQ(call.FormatColumnText(IQuorlCall::eColumnStatus), c.compact);
  }
}

// The status text has a room of its own; a return value longer than that
// must stay within it.
TEST(VisaCallStatus, ALongReturnValueStaysWithinItsRoom) {
  const std::vector<Arg> output = {
      {"result", kString, Text(std::string(100, 'x'))}
  };
  CVISACall call;
  GiveInput(call, Record("f", {kVi}));
  GiveOutput(call, Record("f", output, 0));
  EXPECT_EQ(CVISACallTestPeer::Status(call, true), "\"xxxxxxxxxxxxxxxxxxxxxxxxxxx...\"");
  const std::string full = CVISACallTestPeer::Status(call, false);
  // The string is cut before it is put in the status text, so the full form stays below 80
  // characters although 100 were returned. Only its start is compared, as the end depends on what
  // the full form adds.
  EXPECT_LT(full.size(), 80u);
  EXPECT_EQ(full.substr(0, 2), "\"x");
}

TEST(VisaCallColumns, TheHostFillsTheOtherColumns) {
  const std::vector<Arg> output = {
      {"status", kStatus, U32(0xBFFF0015)}
  };
  CVISACall call;
  call.SetNumber(7);
  IQuorlLoggerImpl input = Record("viClose", {kVi});
  // Set before GiveInput, which takes the record by value. The thread column is read from the
  // input record; the output record is given no thread here.
  input.SetThreadId(42);
  GiveInput(call, input);
  GiveOutput(call, Record("viClose", output, 0));
  // The number comes from SetNumber and is shown bare in the column; the description does not
  // contain it.
  EXPECT_EQ(call.FormatColumnText(IQuorlCall::eColumnNumber), "7");
  EXPECT_EQ(call.FormatColumnText(IQuorlCall::eColumnDescription), "viClose (0x00000001)");
  EXPECT_EQ(call.FormatColumnText(IQuorlCall::eColumnStatus), "0xBFFF0015");
  EXPECT_EQ(call.FormatColumnText(IQuorlCall::eColumnThread), "42");
}

}  // namespace
