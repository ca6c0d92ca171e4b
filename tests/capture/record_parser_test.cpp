// The record parser on its own: a good line's record, the first rule a bad
// line breaks with its exact message, one parser reused across lines, and
// the header.
#include "capture/record_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using quorl::capture::ParsedLine;
using quorl::capture::RecordParser;

// Two tests rely on what this line holds, among it an unknown field, an escape, a null name and
// two byte forms. Its thread, time, matching and exception differ from what a record has without
// these fields, which the test of the reused parser needs.
constexpr char kGood[] =
    "{\"call\": 7, \"phase\": \"out\", \"thread\": 2, \"time\": 0.5, \"api\": 3, \"id\": -1, "
    "\"function\": \"viRead\", \"ret\": 1, \"matching\": false, \"exception\": \"Boom\\u00e9\", "
    "\"later\": {\"a\": [1, null]}, \"values\": [{\"name\": \"buf\", \"type\": 10, \"hex\": "
    "\"00fF\"}, {\"name\": null, \"type\": 23, \"i16\": -2, \"abbreviated\": true, "
    "\"fullSize\": 9}]}";

// Parses into a new result, while the parser is the caller's and may have read other lines. The
// padded copy of the line is gone on return, so what the tests read from the result must not lie
// in the line.
ParsedLine Parse(RecordParser& parser, const std::string& line) {
  const simdjson::padded_string content(line);
  ParsedLine parsed;
  parser.ParseLine(content, parsed);
  return parsed;
}

TEST(RecordParser, AGoodLineGivesItsRecord) {
  RecordParser parser;
  const ParsedLine parsed = Parse(parser, kGood);
  ASSERT_TRUE(parsed.good) << parsed.message;
  // An unknown field is reported by its name and does not make the line bad.
  EXPECT_EQ(parsed.unknownNames, std::vector<std::string>{"later"});
  const quorl::CaptureRecord& out = parsed.record;
  EXPECT_EQ(out.call, 7u);
  EXPECT_TRUE(out.output);
  EXPECT_FALSE(out.matching);
  EXPECT_EQ(out.thread, 2u);
  // U+00E9 is kept as the one byte 0xE9, not as the two bytes of its UTF-8 form.
  EXPECT_EQ(out.exception, "Boom\xE9");
  // Two bytes from the hex digits "00fF" and two from the "i16" value.
  EXPECT_EQ(out.capturedBytes, 4);
  const auto& record = out.record;
  EXPECT_STREQ(record.GetFunctionName(), "viRead");
  EXPECT_EQ(record.GetFunctionId(), -1);
  EXPECT_EQ(record.GetReturnValueIndex(), 1);
  double seconds = 0;
  ASSERT_TRUE(record.GetTimeStamp(seconds));
  EXPECT_EQ(seconds, 0.5);
  ASSERT_EQ(record.GetArgCount(), 2);
  const void* bytes = nullptr;
  ASSERT_TRUE(record.GetArgData(0, bytes, 1, 2));
  // Compared by length, because the first byte is zero and would end a string comparison at once.
  EXPECT_EQ(std::memcmp(bytes, "\x00\xFF", 2), 0);
  ASSERT_TRUE(record.GetArgData(1, bytes, 1, 2));
  // -2 in 16 bits is 0xFFFE, and the low byte comes first.
  EXPECT_EQ(std::memcmp(bytes, "\xFE\xFF", 2), 0);
  int fullSize = 0;
  ASSERT_TRUE(record.GetArgFullSize(1, fullSize));
  // The full size stands beside the bytes and need not match them: this value holds 2 bytes and
  // states 9.
  EXPECT_EQ(fullSize, 9);
}

// Numbers of more digits than a double holds are read as the nearest
// double, as every other number is, in the time and in "f64" and "f32".
TEST(RecordParser, ANumberOfManyDigitsIsReadAsTheNearestDouble) {
  RecordParser parser;
  // Four ways to write a number whose nearest double is that of 0.1: with more digits than count,
  // short, with a long fraction, and as a long integer with a negative exponent.
  for (const char* number : {"0.1000000000000000055511151231257827", "0.1",
                             "1.00000000000000000000000000000000000001e-1",
                             "100000000000000000000000000000000000000e-39"}) {
    SCOPED_TRACE(number);
    const std::string line =
        std::string("{\"call\": 1, \"phase\": \"in\", \"time\": ") + number +
        ", \"api\": 3, \"id\": 1, \"function\": \"f\", \"values\": [{\"name\": \"a\", \"type\": "
        "20, \"f64\": " + number + "}, {\"name\": \"b\", \"type\": 18, \"f32\": " + number +
        "}]}";
    const ParsedLine parsed = Parse(parser, line);
    ASSERT_TRUE(parsed.good) << parsed.message;
    double seconds = 0;
    ASSERT_TRUE(parsed.record.record.GetTimeStamp(seconds));
    // Compared for equality on purpose: a result one step away from the nearest double must fail,
    // so a comparison with a tolerance would miss the point.
    EXPECT_EQ(seconds, 0.1);
    double f64 = 0;
    ASSERT_TRUE(parsed.record.record.GetArgReal64(0, f64));
    EXPECT_EQ(f64, 0.1);
    float f32 = 0;
    ASSERT_TRUE(parsed.record.record.GetArgReal32(1, f32));
    // The single-precision value has to equal the float nearest to 0.1, which is not the same
    // number as the double above.
    EXPECT_EQ(f32, 0.1f);
  }
}

