// Hexadecimal digits of captures: where a run ends and what it decodes to,
// at every length around the 16 bytes the vector code takes at a time.
#include "capture/hex_digits.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using quorl::capture::DecodeHex;
using quorl::capture::HexDigit;
using quorl::capture::kUpperHexDigits;
using quorl::capture::SkipHexDigits;

// Gives the string's bytes as unsigned, so that 0x80 and 0xFF do not read as negative. The pointer
// goes into text's own buffer and holds only while that string lives unchanged.
const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(HexDigits, TheDigitsWrittenReadAsTheirValuesInEitherCase) {
  int digits = 0;
  // Goes past 0xFF, so arguments wider than a byte are asked for as well.
  for (uint32_t c = 0; c < 0x110; ++c) {
    const int value = HexDigit(c);
    if (value < 0) continue;
    ++digits;
    // Both sides are lowered because two characters share a value from 10 up: 'a' and 'A' both
    // give 10, where the table holds only 'A'.
    EXPECT_EQ(std::tolower(kUpperHexDigits[value]), std::tolower(static_cast<int>(c))) << c;
  }
  // Ten digits and six letters in each of two cases: 10 + 6 + 6.
  EXPECT_EQ(digits, 22);
  for (int value = 0; value < 16; ++value) EXPECT_EQ(HexDigit(kUpperHexDigits[value]), value);
  EXPECT_EQ(std::string(kUpperHexDigits), "0123456789ABCDEF");
}

TEST(HexDigits, ARunEndsAtItsFirstOtherByte) {
  // Neighbours of the digits and letters, and bytes that compare as negative.
  const std::string others = std::string("/:@G`g \"\x80\xFF\0", 11);
  // Lengths up to 40 cross the 16-byte steps at 16 and at 32, with short rests on either side.
  for (size_t length = 0; length <= 40; ++length) {
    for (const char other : others) {
      std::string text;
      for (size_t at = 0; at < length; ++at) text += "0123456789abcdefABCDEF"[at % 22];
      const std::string run = text;
      text += other;
      // Digits after the other byte, so that a scan which passed over it would run on and give a
      // later end.
      text += "00";
      SCOPED_TRACE(std::to_string(length) + " digits, then byte " +
                   std::to_string(static_cast<unsigned char>(other)));
      EXPECT_EQ(SkipHexDigits(Bytes(text), Bytes(text) + text.size()), Bytes(text) + length);
      // With nothing but digits the end of the range is the answer.
      EXPECT_EQ(SkipHexDigits(Bytes(run), Bytes(run) + run.size()), Bytes(run) + length);
    }
  }
}

TEST(HexDigits, PairsDecodeHighNibbleFirstInEitherCase) {
  for (size_t size = 0; size <= 40; ++size) {
    std::string digits;
    std::vector<uint8_t> expected;
    for (size_t at = 0; at < size; ++at) {
      // The factor is odd, so the 41 possible bytes all differ, and a pair decoded to the wrong
      // place shows. At 5 the byte is 196, written "C4".
      const auto byte = static_cast<uint8_t>(at * 37 + 11);
      expected.push_back(byte);
      const char* set = at % 2 ? "0123456789ABCDEF" : "0123456789abcdef";
      digits += set[byte >> 4];
      digits += set[byte & 15];
    }
    // One byte more than is decoded, holding a mark that must survive the call.
    std::vector<uint8_t> decoded(size + 1, 0x5A);
    DecodeHex(Bytes(digits), size, decoded.data());
    EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.begin() + size), expected) << size;
    EXPECT_EQ(decoded[size], 0x5A) << "written past the end at " << size;
  }
  EXPECT_EQ(HexDigit('f'), 15);
  EXPECT_EQ(HexDigit('G'), -1);
  // The low byte of 0x130 is 0x30, the digit '0', so a lookup that cut its argument to a byte
  // would give 0.
  EXPECT_EQ(HexDigit(0x130), -1);
}

}  // namespace
