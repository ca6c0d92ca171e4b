/*
 * Checks the lines of a data dump: FormatDataLine, which adds the elements of one line behind an
 * offset column the caller has already written, and CalcNumberOfDataLines, which tells how many
 * lines a value takes. DumpLine plays the caller; it puts the column into a buffer full of '#',
 * formats one line and looks for bytes changed behind the NUL. ExpectLines runs tables through it
 * and compares the line, the bytes shown and the elements shown.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "plugins/visa/format/output_bounds.h"
#include "plugins/visa/format/visa_format.h"
#include "tests/support/record_builder.h"

namespace {

using nQuorlLog210::COutputBounds;
using nQuorlLog210::CVisaFormat;
using quorl_test::BytesOf;
using quorl_test::OneValue;

constexpr float kNaN32 = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf32 = std::numeric_limits<float>::infinity();
constexpr double kInf64 = std::numeric_limits<double>::infinity();

// The offset column that the caller writes before the line.
constexpr char kOffsetColumn[] = "00000000:  ";

struct tDumped {
  std::string line;
  int bytesShown;
  int elementsShown;
};

// One line as the dump builds it: the offset column in a line buffer of 128
// characters full of '#', so that anything written past the terminating NUL
// shows.
tDumped DumpLine(int type, const std::vector<uint8_t>& bytes, int bytesLeft, int bytesPerLine) {
  char line[128];
  std::memset(line, '#', sizeof line);
  // sizeof counts the NUL, so the line begins as a terminated string of 11 characters. The
  // formatter gets the start of the buffer and appends to that string.
  std::memcpy(line, kOffsetColumn, sizeof kOffsetColumn);
  COutputBounds bounds(line, sizeof line);
  // Both counts start at -1, so a formatter that leaves them alone isn't taken for one that shows
  // 0.
  tDumped dumped{"", -1, -1};
  CVisaFormat::GetSingletonVisaFormatter()->FormatDataLine(
      type, bytes.empty() ? nullptr : bytes.data(), line, bytesLeft, bytesPerLine,
      dumped.bytesShown, dumped.elementsShown);
  dumped.line = line;
  for (size_t i = dumped.line.size() + 1; i < sizeof line; ++i) {
    EXPECT_EQ(line[i], '#') << "written past the line's end at " << i;
    if (line[i] != '#') break;
  }
  return dumped;
}

struct tLineCase {
  const char* name;
  int type;
  std::vector<uint8_t> bytes;
  // Independent of the size of bytes: it can be smaller, as with 0 or -5 and four bytes, or stand
  // beside no data at all.
  int bytesLeft;
  int bytesPerLine;
  int bytesShown;
  int elementsShown;
  const char* line;
};

void ExpectLines(const std::vector<tLineCase>& cases) {
  for (const tLineCase& c : cases) {
    const tDumped dumped = DumpLine(c.type, c.bytes, c.bytesLeft, c.bytesPerLine);
    EXPECT_EQ(dumped.line, c.line) << c.name;
    EXPECT_EQ(dumped.bytesShown, c.bytesShown) << c.name;
    EXPECT_EQ(dumped.elementsShown, c.elementsShown) << c.name;
  }
}

const std::vector<uint8_t> kHello = BytesOf(std::string("Hello"));

// A cell with its blanks takes 3 characters a byte in each layout: 3, 6, 12 and 24 for 1, 2, 4 and
// 8 bytes. The character column therefore starts at the same place whatever the element size, at
// 11 + 48 + 1 = 60 or 11 + 24 + 1 = 36. Cells show numbers, the column shows bytes as stored: 41
// 42 43 44 is 44434241 and then ABCD. An incomplete element is left out of both, so 3 bytes as
// 16-bit values show 2.
TEST(DataLine, IntegerLayoutsFillEveryCellThenShowTheBytesAsCharacters) {
  // clang-format off
  ExpectLines({
      {"8-bit, export, 5 bytes: 5 cells, 11 blank cells",          10, kHello, 5, 16, 5, 5,
       "00000000:  48 65 6C 6C 6F                                   Hello"},
      {"8-bit, export, more bytes left than a line",              12,
       BytesOf(std::string("0123456789:;<=>?@ABC")), 20, 16, 16, 16,
       "00000000:  30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?"},
      {"8-bit, narrow: NUL, DEL, 0x80, 0xFF, LF as dots",         14,
       {0x00, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0xFF, 0x0A}, 8, 8, 8, 8,
       "00000000:  00 20 41 7E 7F 80 FF 0A  . A~...."},
      {"string code 45, narrow, 3 bytes",                         45,
       BytesOf(std::string("abc")), 3, 8, 3, 3,
       "00000000:  61 62 63                 abc"},
      {"16-bit, export, 3 bytes: one element, its 2 bytes",        6,
       {0xCD, 0xAB, 0x41}, 3, 16, 2, 1,
       "00000000:  ABCD                                             .."},
      {"16-bit, narrow, full line",                                8,
       BytesOf<uint16_t>({0x00FF, 0x4142, 0x2020, 0xFFFF}), 8, 8, 8, 4,
       "00000000:  00FF  4142  2020  FFFF   ..BA  .."},
      {"32-bit, export, 8 bytes: little-endian cells, bytes in order", 2,
       {0x41, 0x42, 0x43, 0x44, 0x01, 0x00, 0x00, 0x00}, 8, 16, 8, 2,
       "00000000:  44434241    00000001                             ABCD...."},
      {"32-bit, narrow, 4 bytes",                                 87,
       {0x41, 0x42, 0x43, 0x44}, 4, 8, 4, 1,
       "00000000:  44434241                 ABCD"},
      {"64-bit, export, 16 bytes",                                96,
       {1, 2, 3, 4, 5, 6, 7, 8, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, 16, 16, 16, 2,
       "00000000:  0807060504030201        4847464544434241         ........ABCDEFGH"},
      {"64-bit, narrow, 12 bytes left: one element",              98,
       {1, 2, 3, 4, 5, 6, 7, 8, ' ', ' ', ' ', ' '}, 12, 8, 8, 1,
       "00000000:  0807060504030201         ........"},
  });
  // clang-format on
}

// Blanks fill the place of the cells plus the one before the character column: 60 characters in
// all with 16 bytes a line, 36 with 8. Nothing left, a negative count and null data are treated
// like too few bytes.
TEST(DataLine, IntegerLayoutsWithoutAWholeElementAppendBlankCellsAndTheBlank) {
  // clang-format off
  ExpectLines({
      {"16-bit, export, 1 byte left",     6, {0x41},       1,  16, 0, 0,
       "00000000:                                                   "},
      {"64-bit, narrow, 4 bytes left",   96, {1, 2, 3, 4}, 4,  8,  0, 0,
       "00000000:                           "},
      {"32-bit, narrow, nothing left",    2, {1, 2, 3, 4}, 0,  8,  0, 0,
       "00000000:                           "},
      {"8-bit, narrow, negative left",   10, {1, 2, 3, 4}, -5, 8,  0, 0,
       "00000000:                           "},
      {"8-bit, narrow, no data at all",  10, {},           8,  8,  0, 0,
       "00000000:                           "},
  });
  // clang-format on
}

// A 32-bit field is 15 wide and a 64-bit one 20, with a place for the sign and a blank behind, so
// four or three of them fill 60 characters. NAN takes 6 + 3 + 6, NINF 8 + 4 + 8. Three 64-bit
// elements are 24 bytes, so bytesShown can exceed a bytesPerLine of 16. Unlike the integer
// layouts, there is no character column and no fill for absent elements.
TEST(DataLine, RealLayoutsShowOnlyThePresentElementsCentredInTheirFields) {
  const std::vector<uint8_t> reals32 = BytesOf<float>({1.5f, -1.5f, 0.0f, kNaN32});
  const std::vector<uint8_t> reals64 = BytesOf<double>({1.5, -1.5, -kInf64, 2.0, 0.5});
  std::vector<uint8_t> infAndTwoBytes = BytesOf(kInf32);
  infAndTwoBytes.insert(infAndTwoBytes.end(), {0, 0});
  // clang-format off
  ExpectLines({
      {"32-bit, export: four fields, NAN centred",        18, reals32, 16, 16, 16, 4,
       "00000000:   1.500000E+000 -1.500000E+000  0.000000E+000       NAN      "},
      {"32-bit, narrow: two fields",                      91, reals32, 16, 8,  8,  2,
       "00000000:   1.500000E+000 -1.500000E+000 "},
      {"32-bit, 6 bytes left: one field, INF centred",    18, infAndTwoBytes, 6, 16, 4, 1,
       "00000000:        INF      "},
      {"64-bit, export, 40 left: 3 elements, NINF",       20, reals64, 40, 16, 24, 3,
       "00000000:   1.50000000000E+000 -1.50000000000E+000         NINF        "},
      {"64-bit, narrow, 40 left: 1 element",              92, reals64, 40, 8,  8,  1,
       "00000000:   1.50000000000E+000 "},
      {"64-bit, 7 bytes left: nothing appended",          20, reals64, 7,  16, 0,  0,
       "00000000:  "},
      {"32-bit, 3 bytes left: nothing appended",          18, reals32, 3,  16, 0,  0,
       "00000000:  "},
  });
  // clang-format on
}

TEST(DataLine, CodesWithoutALayoutAppendNothing) {
  // Sixteen bytes fill a line in the integer layouts, so nothing is appended because of the code
  // alone. Code 45 has a layout, while 46, 48 and 79, which share its array form, have none.
  const std::vector<uint8_t> bytes = BytesOf(std::string("0123456789ABCDEF"));
  for (int type : {46, 48, 79, 15, 16, 93, 1, 22, 94, 95, 0, 99, -1}) {
    const tDumped dumped = DumpLine(type, bytes, 16, 16);
    EXPECT_EQ(dumped.line, kOffsetColumn) << type;
    EXPECT_EQ(dumped.bytesShown, 0) << type;
    EXPECT_EQ(dumped.elementsShown, 0) << type;
  }
}

TEST(DataLine, CharacterColumnIsTheCLocalePrintableTest) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  for (int start = 0; start < 256; start += 16) {
    const std::vector<uint8_t> sixteen(all.begin() + start, all.begin() + start + 16);
    const tDumped dumped = DumpLine(10, sixteen, 16, 16);
    // 60 characters before the column and 16 in it. Asserted, since the loop below indexes up to
    // 75.
    ASSERT_EQ(dumped.line.size(), 76u);
    for (int i = 0; i < 16; ++i) {
      const int byte = start + i;
      // The range is written out so that the expected value does not depend on the locale: 32 is
      // the blank, 126 is ~, and 127 is already a dot.
      const char expected = byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '.';
      EXPECT_EQ(dumped.line[60 + static_cast<size_t>(i)], expected) << "byte " << byte;
    }
  }
}

// A caller that declares a smaller line buffer gets a line cut at its end,
// terminated, with nothing written after it.
TEST(DataLine, StaysInsideTheDeclaredLineBuffer) {
  struct tCase {
    int type;
    std::vector<uint8_t> bytes;
    // Counts the offset column and the NUL: 40 leaves 39 characters, of which 28 are new. 12 is
    // just the column and its NUL; 11 is less than what stands there already, and the column is
    // left whole.
    size_t capacity;
    const char* line;
  };
  // clang-format off
  const tCase cases[] = {
      {10, BytesOf(std::string("0123456789ABCDEF")), 40, "00000000:  30 31 32 33 34 35 36 37 38 3"},
      {2,  {0x41, 0x42, 0x43, 0x44},                 17, "00000000:  44434"},
      {18, BytesOf<float>({1.5f, -1.5f}),            30, "00000000:   1.500000E+000 -1."},
      {6,  {0x01, 0x00},                             12, "00000000:  "},
      {6,  {0x01, 0x00},                             11, "00000000:  "},
  };
  // clang-format on
  for (const tCase& c : cases) {
    char line[128];
    std::memset(line, '#', sizeof line);
    std::memcpy(line, kOffsetColumn, sizeof kOffsetColumn);
    int bytesShown = -1;
    int elementsShown = -1;
    {
      COutputBounds bounds(line, c.capacity);
      CVisaFormat::GetSingletonVisaFormatter()->FormatDataLine(c.type, c.bytes.data(), line,
                                                               static_cast<int>(c.bytes.size()), 16,
                                                               bytesShown, elementsShown);
    }
    EXPECT_STREQ(line, c.line) << c.capacity;
    // The column with its NUL takes 12 bytes whatever the capacity, so the untouched bytes begin
    // at 12 for a capacity of 11.
    const size_t firstGuard = c.capacity > sizeof kOffsetColumn ? c.capacity : sizeof kOffsetColumn;
    for (size_t i = firstGuard; i < sizeof line; ++i) {
      ASSERT_EQ(line[i], '#') << "capacity " << c.capacity << ", written at " << i;
    }
  }
}

// Sizes are rounded up to whole lines of 16 or 8 bytes: 9 bytes make one wide line or two narrow
// ones. An abbreviated value adds one line for the separator, 64 / 16 + 1 = 5 and 64 / 8 + 1 = 9,
// but an empty one still has none.
TEST(DataLineCount, CountsGroupsOfBytesAndTheSeparator) {
  struct tCase {
    int size;
    bool abbreviated;
    int wideLines;
    int narrowLines;
  };
  // clang-format off
  const tCase cases[] = {
      {0,     false, 0,    0   },
      {0,     true,  0,    0   },
      {1,     false, 1,    1   },
      {8,     false, 1,    1   },
      {9,     false, 1,    2   },
      {16,    false, 1,    2   },
      {17,    false, 2,    3   },
      {64,    true,  5,    9   },
      {65536, true,  4097, 8193},
  };
  // clang-format on
  for (const tCase& c : cases) {
    // The type code does not matter: 64-bit reals are counted like bytes.
    const auto record = OneValue(20, std::vector<uint8_t>(static_cast<size_t>(c.size), 0x55),
                                 c.abbreviated, c.size * 2);
    const CVisaFormat* formatter = CVisaFormat::GetSingletonVisaFormatter();
    EXPECT_EQ(formatter->CalcNumberOfDataLines(&record, 0, false), c.wideLines) << c.size;
    EXPECT_EQ(formatter->CalcNumberOfDataLines(&record, 0, true), c.narrowLines) << c.size;
  }
}

TEST(DataLineCount, AMissingValueHasNoLines) {
  // At index 0 these 40 bytes would make 3 wide lines or 5 narrow ones, so 0 can only come from
  // the wrong index or the null record.
  const auto record = OneValue(10, std::vector<uint8_t>(40, 1));
  const CVisaFormat* formatter = CVisaFormat::GetSingletonVisaFormatter();
  EXPECT_EQ(formatter->CalcNumberOfDataLines(&record, 1, false), 0);
  EXPECT_EQ(formatter->CalcNumberOfDataLines(&record, -1, true), 0);
  EXPECT_EQ(formatter->CalcNumberOfDataLines(nullptr, 0, true), 0);
}

}  // namespace