// A good input record with text put in before its closing brace.
std::string With(const std::string& fields) {
  // The text is put right after the empty array, so it must bring its own leading comma, as ",
  // \"ret\": 0" does. With("") is a good record without values, and a field that the line already
  // has becomes a duplicate.
  return "{\"call\": 1, \"phase\": \"in\", \"api\": 3, \"id\": 300, \"function\": \"viWrite\", "
         "\"values\": []" +
         fields + "}";
}

// The text goes between the brackets of the array as it stands. It may hold several values with
// commas between them, or something that is no object at all.
std::string WithValue(const std::string& value) {
  return "{\"call\": 1, \"phase\": \"in\", \"api\": 3, \"id\": 300, \"function\": \"f\", "
         "\"values\": [" +
         value + "]}";
}

TEST(RecordParser, ABadLineIsRejectedWithTheMessageOfItsFirstBrokenRule) {
  // 65 arrays inside each other, one more than the 64 levels allowed.
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  const struct {
    std::string line;
    std::string message;
  } kCases[] = {
      {"[1]",                                                                             "not a JSON object"                                                },
      {"{\"call\": 1",                                                                    "invalid JSON: the object is not closed at the end of the line"    },
      {With("") + "}",                                                                    "trailing content after the object"                                },
      {"{\"phase\": \"in\", \"api\": 3, \"id\": 1, \"function\": \"f\", \"values\": []}",
       "missing field \"call\""                                                                                                                              },
      {With(", \"call\": 2"),                                                             "duplicate field \"call\""                                         },
      {With(", \"x\": 1, \"x\": 2"),                                                      "duplicate field \"x\""                                            },
      {With(", \"x\": " + deep),                                                          "field \"x\": nested more than 64 levels deep"                     },
      {With(", \"x\": [tru]"),                                                            "field \"x\": invalid JSON: bad literal"                           },
      {With(", \"thread\": -1"),                                                          "field \"thread\": must be an integer from 0 to 4294967295"        },
      {With(", \"time\": \"0\""),                                                         "field \"time\": must be a number"                                 },
      {With(", \"ret\": 0"),                                                              "field \"ret\": must be -1 for a record without values"            },
      {With(", \"matching\": true"),                                                      "field \"matching\": only output records have it"                  },
      {With(", \"exception\": \"x\""),                                                    "field \"exception\": only output records have it"                 },
      {"{\"call\": 0, \"phase\": \"in\", \"api\": 3, \"id\": 1, \"function\": \"f\", \"values\": "
       "[]}",                                                                      "field \"call\": must be an integer from 1 to 18446744073709551615"},
      {"{\"call\": 1, \"phase\": \"up\", \"api\": 3, \"id\": 1, \"function\": \"f\", \"values\": "
       "[]}",                                                                      "field \"phase\": must be \"in\" or \"out\""                       },
      {"{\"call\": 1, \"phase\": \"in\", \"api\": 64, \"id\": 1, \"function\": \"f\", \"values\": "
       "[]}",                                                                      "field \"api\": must be an integer from 0 to 63"                   },
      {"{\"call\": 1, \"phase\": \"in\", \"api\": 3, \"id\": 1, \"function\": \"a\\u0000\", "
       "\"values\": []}",                                                          "field \"function\": must not contain U+0000"                      },
      {WithValue("1"),                                                                    "value 0: must be an object"                                       },
      {WithValue("{\"hex\": \"00\"}"),                                                    "value 0: missing field \"type\""                                  },
      {WithValue("{\"type\": 1}"),
       "value 0: missing its bytes: one of the fields \"hex\", \"text\", \"u8\", \"u16\", "
       "\"u32\", \"u64\", \"i8\", \"i16\", \"i32\", \"i64\", \"f32\", \"f64\""                                                                               },
      {WithValue("{\"type\": 1.0, \"u8\": 1}"),
       "value 0: field \"type\": must be an integer from 0 to 4294967295"                                                                                    },
      {WithValue("{\"type\": 1, \"u8\": 1, \"hex\": \"00\"}"),
       "value 0: field \"hex\": a second byte form, after \"u8\""                                                                                            },
      {WithValue("{\"type\": 1, \"u8\": 256}"),
       "value 0: field \"u8\": must be an integer from 0 to 255"                                                                                             },
      {WithValue("{\"type\": 1, \"hex\": \"ABC\"}"),
       "value 0: field \"hex\": odd number of hexadecimal digits"                                                                                            },
      {WithValue("{\"type\": 1, \"hex\": \"0\\u0047\"}"),
       "value 0: field \"hex\": character 2 is not a hexadecimal digit"                                                                                      },
      {WithValue("{\"type\": 1, \"text\": \"a\\u0100\"}"),
       "value 0: field \"text\": character 2 is above U+00FF"                                                                                                },
      {WithValue("{\"type\": 1, \"f32\": 1e39}"),
       "value 0: field \"f32\": beyond the single-precision range"                                                                                           },
      {WithValue("{\"type\": 1, \"u8\": 1}, {\"type\": 1, \"u8\": 1, \"type\": 2}"),
       "value 1: duplicate field \"type\""                                                                                                                   },
      {WithValue("{\"type\": 1, \"u8\": 1, \"abbreviated\": 1}"),
       "value 0: field \"abbreviated\": must be true or false"                                                                                               },
  };
  // One parser reads all the bad lines in turn, so a line that is rejected must not change the
  // message of the next.
  RecordParser parser;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const ParsedLine parsed = Parse(parser, c.line);
    EXPECT_FALSE(parsed.good);
    // Running out of memory is told apart from a bad line, and none of these lines may be reported
    // as that.
    EXPECT_FALSE(parsed.outOfMemory);
    EXPECT_EQ(parsed.message, c.message);
  }
}

