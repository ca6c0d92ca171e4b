// The capture reader: lines it rejects, with their messages, and fields it warns about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/capture/capture_reading.h"

namespace quorl {
namespace {

using namespace capture_test;

// The fields of an input record of call 1 but its values.
const std::string kInFields = R"("call": 1, "phase": "in", "api": 3, "id": 259, "function": "f")";

struct tRejected {
  std::string line;
  std::string message;
};

// Each line is reported with its message on its line, and the line after it
// is read.
void ExpectRejected(const std::vector<tRejected>& rows) {
  for (const tRejected& row : rows) {
    SCOPED_TRACE(row.line);
    const tRead read = Read(kHeader + row.line + "\n" + kGoodLine + "\n");
    EXPECT_EQ(read.diagnostics, "c.jsonl:2: error: " + row.message + "\n");
    EXPECT_EQ(read.errors, 1);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].call, 99u);
    EXPECT_EQ(read.records[0].line, 3u);
  }
}

// One field with a value it does not take, and the message after the text
// `field "NAME": ` that names it.
struct tBadField {
  std::string name;
  std::string value;
  std::string message;
};

// The bad field comes first in its object, so that its error comes before
// any other the line has.
void ExpectBadFields(const std::vector<tBadField>& rows, const std::string& before,
                     const std::string& after, const std::string& where = "") {
  std::vector<tRejected> lines;
  for (const tBadField& row : rows) {
    lines.push_back({before + "\"" + row.name + "\": " + row.value + after,
                     where + "field \"" + row.name + "\": " + row.message});
  }
  ExpectRejected(lines);
}

TEST(CaptureReaderRejectTest, LinesThatAreNotOneJsonObject) {
  ExpectRejected({
      {"[1]",                          "not a JSON object"                                            },
      {"\"record\"",                   "not a JSON object"                                            },
      {"5",                            "not a JSON object"                                            },
      {"hello",                        "invalid JSON: missing or misplaced punctuation"               },
      {R"({"call": 1)",                "invalid JSON: the object is not closed at the end of the line"},
      {R"({"call": 1}})",              "trailing content after the object"                            },
      {R"({"call": 1} {"call": 2})",   "trailing content after the object"                            },
      {R"({"call" 1})",                "invalid JSON: missing or misplaced punctuation"               },
      {R"({"call": 1,})",              "invalid JSON: missing or misplaced punctuation"               },
      {"{\"function\": \"\xFF\"}",     "invalid UTF-8"                                                },
      {"{\"function\": \"\xC0\xAF\"}", "invalid UTF-8"                                                },
      {"{\"function\": \"a\tb\"}",     "invalid JSON: unescaped control character in a string"        },
      {R"({"function": "abc})",        "invalid JSON: unclosed string"                                },
  });
}

TEST(CaptureReaderRejectTest, RecordsWithoutARequiredFieldOrWithOneTwice) {
  const std::string values = R"("values": [])";
  ExpectRejected({
      {"{" + kInFields + "}",                                                       "missing field \"values\""  },
      {R"({"phase": "in", "api": 3, "id": 259, "function": "f", )" + values + "}",
       "missing field \"call\""                                                                                 },
      {R"({"call": 1, "api": 3, "id": 259, "function": "f", )" + values + "}",
       "missing field \"phase\""                                                                                },
      {R"({"call": 1, "phase": "in", "id": 259, "function": "f", )" + values + "}",
       "missing field \"api\""                                                                                  },
      {R"({"call": 1, "phase": "in", "api": 3, "function": "f", )" + values + "}",
       "missing field \"id\""                                                                                   },
      {R"({"call": 1, "phase": "in", "api": 3, "id": 259, )" + values + "}",
       "missing field \"function\""                                                                             },
      {"{" + kInFields + R"(, "api": 3, )" + values + "}",                          "duplicate field \"api\""   },
      {"{" + kInFields + ", " + values + R"(, "\u0076alues": []})",                 "duplicate field \"values\""},
  });
}

