// The scanners of JSON text beside simdjson: a string's characters walked
// in its raw text, the end of a plain run, and the grammar of a number.
#include "capture/json_scanners.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using quorl::capture::eWalk;
using quorl::capture::FindQuoteOrBackslash;
using quorl::capture::IsJsonNumber;
using quorl::capture::kNotPlain;
using quorl::capture::kWide;
using quorl::capture::PlainStringLength;
using quorl::capture::WalkString;

// The text with the padding every parsed line has after it.
std::string Padded(const std::string& text) {
  // The tests pass an end pointer at the size of the raw text, so the padding can be read but does
  // not belong to the string. The result must be kept in a variable while pointers into it are in
  // use.
  return text + std::string(64, '\0');
}

// How a walk ended together with the characters handed over before it did.
struct tWalked {
  eWalk walk;
  std::vector<uint32_t> characters;
};

// Walks raw with a taker that refuses the character after the first stopAt ones; with the default
// it refuses none. The characters are copied out, so the result outlives the padded text.
tWalked Walk(const std::string& raw, size_t stopAt = SIZE_MAX) {
  const std::string padded = Padded(raw);
  tWalked walked;
  walked.walk = WalkString(padded.data(), padded.data() + raw.size(), [&](uint32_t c) {
    if (walked.characters.size() == stopAt) return false;
    walked.characters.push_back(c);
    return true;
  });
  return walked;
}

TEST(JsonScanners, AStringWalksAsItsCharactersUpToItsClosingQuote) {
  const struct {
    std::string raw;  // after the opening quote
    std::vector<uint32_t> characters;
  } kCases[] = {
      {"\"",                                      {}                                            },
      {"ab\"tail",                                {'a', 'b'}                                    },
      {"\\\"\\\\\\/\\b\\f\\n\\r\\t\"",            {'"', '\\', '/', '\b', '\f', '\n', '\r', '\t'}},
      {"\\u0000\\u00fF\\u0041\"",                 {0x00, 0xFF, 'A'}                             },
      {"\\u0100\\uD83D\\uDE00\"",                 {kWide, kWide, kWide}                         },
      {"\xC2\x80\xC3\xBF\"",                      {0x80, 0xFF}                                  },
      {"\xC4\x80\xE2\x82\xAC\xF0\x9F\x98\x80x\"", {kWide, kWide, kWide, 'x'}                    },
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.raw);
    const tWalked walked = Walk(c.raw);
    EXPECT_EQ(walked.walk, eWalk::kDone);
    EXPECT_EQ(walked.characters, c.characters);
  }
}

TEST(JsonScanners, BadEscapesControlCharactersAndAMissingQuoteAreInvalid) {
  for (const std::string raw :
       {"", "abc", "\\", "\\x\"", "\\u12\"", "\\u12G4\"", "a\x01\"", "\\u00", "tab\there\""}) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(Walk(raw).walk, eWalk::kInvalid);
  }
}

TEST(JsonScanners, TheTakerStopsTheWalk) {
  // 'a' and 'b' are taken and 'c' is refused, so the refused character is not in the list and the
  // closing quote is not reached.
  const tWalked walked = Walk("abc\"", 2);
  EXPECT_EQ(walked.walk, eWalk::kStopped);
  EXPECT_EQ(walked.characters, (std::vector<uint32_t>{'a', 'b'}));
}

TEST(JsonScanners, FindsTheFirstQuoteOrBackslashAtAnyPlaceInAWord) {
  // Lengths 0 to 20 put the byte at every offset of an 8-byte or 16-byte word, and into the word
  // after it.
  for (size_t length = 0; length <= 20; ++length) {
    for (const char found : {'"', '\\'}) {
      std::string text(length, 'a');
      text += found;
      // More matches right behind the first, so that giving any but the first one fails.
      text += "\"\\";
      const std::string padded = Padded(text);
      const char* end = padded.data() + text.size();
      SCOPED_TRACE(std::to_string(length) + " bytes before " + found);
      EXPECT_EQ(FindQuoteOrBackslash(padded.data(), end), padded.data() + length);
      // Not past the end, though the word read holds it.
      EXPECT_EQ(FindQuoteOrBackslash(padded.data(), padded.data() + length),
                padded.data() + length);
    }
  }
}

TEST(JsonScanners, PlainStringsAreCountedOthersAreNot) {
  const struct {
    std::string raw;
    bool hex;
    // Characters before the closing quote, which is not counted; a string that is not closed has
    // no length.
    size_t length;
  } kCases[] = {
      {"\"",                       true,  0        },
      {"0123456789abcdefABCDEF\"", true,  22       },
      {"00G0\"",                   true,  kNotPlain},
      {"00\\u0030\"",              true,  kNotPlain},
      {"0000",                     true,  kNotPlain},
      {"*IDN?~ \"",                false, 7        },
      {"line\\n\"",                false, kNotPlain},
      {"\x7F\"",                   false, kNotPlain},
      {"\xC3\xA9\"",               false, kNotPlain},
      {"open",                     false, kNotPlain},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.raw);
    const std::string padded = Padded(c.raw);
    EXPECT_EQ(PlainStringLength(padded.data(), padded.data() + c.raw.size(), c.hex), c.length);
  }
}

TEST(JsonScanners, NumbersByJsonsGrammar) {
  // Only the form is judged, not the size: 1e999 is beyond a double and still a number. Blanks may
  // follow the number, but " 1" below shows that none may come before it.
  for (const char* number : {"0", "-0", "7", "-12", "1.5", "0.0", "1e5", "1E+5", "-2.5e-300",
                             "123456789012345678901234567890", "1e999", "3 ", "4\t\r\n"}) {
    SCOPED_TRACE(number);
    EXPECT_TRUE(IsJsonNumber(number));
  }
  for (const char* other : {"", "-", "+1", "01", "1.", ".5", "1e", "1e+", "0x10", "1.5.2", "NaN",
                            "Infinity", "--1", " 1", "1 2"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(IsJsonNumber(other));
  }
}

}  // namespace
