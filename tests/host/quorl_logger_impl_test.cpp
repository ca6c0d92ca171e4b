/*
 * Checks the record that holds one logged call: its arguments as captured bytes, and the fields
 * that describe the call. Adding an argument yields an index, and later reads use that index to
 * get the bytes back at the width they ask for. The tests fix what happens for wrong indexes,
 * missing names and too few bytes, and that copies stay independent when either side is changed or
 * cleared.
 */
#include "host/quorl_logger_impl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using nQuorlLog210::IQuorlLoggerImpl;

// A record with one value of each interesting shape.
class LoggerImplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lowest byte comes first, so these two bytes read as 0xFFFE.
    const uint8_t two[] = {0xFE, 0xFF};
    twoBytes = record.AddArg("two", 5, two, sizeof two);
    noName = record.AddArgUInt32(nullptr, 1, 0x12345678);
    // A null pointer is accepted here because the size is zero. With a size of 4 the same pointer
    // is refused, as the test of the call fields shows.
    empty = record.AddArg("empty", 46, nullptr, 0);
    const uint8_t three[] = {1, 2, 3};
    threeBytes = record.AddArg("three", 10, three, sizeof three);
  }

  IQuorlLoggerImpl record;
  // The indexes start at -1, which is also what AddArg returns on refusal, so a failed addition in
  // SetUp would show up as failing reads.
  int twoBytes = -1, noName = -1, empty = -1, threeBytes = -1;
};

// Bytes that were not captured count as zero. Two bytes FE FF read as 32 bits give 0x0000FFFE,
// three bytes 1, 2, 3 read as 64 bits give 0x030201, and no bytes at all give 0.0.
TEST_F(LoggerImplTest, WiderReadsZeroExtendTheCapturedBytes) {
  uint32_t u32 = 0xDEADBEEF;
  ASSERT_TRUE(record.GetArgUInt32(twoBytes, u32));
  EXPECT_EQ(u32, 0xFFFEu);
  int32_t i32 = 0;
  ASSERT_TRUE(record.GetArgInt32(twoBytes, i32));
  EXPECT_EQ(i32, 0xFFFE);  // not sign-extended
  uint64_t u64 = 1;
  ASSERT_TRUE(record.GetArgUInt64(threeBytes, u64));
  EXPECT_EQ(u64, 0x030201u);
  double real = 1;
  ASSERT_TRUE(record.GetArgReal64(empty, real));
  EXPECT_EQ(real, 0.0);
}

// A narrower read drops the upper bytes without failing: 0x12345678 gives 0x5678, and the first
// byte of FE FF gives 0xFE, which is -2 as a signed byte.
TEST_F(LoggerImplTest, NarrowerReadsTakeTheLowBytes) {
  uint16_t u16 = 0;
  ASSERT_TRUE(record.GetArgUInt16(noName, u16));
  EXPECT_EQ(u16, 0x5678);
  int8_t i8 = 0;
  ASSERT_TRUE(record.GetArgInt8(twoBytes, i8));
  EXPECT_EQ(i8, -2);
}

TEST_F(LoggerImplTest, AnIndexOutsideTheRecordFillsNothing) {
  // The middle value is the count itself, one past the last valid index.
  for (int index : {-1, record.GetArgCount(), 1000}) {
    const char* name = nullptr;
    EXPECT_FALSE(record.GetArgName(index, name));
    EXPECT_EQ(name, nullptr);
    int size = 77;
    EXPECT_FALSE(record.GetArgSize(index, size));
    EXPECT_EQ(size, 77);
    uint32_t value = 77;
    EXPECT_FALSE(record.GetArgUInt32(index, value));
    EXPECT_EQ(value, 77u);
    const char* text = "untouched";
    EXPECT_FALSE(record.GetArgString(index, text, 0));
    EXPECT_STREQ(text, "untouched");
  }
}

TEST_F(LoggerImplTest, NamesAreNullWhenNoneWasRecorded) {
  const char* name = nullptr;
  // The index is valid, so the false result here means only that no name was recorded.
  EXPECT_FALSE(record.GetArgName(noName, name));
  EXPECT_EQ(name, nullptr);
  ASSERT_TRUE(record.GetArgName(twoBytes, name));
  EXPECT_STREQ(name, "two");
  EXPECT_EQ(record.FindArg("three"), threeBytes);
  EXPECT_EQ(record.FindArg("missing"), -1);
}

TEST_F(LoggerImplTest, AddressesAreGivenOnlyForBytesThatWereCaptured) {
  struct Case {
    int size;
    int elementSize;
    bool readable;
  };
  // The size counts bytes and not elements: 2 with an element width of 2 fits in the three
  // captured bytes, where two such elements would need four.
  const Case cases[] = {
      {3,  1, true },
      {2,  2, true },
      {4,  1, false}, // more than captured
      {-1, 1, false},
      {3,  0, false}, // no element width
  };
  for (const Case& c : cases) {
    // A pointer that is not null to begin with proves that the call writes null. The call succeeds
    // for a valid index, and the pointer alone tells whether the bytes can be read.
    const void* data = &c;
    ASSERT_TRUE(record.GetArgData(threeBytes, data, c.elementSize, c.size));
    EXPECT_EQ(data != nullptr, c.readable) << c.size << " bytes of " << c.elementSize;
  }
  const char* text = "x";
  ASSERT_TRUE(record.GetArgString(empty, text, 0));
  EXPECT_EQ(text, nullptr);  // no bytes at all
  ASSERT_TRUE(record.GetArgString(threeBytes, text, 3));
  EXPECT_EQ(std::memcmp(text, "\1\2\3", 3), 0);
}