TEST(CaptureReaderRejectTest, RecordFieldsOfTheWrongKind) {
  const std::vector<tBadField> rows = {
      {"call",         "0",                            "must be an integer from 1 to 18446744073709551615" },
      {"call",         "18446744073709551616",         "must be an integer from 1 to 18446744073709551615" },
      {"call",         "1.0",                          "must be an integer from 1 to 18446744073709551615" },
      {"call",         "1e2",                          "must be an integer from 1 to 18446744073709551615" },
      {"call",         "\"1\"",                        "must be an integer from 1 to 18446744073709551615" },
      {"call",         "[1]",                          "must be an integer from 1 to 18446744073709551615" },
      {"call",         "01",                           "invalid JSON: bad number"                          },
      {"call",         "tru",                          "invalid JSON: bad literal"                         },
      {"call",         "[1 2]",                        "invalid JSON: missing or misplaced punctuation"    },
      {"phase",        "\"IN\"",                       "must be \"in\" or \"out\""                         },
      {"phase",        "1",                            "must be \"in\" or \"out\""                         },
      {"phase",        R"("\x")",                      "invalid JSON: bad string"                          },
      {"thread",       "-1",                           "must be an integer from 0 to 4294967295"           },
      {"thread",       "4294967296",                   "must be an integer from 0 to 4294967295"           },
      {"api",          "64",                           "must be an integer from 0 to 63"                   },
      {"api",          "-1",                           "must be an integer from 0 to 63"                   },
      {"id",           "2147483648",                   "must be an integer from -2147483648 to 2147483647" },
      {"id",           "-2147483649",                  "must be an integer from -2147483648 to 2147483647" },
      {"function",     "5",                            "must be a string"                                  },
      {"function",     "null",                         "must be a string"                                  },
      {"function",     R"("vi\u0000Write")",           "must not contain U+0000"                           },
      {"function",     R"("\q")",                      "invalid JSON: bad string"                          },
      {"function",     R"("\ud800")",                  "invalid JSON: bad string"                          },
      {"ret",          "-2",                           "must be -1 or the index of a value"                },
      {"ret",          "2147483648",                   "must be -1 or the index of a value"                },
      {"ret",          "0",                            "must be -1 for a record without values"            },
      {"suppressMark", "1",                            "must be true or false"                             },
      {"suppressMark", "\"true\"",                     "must be true or false"                             },
      {"time",         "\"1\"",                        "must be a number"                                  },
      {"time",         "1e400",                        "must be a number within the double-precision range"},
      {"matching",     "true",                         "only output records have it"                       },
      {"matching",     "0",                            "must be true or false"                             },
      {"exception",    "\"TypeError\"",                "only output records have it"                       },
      {"exception",    "\"\"",                         "only output records have it"                       },
      {"exception",    "1",                            "must be a string"                                  },
      {"exception",    "null",                         "must be a string"                                  },
      {"exception",    "[\"TypeError\"]",              "must be a string"                                  },
      {"exception",    R"("a\u0100")",                 "character 2 is above U+00FF"                       },
      {"exception",    "\"Error: \xE2\x82\xAC\"",      "character 8 is above U+00FF"                       },
      {"exception",    R"("\x")",                      "invalid JSON: bad string"                          },
      {"values",       "{}",                           "must be an array"                                  },
      {"values",       R"([{"type": 1, "u8": 1} {}])", "invalid JSON: missing or misplaced punctuation"    },
  };
  ExpectBadFields(rows, "{", ", " + kInFields + R"(, "values": []})");
  ExpectRejected({
      {"{" + kInFields + R"(, "ret": 1, "values": [{"type": 1, "u8": 1}]})",
       "field \"ret\": must be -1 or from 0 to 0"},
  });
}

