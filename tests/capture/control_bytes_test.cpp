// The one escape of control bytes that every text output writes.
#include "capture/control_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ControlBytes, EscapesEachControlByteAndLeavesTheRest) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
  // clang-format off
      {"viRead (0x00001004)",                  "viRead (0x00001004)"              },
      {"\x1B]0;TITLE\x07\x1B[2J",              "\\x1B]0;TITLE\\x07\\x1B[2J"       },
      {"a\nb\rc",                              "a\\nb\\rc"                        },
      {std::string("\0\x01\x1F\x7F", 4),       "\\x00\\x01\\x1F\\x7F"             },
      // A tab, a backslash, a blank and bytes from 0x80 stand as they are.
      {"\t\\ \x80\xE9\xFF",                    "\t\\ \x80\xE9\xFF"                },
      {"\r\n",                                 "\\r\\n"                           },
      {"",                                     ""                                 },
  // clang-format on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quorl::Escaped(c.text), c.shown) << c.text;
    // Escaped text holds no control byte: escaping it again changes nothing.
    EXPECT_EQ(quorl::Escaped(c.shown), c.shown);
  }
  std::string out = "kept ";
  quorl::AppendEscaped(out, "\n");
  EXPECT_EQ(out, "kept \\n");
}

// Texts longer than one step of 16 bytes, each byte in turn a control byte
// or one next to them (the tab, a blank, 0x80, 0xFF): each at every place.
TEST(ControlBytes, FindsAControlByteAtEveryPlaceOfALongText) {
  const std::string plain = "0123456789abcdefghijklmnopqrstuvwxyzABCDEF\t\x80\xFF ";
  for (const char byte :
       {'\0', '\x01', '\n', '\r', '\x1B', '\x1F', '\x7F', '\t', ' ', '\x80', '\xFF'}) {
    for (size_t at = 0; at < plain.size(); ++at) {
      std::string text = plain;
      text[at] = byte;
      std::string shown;
      for (const char c : text) {
        if (quorl::IsControlByte(static_cast<unsigned char>(c)))
          quorl::AppendByteEscape(shown, static_cast<unsigned char>(c));
        else
          shown += c;
      }
      EXPECT_EQ(quorl::Escaped(text), shown) << static_cast<int>(byte) << " at " << at;
    }
  }
}

}  // namespace
