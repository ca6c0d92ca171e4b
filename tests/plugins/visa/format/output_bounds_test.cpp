#include "plugins/visa/format/output_bounds.h"

#include <gtest/gtest.h>

#include "plugins/visa/format/text_writer.h"

namespace {

using nQuorlLog210::COutputBounds;
using nQuorlLog210::CTextWriter;

TEST(OutputBounds, RoomRunsToTheEndOfTheInnermostDeclaredBuffer) {
  char outer[80] = {};
  EXPECT_EQ(COutputBounds::RoomAt(outer), COutputBounds::kUndeclaredRoom);
  {
    COutputBounds outerBounds(outer, sizeof outer);
    EXPECT_EQ(COutputBounds::RoomAt(outer), 80u);
    EXPECT_EQ(COutputBounds::RoomAt(outer + 79), 1u);
    EXPECT_EQ(COutputBounds::RoomAt(outer + 80), 0u);  // a full buffer has no room left
    char inner[16] = {};
    {
      COutputBounds innerBounds(inner, sizeof inner);
      EXPECT_EQ(COutputBounds::RoomAt(inner + 4), 12u);
      EXPECT_EQ(COutputBounds::RoomAt(outer + 10), 70u);  // the outer buffer is still known
    }
    EXPECT_EQ(COutputBounds::RoomAt(inner), COutputBounds::kUndeclaredRoom);
  }
  EXPECT_EQ(COutputBounds::RoomAt(outer), COutputBounds::kUndeclaredRoom);
}

TEST(TextWriter, KeepsTextInsideItsRoomAndTerminated) {
  struct Case {
    size_t room;
    const char* text;
    bool truncated;
  };
  const Case cases[] = {
      {8, "0x00FF", false},
      {7, "0x00FF", false},
      {6, "0x00F",  true },
      {1, "",       true },
  };
  for (const Case& c : cases) {
    char buffer[10];
    std::memset(buffer, '#', sizeof buffer);
    CTextWriter writer(buffer, c.room);
    writer.Append("0x");
    writer.AppendHex(0xFF, 4);
    EXPECT_STREQ(buffer, c.text) << c.room;
    EXPECT_EQ(writer.Length(), static_cast<int>(std::strlen(c.text)));
    EXPECT_EQ(writer.Truncated(), c.truncated);
    EXPECT_EQ(buffer[c.room], '#') << "wrote past its room of " << c.room;
  }
  char untouched = '#';
  CTextWriter none(&untouched, 0);
  none.Append("x");
  EXPECT_EQ(untouched, '#');
}

TEST(TextWriter, WritesDecimalAndHexadecimalNumbers) {
  char buffer[80];
  CTextWriter writer(buffer, sizeof buffer);
  writer.AppendDecimal(18446744073709551615ull);
  writer.Append(' ');
  writer.AppendSignedDecimal(INT64_MIN);
  writer.Append(' ');
  writer.AppendSignedDecimal(0);
  writer.Append(' ');
  writer.AppendHex(0xABCDEF0123456789ull, 16);
  writer.Append(' ');
  writer.AppendHex(0, 8);
  EXPECT_STREQ(buffer, "18446744073709551615 -9223372036854775808 0 ABCDEF0123456789 00000000");
}

}  // namespace
