#include "quorl/io/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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

// Long texts are tested eight bytes at a time: each byte, at each place of
// a text longer than two such words, comes out as it does alone.
TEST(JsonWriter, EveryByteAtEveryPlaceOfALongTextSurvives) {
  const auto alone = [](unsigned char byte) {
    std::string out;
    quorl::AppendJsonString(out, std::string(1, static_cast<char>(byte)));
    return out.substr(1, out.size() - 2);
  };
  for (int byte = 0; byte < 256; ++byte) {
    for (size_t place = 0; place < 19; ++place) {
      std::string text(19, 'a');
      text[place] = static_cast<char>(byte);
      std::string out;
      quorl::AppendJsonString(out, text);
      const std::string expected = "\"" + std::string(place, 'a') +
                                   alone(static_cast<unsigned char>(byte)) +
                                   std::string(18 - place, 'a') + "\"";
      ASSERT_EQ(out, expected) << "byte " << byte << " at " << place;
    }
  }
}

// A long text of escapes and plain runs, as binary messages are, is
// escaped a piece at a time: it comes out as its bytes do one by one,
// wherever the pieces end, and after what the text held before.
TEST(JsonWriter, ALongTextOfEscapesIsEveryByteEscapedAsAlone) {
  const auto alone = [](char byte) {
    std::string out;
    quorl::AppendJsonString(out, std::string(1, byte));
    return out.substr(1, out.size() - 2);
  };
  uint32_t seed = 1;
  for (const size_t size : {4095, 4096, 4097, 8193, 20000}) {
    std::string text;
    std::string expected = "before\"";
    for (size_t k = 0; k < size; ++k) {
      seed = seed * 1103515245 + 12345;
      // Runs of plain bytes between escapes of each kind, of every length.
      const char byte = (seed >> 16) % 3 == 0 ? 'p' : static_cast<char>(seed >> 20);
      text += byte;
      expected += alone(byte);
    }
    std::string out = "before";
    quorl::AppendJsonString(out, text);
    ASSERT_EQ(out, expected + "\"") << size << " bytes";
  }
}

// Nesting deeper than the writer keeps in one word separates as shallow
// nesting does.
TEST(JsonWriter, NestingPastSixtyFourLevelsKeepsItsSeparators) {
  std::string out;
  quorl::JsonWriter json(out);
  std::string expected;
  constexpr int kLevels = 70;
  for (int level = 0; level < kLevels; ++level) {
    json.BeginArray().Number(level);
    expected += "[" + std::to_string(level) + ", ";
  }
  expected.resize(expected.size() - 2);
  for (int level = kLevels - 1; level > 0; --level) {
    json.EndArray().Number(level);
    expected += "], " + std::to_string(level);
  }
  json.EndArray();
  expected += "]";
  EXPECT_EQ(out, expected);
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
  out.clear();
  json.BeginObject().EndObject().Strings({"a", "b\n"}).EndArray().Key("x").String("");
  json.EndObject();
  EXPECT_EQ(handedOn + out,
            "{\"n\": -3, \"pages\": [{\"ok\": true, \"rows\": []}, {}, [\"a\", \"b\\u000A\"]], "
            "\"x\": \"\"}");
}

// Times and shares: exact decimals without trailing zeros, null where no
// number can stand.
TEST(JsonWriter, DecimalsAreExactAndRealsRounded) {
  struct Case {
    int64_t units;
    int decimals;
    const char* json;
  };
  const Case decimals[] = {
      {0,         3,  "0"                    },
      {1500,      3,  "1.5"                  },
      {-1500,     3,  "-1.5"                 },
      {7,         3,  "0.007"                },
      {-7,        9,  "-0.000000007"         },
      {123000,    0,  "123000"               },
      {INT64_MIN, 18, "-9.223372036854775808"},
      {INT64_MAX, 0,  "9223372036854775807"  },
  };
  for (const Case& c : decimals) {
    std::string out;
    quorl::JsonWriter(out).Decimal(c.units, c.decimals);
    EXPECT_EQ(out, c.json) << c.units;
  }
  struct Real {
    double value;
    int decimals;
    const char* json;
  };
  const Real reals[] = {
      {0.018495000000000003,                     9, "0.018495"},
      {1.0,                                      9, "1"       },
      {-0.0000000001,                            9, "0"       },
      {2.5e-10,                                  9, "0"       },
      {0.0015,                                   3, "0.002"   },
      {1e300,                                    9, "null"    },
      {-1e10,                                    9, "null"    },
      {std::numeric_limits<double>::infinity(),  9, "null"    },
      {std::numeric_limits<double>::quiet_NaN(), 9, "null"    },
  };
  for (const Real& r : reals) {
    std::string out;
    quorl::JsonWriter json(out);
    json.BeginArray().Real(r.value, r.decimals).Null().EndArray();
    EXPECT_EQ(out, std::string("[") + r.json + ", null]") << r.value;
  }
}

}  // namespace