TEST(CaptureReaderRejectTest, ValueObjectsWithoutATypeOrBytes) {
  const std::string line = "{" + kInFields + R"(, "values": [)";
  ExpectRejected({
      {line + "1]}",                                    "value 0: must be an object"       },
      {line + R"({"type": 1, "u8": 1}, []]})",          "value 1: must be an object"       },
      {line + R"({"u8": 1}]})",                         "value 0: missing field \"type\""  },
      {line + R"({"type": 1, "type": 1, "u8": 1}]})",   "value 0: duplicate field \"type\""},
      {line + R"({"type": 1, "u8": 1, "u8": 1}]})",     "value 0: duplicate field \"u8\""  },
      {line + R"({"type": 1, "name": "x"}]})",
       "value 0: missing its bytes: one of the fields \"hex\", \"text\", \"u8\", \"u16\", "
       "\"u32\", \"u64\", \"i8\", \"i16\", \"i32\", \"i64\", \"f32\", \"f64\""             },
      {line + R"({"type": 1, "hex": "00", "u8": 1}]})",
       "value 0: field \"u8\": a second byte form, after \"hex\""                          },
  });
}

TEST(CaptureReaderRejectTest, ValueFieldsOfTheWrongKind) {
  const std::vector<tBadField> rows = {
      {"type",        "-1",           "must be an integer from 0 to 4294967295"},
      {"type",        "4294967296",   "must be an integer from 0 to 4294967295"},
      {"name",        "1",            "must be a string or null"               },
      {"name",        "nul",          "invalid JSON: bad literal"              },
      {"name",        R"("a\u0000")", "must not contain U+0000"                },
      {"abbreviated", "1",            "must be true or false"                  },
      {"fullSize",    "-1",           "must be an integer from 0 to 2147483647"},
      {"fullSize",    "2147483648",   "must be an integer from 0 to 2147483647"},
  };
  ExpectBadFields(rows, "{" + kInFields + R"(, "values": [{)", R"(, "type": 1, "u8": 1}]})",
                  "value 0: ");
}

TEST(CaptureReaderRejectTest, ByteFormsOfTheWrongKind) {
  const std::vector<tBadField> rows = {
      {"hex",  R"("123")",              "odd number of hexadecimal digits"                  },
      {"hex",  R"("0G")",               "character 2 is not a hexadecimal digit"            },
      {"hex",  R"("00 11")",            "character 3 is not a hexadecimal digit"            },
      {"hex",  R"("0\u0100")",          "character 2 is not a hexadecimal digit"            },
      {"hex",  "12",                    "must be a string"                                  },
      {"hex",  R"("\u00")",             "invalid JSON: bad string"                          },
      {"text", R"("a\u0100")",          "character 2 is above U+00FF"                       },
      {"text", "\"ab\xC4\x81\"",        "character 3 is above U+00FF"                       },
      {"text", "\"\xE2\x82\xAC\"",      "character 1 is above U+00FF"                       },
      {"text", "\"\xF0\x9F\x98\x80\"",  "character 1 is above U+00FF"                       },
      {"text", R"("\ud83d\ude00")",     "character 1 is above U+00FF"                       },
      {"text", R"("\x")",               "invalid JSON: bad string"                          },
      {"text", "null",                  "must be a string"                                  },
      {"u8",   "256",                   "must be an integer from 0 to 255"                  },
      {"u8",   "-1",                    "must be an integer from 0 to 255"                  },
      {"u8",   "1.0",                   "must be an integer from 0 to 255"                  },
      {"u8",   "\"1\"",                 "must be an integer from 0 to 255"                  },
      {"u16",  "65536",                 "must be an integer from 0 to 65535"                },
      {"u32",  "4294967296",            "must be an integer from 0 to 4294967295"           },
      {"u64",  "-1",                    "must be an integer from 0 to 18446744073709551615" },
      {"i8",   "128",                   "must be an integer from -128 to 127"               },
      {"i8",   "-129",                  "must be an integer from -128 to 127"               },
      {"i16",  "-32769",                "must be an integer from -32768 to 32767"           },
      {"i32",  "2147483648",            "must be an integer from -2147483648 to 2147483647" },
      {"i64",  "9223372036854775808",
       "must be an integer from -9223372036854775808 to 9223372036854775807"                },
      {"f32",  "3.4028235677973366e38", "beyond the single-precision range"                 },
      {"f32",  "3.5e38",                "beyond the single-precision range"                 },
      {"f32",  "-3.5e38",               "beyond the single-precision range"                 },
      {"f32",  "\"1\"",                 "must be a number"                                  },
      {"f64",  "true",                  "must be a number"                                  },
      {"f64",  "-1e400",                "must be a number within the double-precision range"},
      {"f64",  "1.",                    "invalid JSON: bad number"                          },
  };
  ExpectBadFields(rows, "{" + kInFields + R"(, "values": [{"type": 1, )", "}]}", "value 0: ");
}

