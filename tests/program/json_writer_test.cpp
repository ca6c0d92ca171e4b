/*
 * Checks JSON text built in a caller's string, first single strings escaped by AppendJsonString,
 * then a nested document from JsonWriter. The writer stays bound to one string, which the second
 * test empties halfway, so the two parts joined must equal the text of an unbroken run.
 */
#include "viewer/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonWriter, EveryByteSurvivesAsTheCharacterOfItsNumber) {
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
    std::string out = "x";
    quorl::AppendJsonString(out, c.text);
    EXPECT_EQ(out, std::string("x") + c.json);
  }
}

// The one layout of quorl's output, nested, and the text handed on and
// emptied between two calls, as a long sheet's is.
TEST(JsonWriter, SeparatesMembersAndElementsAcrossTextHandedOn) {
  std::string out;
  std::string handedOn;
  quorl::JsonWriter json(out);
  json.BeginObject().Key("n").Number(-3).Key("pages").BeginArray();
  json.BeginObject().Key("ok").Bool(true).Key("rows").BeginArray().EndArray().EndObject();
  handedOn += out;
  // The text handed on ends after an object inside the open pages array. The comma before the next
  // {} therefore has to come from state the writer keeps apart from out, which is empty here.
  out.clear();
  json.BeginObject().EndObject().Strings({"a", "b\n"}).EndArray().Key("x").String("");
  json.EndObject();
  EXPECT_EQ(handedOn + out,
            "{\"n\": -3, \"pages\": [{\"ok\": true, \"rows\": []}, {}, [\"a\", \"b\\u000A\"]], "
            "\"x\": \"\"}");
}

}  // namespace
