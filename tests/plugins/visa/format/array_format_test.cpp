/*
 * Checks the short text FormatCallArgArray writes for one value of a record, which depends on the
 * value's type code, its bytes and the compact flag, and the line limits GetFormatLimits gives.
 * Tables of bytes and expected text go through ExpectTexts, which wraps the bytes in a one-value
 * record and calls FormatArray. That fills its buffer with '#' first, so what the formatter wrote,
 * and what it left alone, can be read back. The buffer's end is declared by a COutputBounds object
 * alive during the call, not by an argument.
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
using nQuorlLog210::IQuorlLogger;
using quorl_test::BytesOf;
using quorl_test::LittleEndian;
using quorl_test::OneValue;

constexpr float kNaN32 = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf32 = std::numeric_limits<float>::infinity();
constexpr double kInf64 = std::numeric_limits<double>::infinity();

// Bytes with a NUL inside must come as a std::string built with its length, because the conversion
// from a literal stops at the first NUL.
std::vector<uint8_t> Text(const std::string& text) {
  return BytesOf(text);
}

std::vector<uint8_t> Concat(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// What FormatCallArgArray made of a value in a buffer full of '#', and
// whether it left the buffer as it was.
struct tFormatted {
  int result;
  bool untouched;
  std::string text;
};

tFormatted FormatArray(const IQuorlLogger* record, int index, bool compact) {
  char buffer[600];
  std::memset(buffer, '#', sizeof buffer);
  // Has to exist before the formatter is called and until it returns: the call below passes the
  // write position but no size.
  COutputBounds bounds(buffer, sizeof buffer);
  const int result =
      CVisaFormat::GetSingletonVisaFormatter()->FormatCallArgArray(record, index, buffer, compact);
  tFormatted formatted{result, true, ""};
  for (char c : buffer) formatted.untouched = formatted.untouched && c == '#';
  if (result > 0 && static_cast<size_t>(result) < sizeof buffer && buffer[result] == '\0') {
    formatted.text.assign(buffer, static_cast<size_t>(result));
    // The text is taken by length, so a NUL written too early would sit inside it; strlen finds
    // that.
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(result)) << "the result is the length";
    // The NUL itself stands at result, so the untouched bytes begin one further on. One failure is
    // reported, not one for each byte.
    for (size_t i = static_cast<size_t>(result) + 1; i < sizeof buffer; ++i) {
      EXPECT_EQ(buffer[i], '#') << "written past the NUL at " << i;
      if (buffer[i] != '#') break;
    }
  } else if (result != 0) {
    // Reached by a negative result, one not smaller than the buffer, and one without a NUL behind
    // its text. 0 stands for nothing formatted and is accepted.
    ADD_FAILURE() << "result " << result << " does not end at the NUL";
  }
  return formatted;
}

struct tArrayCase {
  const char* name;
  uint32_t type;
  std::vector<uint8_t> bytes;
  const char* text;  // null: nothing formatted
  bool compact = true;
};

void ExpectTexts(const std::vector<tArrayCase>& cases) {
  for (const tArrayCase& c : cases) {
    const auto record = OneValue(c.type, c.bytes);
    const tFormatted formatted = FormatArray(&record, 0, c.compact);
    if (c.text) {
      EXPECT_EQ(formatted.text, c.text) << c.name;
      EXPECT_EQ(formatted.result, static_cast<int>(std::strlen(c.text))) << c.name;
    } else {
      EXPECT_EQ(formatted.result, 0) << c.name;
      EXPECT_TRUE(formatted.untouched) << c.name << ": not even a NUL may be written";
    }
  }
}

// Elements are read least significant byte first and shown with all their digits. Two elements of
// 8, 16 or 32 bits come before "...", but just one of 64 bits: {1, 0xFFFFFFFF, 7} becomes
// {0x00000001,0xFFFFFFFF,...}, while {1, 2} as 64-bit values becomes {0x0000000000000001,...}.
TEST(ArrayFormat, IntegerArraysShowTheirFirstElementsInBraces) {
  // clang-format off
  ExpectTexts({
      {"32-bit, one",          2,  LittleEndian(0x12345678, 4),             "{0x12345678}"},
      {"32-bit, two",          4,  BytesOf<uint32_t>({1, 0xFFFFFFFF}),      "{0x00000001,0xFFFFFFFF}"},
      {"32-bit, three",        87, BytesOf<uint32_t>({1, 0xFFFFFFFF, 7}),   "{0x00000001,0xFFFFFFFF,...}"},
      {"16-bit, one",          6,  LittleEndian(0xABCD, 2),                 "{0xABCD}"},
      {"16-bit, two",          8,  BytesOf<uint16_t>({0xABCD, 0x0001}),     "{0xABCD,0x0001}"},
      {"16-bit, three",        88, BytesOf<uint16_t>({0xABCD, 0x0001, 2}),  "{0xABCD,0x0001,...}"},
      {"8-bit, one",           10, {0x01},                                  "{0x01}"},
      {"8-bit, two",           12, {0x01, 0xFF},                            "{0x01,0xFF}"},
      {"8-bit, three",         44, {0x01, 0x02, 0x03},                      "{0x01,0x02,...}"},
      {"64-bit, one",          96, LittleEndian(1, 8),                      "{0x0000000000000001}"},
      {"64-bit, two",          98, BytesOf<uint64_t>({1, 2}),               "{0x0000000000000001,...}"},
      {"64-bit, byte order",   96, {1, 2, 3, 4, 5, 6, 7, 8},                "{0x0807060504030201}"},
  });
  // clang-format on
}

// Only whole elements are read; bytes left after them keep the "...".
TEST(ArrayFormat, ArraysShorterThanTheirFormShowTheWholeElementsPresent) {
  // clang-format off
  ExpectTexts({
      {"32-bit, 6 bytes",      2,  {1, 0, 0, 0, 2, 0},                      "{0x00000001,...}"},
      {"32-bit, 3 bytes",      2,  {1, 2, 3},                               "{...}"},
      {"32-bit, empty",        2,  {},                                      "{}"},
      {"16-bit, 3 bytes",      6,  {0xCD, 0xAB, 0x01},                      "{0xABCD,...}"},
      {"16-bit, 1 byte",       6,  {0x01},                                  "{...}"},
      {"8-bit, empty",         10, {},                                      "{}"},
      {"64-bit, 4 bytes",      96, {1, 2, 3, 4},                            "{...}"},
      {"64-bit, 12 bytes",     96, {1, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9},    "{0x0000000000000001,...}"},
      {"64-bit, empty",        98, {},                                      "{}"},
      {"real32, 6 bytes",      18, Concat(BytesOf(1.5f), {0, 0}),           "{1.5,...}"},
      {"real64, 12 bytes",     20, Concat(BytesOf(1.5), {0, 0, 0, 0}),      "{1.5,...}"},
      {"real64, empty",        92, {},                                      "{}"},
  });
  // clang-format on
}

// Six significant digits at most, trailing zeros dropped, and an exponent of three digits:
// 1234567.0 becomes 1.23457E+006 and -2.5e-10 becomes -2.5E-010. Two elements come before "...".
// Infinities and NaN are words, with NINF for negative infinity.
TEST(ArrayFormat, RealArraysShowTheShortRealText) {
  // clang-format off
  ExpectTexts({
      {"32-bit, one",          18, BytesOf<float>({1.5f}),                  "{1.5}"},
      {"32-bit, two",          91, BytesOf<float>({1.5f, 0.1f}),            "{1.5,0.1}"},
      {"32-bit, three",        18, BytesOf<float>({1.5f, 0.1f, 2.0f}),      "{1.5,0.1,...}"},
      {"32-bit, longest",      18, BytesOf<float>({-1.23457e-10f, -2.5e-10f, 1.0f}),
                                                                            "{-1.23457E-010,-2.5E-010,...}"},
      {"32-bit, infinities",   18, BytesOf<float>({kInf32, -kInf32}),       "{INF,NINF}"},
      {"32-bit, NaN",          91, BytesOf<float>({kNaN32}),                "{NAN}"},
      {"64-bit, one",          20, BytesOf<double>({-2.25}),                "{-2.25}"},
      {"64-bit, two",          92, BytesOf<double>({1.5, 1234567.0}),       "{1.5,1.23457E+006}"},
      {"64-bit, three",        20, BytesOf<double>({1.5, 0.1, 2.0}),        "{1.5,0.1,...}"},
      {"64-bit, infinity",     20, BytesOf<double>({kInf64}),               "{INF}"},
  });
  // clang-format on
}

// The number of bytes decides the width, not the code: code 15 gives 10 characters for 4 bytes and
// 18 for 8. Zero becomes NULL centred in the same width, 3 + 4 + 3 or 7 + 4 + 7. For the other
// sizes tried here nothing is written.
TEST(ArrayFormat, AddressesAreAsWideAsTheirHexFormAlsoWhenNull) {
  // clang-format off
  ExpectTexts({
      {"4 bytes",              15, LittleEndian(0x0012FF00, 4),             "0x0012FF00"},
      {"4 bytes, zero",        16, LittleEndian(0, 4),                      "   NULL   "},
      {"8 bytes",              93, LittleEndian(0x12FF00, 8),               "0x000000000012FF00"},
      {"8 bytes, all digits",  15, LittleEndian(0xFEDCBA9876543210, 8),     "0xFEDCBA9876543210"},
      {"8 bytes, zero",        15, LittleEndian(0, 8),                      "       NULL       "},
      {"2 bytes",              15, {1, 2},                                  nullptr},
      {"6 bytes",              16, {1, 2, 3, 4, 5, 6},                      nullptr},
      {"no bytes",             93, {},                                      nullptr},
  });
  // clang-format on
}

// Up to 24 bytes are shown whole; from 25 on, 21 of them and three dots, which is 24 characters
// again. NUL bytes don't end the text but become dots, so 40 of them look the same as 24: 21 dots
// for bytes and 3 for the cut. The full form cuts in the same way.
TEST(ArrayFormat, CharacterBuffersShowEveryByteUnprintablesAsDots) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // clang-format off
  ExpectTexts({
      {"CR and LF",            14, Text("Hi\r\n"),                          "\"Hi..\""},
      {"24 bytes: whole",      41, Text(letters.substr(0, 24)),             "\"ABCDEFGHIJKLMNOPQRSTUVWX\""},
      {"25 bytes: 21, dots",   42, Text(letters.substr(0, 25)),             "\"ABCDEFGHIJKLMNOPQRSTU...\""},
      {"full form alike",      85, Text(letters.substr(0, 25)),             "\"ABCDEFGHIJKLMNOPQRSTU...\"", false},
      {"all NUL, 5 bytes",     89, std::vector<uint8_t>(5, 0),              "\".....\""},
      {"all NUL, 24 bytes",    90, std::vector<uint8_t>(24, 0),             "\"........................\""},
      {"all NUL, 40 bytes",    14, std::vector<uint8_t>(40, 0),             "\"........................\""},
      {"DEL 80 FF blank ~",    14, {0x7F, 0x80, 0xFF, 0x20, 0x7E},          "\"... ~\""},
      {"empty",                14, {},                                      "\"\""},
  });
  // clang-format on
}

// Up to 30 bytes are shown whole in the short form; from 31 on, at most the first 27 and three
// dots. The limit applies to the bytes stored, not to the text before the NUL: 37 bytes with a NUL
// at 10 give 0123456789 and dots, though ten characters would have fitted. The full form shows 31
// bytes whole, and unprintable characters stay as they are.
TEST(ArrayFormat, StringsStopAtNulAndAreCutOnlyInTheShortForm) {
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  const std::string thirtyOne = thirty + "4";
  // The length of 37 is 10 digits, the NUL and 26 letters; without it the string would end after
  // the digits.
  const std::string nulAtTen("0123456789\0ABCDEFGHIJKLMNOPQRSTUVWXYZ", 37);
  // 27 characters, the NUL and 3 more make 31 bytes, just enough to be cut, and the cut falls
  // where the NUL stands.
  const std::string nulAt27 = thirty.substr(0, 27) + std::string(1, '\0') + "XYZ";
  // clang-format off
  ExpectTexts({
      {"30, short: whole",     45, Text(thirty),                            "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\""},
      {"31, short: 27, dots",  46, Text(thirtyOne),                         "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0...\""},
      {"31, full: whole",      48, Text(thirtyOne),                         "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\"", false},
      {"NUL inside, short",    79, Text(std::string("AB\0CD", 5)),          "\"AB\""},
      {"NUL inside, full",     45, Text(std::string("AB\0CD", 5)),          "\"AB\"", false},
      {"NUL inside the cut",   45, Text(nulAtTen),                          "\"0123456789...\""},
      {"NUL past the cut",     45, Text(nulAt27),                           "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0...\""},
      {"unprintables kept",    45, Text("a\tb\n"),                          "\"a\tb\n\""},
      {"empty",                45, {},                                      "\"\""},
  });
  // clang-format on
}

TEST(ArrayFormat, CodesWithoutAnArrayFormWriteNothing) {
  // Enough bytes for one element of any size in the tables above, so a result of 0 comes from the
  // code and not from missing bytes.
  const std::vector<uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
  for (uint32_t type : {22u, 95u, 1u, 13u, 24u, 50u, 57u, 94u, 97u, 0u, 99u, 0xFFFFFFFFu}) {
    const auto record = OneValue(type, eight);
    const tFormatted formatted = FormatArray(&record, 0, true);
    EXPECT_EQ(formatted.result, 0) << type;
    EXPECT_TRUE(formatted.untouched) << type;
  }
  const auto record = OneValue(2, eight);
  EXPECT_TRUE(FormatArray(&record, 1, true).untouched) << "no value at index 1";
  EXPECT_TRUE(FormatArray(nullptr, 0, true).untouched) << "no record";
}

// Every code of a class takes that class's form.
TEST(ArrayFormat, EveryCodeOfAClassTakesItsForm) {
  // The bytes are chosen to tell similar classes apart. 0x41 is {0x41} as an 8-bit integer and "A"
  // as a character; the NUL in the string row would be a dot in a character buffer; 1 in four
  // bytes has braces as an integer and none as an address.
  struct tClassCase {
    std::vector<uint32_t> types;
    std::vector<uint8_t> bytes;
    const char* text;
  };
  // clang-format off
  const tClassCase classes[] = {
      {{2, 4, 34, 36, 38, 40, 65, 66, 82, 83, 86, 87}, {1, 0, 0, 0},     "{0x00000001}"},
      {{6, 8, 67, 68, 84, 88},                          {1, 0},           "{0x0001}"},
      {{10, 12, 44, 69, 70},                            {'A'},            "{0x41}"},
      {{14, 41, 42, 85, 89, 90},                        {'A'},            "\"A\""},
      {{15, 16, 93},                                    {1, 0, 0, 0},     "0x00000001"},
      {{18, 91},                                        BytesOf(2.0f),    "{2}"},
      {{20, 92},                                        BytesOf(2.0),     "{2}"},
      {{45, 46, 48, 79},                                {'A', 0},         "\"A\""},
      {{96, 98},                                        LittleEndian(1, 8), "{0x0000000000000001}"},
  };
  // clang-format on
  for (const tClassCase& c : classes) {
    for (uint32_t type : c.types) {
      const auto record = OneValue(type, c.bytes);
      EXPECT_EQ(FormatArray(&record, 0, true).text, c.text) << type;
    }
  }
}

// A caller that declares a smaller buffer gets the text cut at its end and
// terminated, with nothing written after it, wherever its write position
// stands.
TEST(ArrayFormat, StaysInsideTheDeclaredBuffer) {
  struct tCase {
    uint32_t type;
    std::vector<uint8_t> bytes;
    bool compact;
    // Bytes free from the write position on, the NUL included. 24 just holds the 23 characters of
    // {0x00000001,0xFFFFFFFF}, 8 leaves 7 of them, and 1 leaves room for the NUL alone.
    size_t room;
    const char* text;
  };
  // clang-format off
  const tCase cases[] = {
      {2,  BytesOf<uint32_t>({1, 0xFFFFFFFF}),                   true,  24, "{0x00000001,0xFFFFFFFF}"},
      {2,  BytesOf<uint32_t>({1, 0xFFFFFFFF}),                   true,  8,  "{0x0000"},
      {48, Text("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),         false, 11, "\"ABCDEFGHI"},
      {14, Text("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),                   true,  24, "\"ABCDEFGHIJKLMNOPQRSTU."},
      {15, LittleEndian(0, 8),                                   true,  5,  "    "},
      {20, BytesOf<double>({1.5, -2.25}),                        true,  8,  "{1.5,-2"},
      {10, {1, 2, 3},                                            true,  1,  ""},
  };
  // clang-format on
  for (const tCase& c : cases) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    // Stands for text already written, without its NUL. The formatter then starts at 2, not at the
    // start of the declared buffer.
    std::memcpy(buffer, "f(", 2);
    const auto record = OneValue(c.type, c.bytes);
    int result = -1;
    {
      // The bounds count from the start of the buffer, so the 2 characters in front are added to
      // the room.
      COutputBounds bounds(buffer, 2 + c.room);
      result = CVisaFormat::GetSingletonVisaFormatter()->FormatCallArgArray(&record, 0, buffer + 2,
                                                                            c.compact);
    }
    EXPECT_STREQ(buffer + 2, c.text) << c.room;
    // The result is the length of the text after the cut, not of the text that was wanted: 7 where
    // the room is 8.
    EXPECT_EQ(result, static_cast<int>(std::strlen(c.text))) << c.room;
    for (size_t i = 2 + c.room; i < sizeof buffer; ++i) {
      ASSERT_EQ(buffer[i], '#') << "room " << c.room << ", written at " << i;
    }
  }
}

// The separator is as long as a full dump line of 8-bit values: offset column, cells, a blank and
// characters make 11 + 48 + 1 + 16 = 76 or 11 + 24 + 1 + 8 = 44. The head lines cover the same
// bytes in both widths: 4 * 8 = 2 * 16 = 32 for a captured size of 64, and 4096 * 8 = 2048 * 16 =
// 32768 for the others. Since 65, 32 and 0 get the large number too, 64 is a special value and not
// a threshold.
TEST(FormatLimits, GiveTheSeparatorTheLineWidthAndTheHeadLines) {
  struct tCase {
    bool narrow;
    int capturedSize;
    size_t separatorLength;
    int bytesPerLine;
    int headLines;
  };
  // clang-format off
  const tCase cases[] = {
      {true,  64,    44, 8,  4   },
      {false, 64,    76, 16, 2   },
      {true,  65,    44, 8,  4096},
      {false, 65,    76, 16, 2048},
      {true,  32,    44, 8,  4096},
      {false, 32,    76, 16, 2048},
      {false, 65536, 76, 16, 2048},
      {true,  0,     44, 8,  4096},
  };
  // clang-format on
  for (const tCase& c : cases) {
    // Each output starts with a value no row expects, so one that isn't set is noticed.
    std::string separator = "left over";
    int bytesPerLine = -1;
    int headLines = -1;
    CVisaFormat::GetSingletonVisaFormatter()->GetFormatLimits(c.narrow, c.capturedSize, separator,
                                                              bytesPerLine, headLines);
    EXPECT_EQ(separator, std::string(c.separatorLength, '-')) << c.narrow << " " << c.capturedSize;
    EXPECT_EQ(bytesPerLine, c.bytesPerLine) << c.narrow << " " << c.capturedSize;
    EXPECT_EQ(headLines, c.headLines) << c.narrow << " " << c.capturedSize;
  }
}

}  // namespace