TEST(RecordParser, OneParserKeepsNothingOfALineForTheNext) {
  RecordParser parser;
  // The result is reused along with the parser, unlike in the tests that go through Parse, so both
  // must drop what the line before left in them.
  ParsedLine parsed;
  // From the second round on, the good line is read after a rejected one and a short one, not just
  // before them.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The braces are needed: with parentheses around kGood this would declare a function named
    // good that takes a string.
    const simdjson::padded_string good(std::string{kGood});
    parser.ParseLine(good, parsed);
    ASSERT_TRUE(parsed.good) << parsed.message;
    // Still 2 in later rounds: the values of earlier lines must not add up.
    EXPECT_EQ(parsed.record.record.GetArgCount(), 2);
    // A line rejected in its second value leaves no value, name or text behind.
    parsed.unknownNames.clear();
    // The first value is good and is read before the second is found to lack its bytes, so the
    // parser has begun a record when it rejects the line.
    const simdjson::padded_string bad(WithValue("{\"type\": 1, \"u8\": 1}, {\"type\": 1}"));
    parser.ParseLine(bad, parsed);
    EXPECT_FALSE(parsed.good);
    const simdjson::padded_string plain(With(""));
    parsed.unknownNames.clear();
    parser.ParseLine(plain, parsed);
    ASSERT_TRUE(parsed.good) << parsed.message;
    EXPECT_TRUE(parsed.unknownNames.empty());
    EXPECT_EQ(parsed.record.record.GetArgCount(), 0);
    EXPECT_EQ(parsed.record.exception, "");
    // A record without the field counts as matching, and below, one without "thread" is on thread
    // 1.
    EXPECT_TRUE(parsed.record.matching);
    EXPECT_EQ(parsed.record.thread, 1u);
    double seconds = 0;
    EXPECT_FALSE(parsed.record.record.GetTimeStamp(seconds));
  }
}