TEST_F(LoggerImplTest, CopiesKeepTheirBytesWhenTheOriginalChanges) {
  IQuorlLoggerImpl copy = record;
  // The original is emptied and filled again while the copy lives, so storage that the two share
  // must be separated before it is written.
  record.Reset();
  record.AddArgUInt8("other", 9, 1);
  ASSERT_EQ(copy.GetArgCount(), 4);
  int size = 0;
  ASSERT_TRUE(copy.GetArgSize(threeBytes, size));
  EXPECT_EQ(size, 3);
  EXPECT_EQ(record.GetArgCount(), 1);

  // The same rule the other way round: marking an argument in the newer copy must not show in the
  // one it was made from.
  IQuorlLoggerImpl second = copy;
  second.SetArgAbbreviated(threeBytes, true);
  bool abbreviated = true;
  ASSERT_TRUE(copy.IsArgAbbreviated(threeBytes, abbreviated));
  EXPECT_FALSE(abbreviated);
}

TEST(LoggerImplRecord, HoldsItsCallFields) {
  IQuorlLoggerImpl record;
  EXPECT_EQ(record.GetReturnValueIndex(), -1);
  EXPECT_FALSE(record.IsExportMarkSuppressed());
  EXPECT_FALSE(record.HasTimeStamp());
  record.SetApiType(static_cast<nQuorlLog210::EQuorlApiType>(3));
  record.SetFunctionId(0x6312);
  record.SetFunctionName("viWrite");
  record.SetReturnValueIndex(1);
  record.SetExportMarkSuppressed(true);
  record.SetTimeStamp(1.5);
  EXPECT_EQ(record.GetApiType(), 3);
  EXPECT_EQ(record.GetFunctionId(), 0x6312);
  EXPECT_STREQ(record.GetFunctionName(), "viWrite");
  EXPECT_EQ(record.GetReturnValueIndex(), 1);
  EXPECT_TRUE(record.IsExportMarkSuppressed());
  double time = 0;
  EXPECT_TRUE(record.GetTimeStamp(time));
  EXPECT_EQ(time, 1.5);
  // Both refusals return -1 and add nothing: null data with a positive size, and a negative size.
  // The count below is therefore still 0.
  EXPECT_EQ(record.AddArg("bad", 1, nullptr, 4), -1);
  EXPECT_EQ(record.AddArg("bad", 1, "x", -1), -1);
  EXPECT_EQ(record.GetArgCount(), 0);
}

// A record filled again after Clear reads as a new one, and a copy made
// before keeps what it had, whether or not the storage was kept.
TEST_F(LoggerImplTest, ClearedRecordsReadAsNewOnesAndCopiesKeepTheirs) {
  record.SetFunctionName("viRead");
  record.SetTimeStamp(2.5);
  record.SetCallId(7);
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    IQuorlLoggerImpl filled = record;
    IQuorlLoggerImpl copy;
    if (shared) copy = filled;
    filled.Clear();
    EXPECT_TRUE(filled.IsEmpty());
    EXPECT_FALSE(filled.HasTimeStamp());
    EXPECT_STREQ(filled.GetFunctionName(), "");
    EXPECT_EQ(filled.GetCallId(), 0u);
    EXPECT_EQ(filled.GetReturnValueIndex(), -1);
    EXPECT_EQ(filled.GetCapturedByteCount(), 0);

    // The view covers seven characters of a longer literal with no terminator after them, so the
    // record has to end the stored text itself. The X would show up otherwise.
    filled.AssignFunctionName(std::string_view("viWriteX", 7));
    int index = -1;
    // The record hands back its own storage for the caller to fill, two bytes here, and reports
    // the new argument's index through the last parameter.
    uint8_t* bytes = filled.AddArgStorageNamed(std::string_view("bufX", 3), true, 10, 2, &index);
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 0xAB;
    bytes[1] = 0xCD;
    EXPECT_EQ(index, 0);
    // A size of zero still gives a pointer, since null is the sign of refusal. With the flag false
    // the name is not recorded, which HasArgName confirms below.
    EXPECT_EQ(filled.AddArgStorageNamed("ignored", false, 1, 0, &index) != nullptr, true);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(filled.AddArgStorageNamed("bad", true, 1, -1, &index), nullptr);
    EXPECT_STREQ(filled.GetFunctionName(), "viWrite");
    const char* name = nullptr;
    ASSERT_TRUE(filled.GetArgName(0, name));
    EXPECT_STREQ(name, "buf");
    EXPECT_FALSE(filled.HasArgName(1));
    uint16_t value = 0;
    ASSERT_TRUE(filled.GetArgUInt16(0, value));
    EXPECT_EQ(value, 0xCDAB);
    EXPECT_EQ(filled.GetArgCount(), 2);

    if (shared) {
      EXPECT_EQ(copy.GetArgCount(), 4);
      EXPECT_STREQ(copy.GetFunctionName(), "viRead");
      EXPECT_EQ(copy.GetCallId(), 7u);
      ASSERT_TRUE(copy.GetArgName(threeBytes, name));
      EXPECT_STREQ(name, "three");
    }
  }
  // The record the copies came from is left as it was.
  EXPECT_EQ(record.GetArgCount(), 4);
}

}  // namespace
