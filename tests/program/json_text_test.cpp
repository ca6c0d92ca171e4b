/*
 * Runs a table of byte strings through AppendJsonString and compares each result with a literal
 * JSON string, covering plain text, quotes, backslashes, control bytes and bytes above 0x7E.
 */
#include "viewer/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonText, EveryByteSurvivesAsTheCharacterOfItsNumber) {
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"plain",               "\"plain\""                    },
      {"",                    "\"\""                         },
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {std::string("a\0b",    3),                              "\"a\\u0000b\""},
      {"\r\n\t\x1F",                     "\"\\u000D\\u000A\\u0009\\u001F\""                                        },
      {"\x7E\x7F\x80\xFF",                     "\"~\\u007F\\u0080\\u00FF\""},
  };
  for (const Case& c : cases) {
    // The x put in first shows that the function appends and leaves what out already holds.
    std::string out = "x";
    quorl::AppendJsonString(out, c.text);
    EXPECT_EQ(out, std::string("x") + c.json);
  }
}

}  // namespace