TEST(CaptureReaderRejectTest, UnknownFieldsThatAreNotValidJson) {
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  const std::vector<tBadField> rows = {
      {"x", "[1 2]",        "invalid JSON: missing or misplaced punctuation"},
      {"x", R"({"a" 1})",   "invalid JSON: missing or misplaced punctuation"},
      {"x", "tru",          "invalid JSON: bad literal"                     },
      {"x", "01",           "invalid JSON: bad number"                      },
      {"x", "-",            "invalid JSON: bad number"                      },
      {"x", R"("\q")",      "invalid JSON: bad string"                      },
      {"x", R"({"\q": 1})", "invalid JSON: bad string"                      },
      {"x", deep,           "nested more than 64 levels deep"               },
  };
  ExpectBadFields(rows, "{", ", " + kInFields + R"(, "values": []})");
  const std::vector<tBadField> inValue = {
      {"y", "[1,]", "invalid JSON: missing or misplaced punctuation"},
  };
  ExpectBadFields(inValue, "{" + kInFields + R"(, "values": [{"type": 1, "u8": 1, )", "}]}",
                  "value 0: ");
}

TEST(CaptureReaderTest, WarnsOnceForEachUnknownFieldName) {
  const std::string deep = std::string(63, '[') + std::string(63, ']');
  const std::string longName = std::string(70, 'n');
  const std::string output =
      R"({"call": 1, "phase": "out", "api": 3, "id": 259, "function": "f", "values": [], )"
      R"("x": {"deep": )" +
      deep + R"(}, "big": 123456789012345678901234567890, "huge": -1.5E+400, ")" + longName +
      R"(": ""})";
  const tRead read =
      Read(kHeader +
           InputLine(R"({"type": 1, "u8": 1, "x": [1, {"a": null}], "q\"\u0001": false})",
                     R"("x": 1, )") +
           "\n" + output + "\n" + InputLine("", R"("x": 1, "x": 2, )") + "\n");
  EXPECT_EQ(read.diagnostics,
            "c.jsonl:2: warning: unknown field \"x\"\n"
            "c.jsonl:2: warning: unknown field \"q\\\"\\u0001\"\n"
            "c.jsonl:3: warning: unknown field \"big\"\n"
            "c.jsonl:3: warning: unknown field \"huge\"\n"
            "c.jsonl:3: warning: unknown field \"" +
                std::string(64, 'n') +
                "...\"\n"
                "c.jsonl:4: error: duplicate field \"x\"\n");
  EXPECT_EQ(read.errors, 1);
  EXPECT_EQ(read.records.size(), 2u);
}

TEST(CaptureReaderTest, StopsWarningAfterAHundredUnknownNames) {
  std::string fields;
  for (int i = 0; i < 150; ++i) fields += "\"n" + std::to_string(i) + "\": 0, ";
  const tRead read = Read(kHeader + InputLine("", fields) + "\n" +
                          R"({"call": 1, "phase": "out", "api": 3, "id": 259, "function": "f", )"
                          R"("values": [], "n0": 1, "other": 1})"
                          "\n");
  std::string want;
  for (int i = 0; i < 100; ++i)
    want += "c.jsonl:2: warning: unknown field \"n" + std::to_string(i) + "\"\n";
  want += "c.jsonl:2: warning: more than 100 unknown field names; no more are reported\n";
  EXPECT_EQ(read.diagnostics, want);
  EXPECT_EQ(read.records.size(), 2u);
}

}  // namespace
}  // namespace quorl