// Strings without escapes are taken from the line as they stand, others
// unescaped: either way a string gives the same record, or the same message.
TEST(RecordParser, AStringWrittenPlainlyOrEscapedGivesTheSameRecord) {
  // Puts the three texts between quotes without escaping them, so a caller can write the same
  // string plainly or with JSON escapes. The rest of the line is the same for both forms.
  const auto line = [](const std::string& phase, const std::string& function,
                       const std::string& name) {
    return "{\"call\": 1, \"phase\": \"" + phase + "\", \"api\": 3, \"id\": 1, \"function\": \"" +
           function + "\", \"values\": [{\"name\": \"" + name + "\", \"type\": 1, \"u8\": 7}]}";
  };
  const struct {
    std::string plain;
    std::string escaped;
    std::string message;  // empty: both good
  } kCases[] = {
      {line("in",  "viWrite",   "buf"),           line("\\u0069n",  "vi\\u0057rite", "b\\u0075f"), ""},
      {line("out", "viRead",    ""),              line("o\\u0075t", "viRea\\u0064",  ""),          ""},
      {line("in",  "f\xC3\xA9", "n\xE2\x82\xAC"), line("in",        "f\\u00e9",      "n\\u20ac"),  ""},
      {line("in",  "a/",        "b"),             line("in",        "a\\/",          "\\u0062"),   ""},
      {line("up",  "f",         "v"),             line("\\u0075p",  "f",             "v"),
       "field \"phase\": must be \"in\" or \"out\""                                                  },
      {line("inn", "f",         "v"),             line("i\\u006en", "f",             "v"),
       "field \"phase\": must be \"in\" or \"out\""                                                  },
  };
  RecordParser parser;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.escaped);
    // Both forms go through the same parser, the plain one first, so a buffer used for unescaping
    // is shared by the lines that follow.
    const ParsedLine plain = Parse(parser, c.plain);
    const ParsedLine escaped = Parse(parser, c.escaped);
    // An empty expected message stands for a good line, so goodness and message are checked
    // against the same entry.
    EXPECT_EQ(plain.good, c.message.empty()) << plain.message;
    EXPECT_EQ(escaped.good, c.message.empty()) << escaped.message;
    EXPECT_EQ(plain.message, c.message);
    EXPECT_EQ(escaped.message, c.message);
    // A rejected line has no record to compare; its message has been checked already.
    if (!plain.good || !escaped.good) continue;
    const auto& a = plain.record.record;
    const auto& b = escaped.record.record;
    EXPECT_EQ(plain.record.output, escaped.record.output);
    // The two records are held against each other and not against a fixed text, so the test says
    // nothing of how characters beyond ASCII are stored, only that both ways store them alike.
    EXPECT_STREQ(a.GetFunctionName(), b.GetFunctionName());
    const char* nameA = nullptr;
    const char* nameB = nullptr;
    ASSERT_TRUE(a.GetArgName(0, nameA));
    ASSERT_TRUE(b.GetArgName(0, nameB));
    EXPECT_STREQ(nameA, nameB);
    uint8_t byte = 0;
    // The byte comes after the name in the line, so it also shows that reading went on at the
    // right place behind an escaped string.
    ASSERT_TRUE(b.GetArgUInt8(0, byte));
    EXPECT_EQ(byte, 7);
  }
}

TEST(RecordParser, TheHeaderInEitherOrderAndWhatIsNoHeader) {
  using eHeader = RecordParser::eHeader;
  const struct {
    std::string line;
    eHeader header;
    // What the reader leaves in version, which is expected for lines that are no header too. A
    // repeated version or trailing content still leaves the 1 read before the fault, while 1.0
    // leaves 0, as it is not written as an integer.
    uint64_t version;
  } kCases[] = {
      {"{\"format\": \"quorl-capture\", \"version\": 1}",                 eHeader::kGood,       1},
      {"{\"version\": 1, \"format\": \"quorl-capture\", \"new\": [1]}",   eHeader::kGood,       1},
      {"{\"format\": \"quorl-capture\", \"version\": 2}",                 eHeader::kVersion,    2},
      {"{\"format\": \"quorl-capture\", \"version\": 1.0}",               eHeader::kNotCapture, 0},
      {"{\"format\": \"quorl\", \"version\": 1}",                         eHeader::kNotCapture, 0},
      {"{\"format\": \"quorl-capture\"}",                                 eHeader::kNotCapture, 0},
      {"{\"format\": \"quorl-capture\", \"version\": 1, \"version\": 1}", eHeader::kNotCapture, 1},
      {"{\"format\": \"quorl-capture\", \"version\": 1} {}",              eHeader::kNotCapture, 1},
      {"[]",                                                              eHeader::kNotCapture, 0},
  };
  // The same parser reads all the headers, so one that is refused must not spoil the next.
  RecordParser parser;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const simdjson::padded_string content(c.line);
    // Starts at 0, which is also what the table expects where no version is taken from the line.
    uint64_t version = 0;
    std::vector<std::string> unknown;
    // A right format with another version is kVersion and not kNotCapture, so a caller can name
    // the version it met.
    EXPECT_EQ(parser.ReadHeaderLine(content, version, unknown), c.header);
    EXPECT_EQ(version, c.version);
    // Unknown names are checked for the one line that has such a field. They do not keep it from
    // being a good header.
    if (c.line.find("\"new\"") != std::string::npos) {
      EXPECT_EQ(unknown, std::vector<std::string>{"new"});
    }
  }
}

}  // namespace
