// The capture reader: the records and values it reads, and their bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/capture/capture_reading.h"

namespace quorl {
namespace {

using namespace capture_test;

// One call is followed from its input record to its output record. The fields are checked twice,
// in the CaptureRecord and through the getters of the record object inside it, since both have to
// agree.
TEST(CaptureReaderTest, ReadsBothRecordsOfACall) {
  const tRead read = Read(
      kHeader +
      R"({"call": 2, "phase": "in", "thread": 1, "api": 3, "id": 259, "function": "viWrite", )"
      R"("ret": -1, "values": [{"name": "vi", "type": 33, "u32": 1}, )"
      R"({"name": "buf", "type": 10, "hex": "0012FF00"}, )"
      R"({"name": "*buf", "type": 10, "text": "*IDN?\n"}, {"name": "count", "type": 1, "u32": 6}, )"
      R"({"name": "retCount", "type": 2, "hex": "1012FF00"}]})"
      "\n"
      R"({"call": 2, "phase": "out", "thread": 1, "api": 3, "id": 259, "function": "viWrite", )"
      R"("ret": 1, "values": [{"name": "*retCount", "type": 1, "u32": 6}, )"
      R"({"name": "status", "type": 23, "u32": 0}]})"
      "\n");
  ASSERT_TRUE(read.header) << read.fatal;
  EXPECT_EQ(read.diagnostics, "");
  EXPECT_EQ(read.errors, 0);
  ASSERT_EQ(read.records.size(), 2u);

  const CaptureRecord& in = read.records[0];
  EXPECT_EQ(in.call, 2u);
  EXPECT_FALSE(in.output);
  EXPECT_EQ(in.line, 2u);
  EXPECT_EQ(in.record.GetCallId(), 2u);
  EXPECT_EQ(in.record.GetThreadId(), 1u);
  EXPECT_EQ(in.record.GetApiType(), 3);
  EXPECT_EQ(in.record.GetFunctionId(), 259);
  EXPECT_STREQ(in.record.GetFunctionName(), "viWrite");
  EXPECT_EQ(in.record.GetReturnValueIndex(), -1);
  EXPECT_FALSE(in.record.IsOutputRecord());
  ASSERT_EQ(in.record.GetArgCount(), 5);
  const char* names[] = {"vi", "buf", "*buf", "count", "retCount"};
  const uint32_t types[] = {33, 10, 10, 1, 2};
  // The three arrays run in step with the values of the input line. Numbers come out in
  // little-endian order, so "u32": 6 is 06000000, while "hex" digits are taken in the order
  // written and "text" gives one byte for each character: *IDN? and a line feed are six bytes.
  const char* bytes[] = {"01000000", "0012FF00", "2A49444E3F0A", "06000000", "1012FF00"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const char* name = nullptr;
    ASSERT_TRUE(in.record.GetArgName(i, name));
    EXPECT_STREQ(name, names[i]);
    uint32_t type = 0;
    in.record.GetArgType(i, type);
    EXPECT_EQ(type, types[i]);
    EXPECT_EQ(Bytes(in.record, i), bytes[i]);
  }

  const CaptureRecord& out = read.records[1];
  EXPECT_EQ(out.call, 2u);
  EXPECT_TRUE(out.output);
  // The output line has no "matching" field, so true is the default here.
  EXPECT_TRUE(out.matching);
  EXPECT_EQ(out.line, 3u);
  EXPECT_TRUE(out.record.IsOutputRecord());
  EXPECT_TRUE(out.record.IsMatchingOutput());
  // "ret" is a zero-based index into the values of its own record: 1 is "status", the same place
  // FindArg gives below. The input record has no return value yet and carries -1.
  EXPECT_EQ(out.record.GetReturnValueIndex(), 1);
  ASSERT_EQ(out.record.GetArgCount(), 2);
  EXPECT_EQ(Bytes(out.record, 0), "06000000");
  EXPECT_EQ(out.record.FindArg("status"), 1);
  // The output record closes call 2, which leaves nothing open and one closed interval holding
  // just that id.
  EXPECT_EQ(read.openCalls, 0u);
  EXPECT_EQ(read.closedIntervals, 1u);
}

// The type stays 1 in every row while the number of bytes goes from 0 to 8, so it is the byte form
// field and not the type that sets the size of a value.
TEST(CaptureReaderTest, EachByteFormGivesItsLittleEndianBytes) {
  struct tCase {
    std::string form;  // the byte form field of a value of type 1
    std::string bytes;
  };
  // Rows worth a second look: 258 is 0x0102 and gives 0201. The raw UTF-8 pair C3 A9 is U+00E9 and
  // gives the single byte E9. An integer -0 is plain zero, but the float -0.0 keeps its sign bit
  // in the last byte. 3.4028235677973362e38 lies above the largest float yet still rounds down to
  // it, so it is accepted, and 1e-50 rounds to zero without an error.
  const tCase cases[] = {
      {R"("hex": "0012ff00")",                    "0012FF00"          },
      {R"("hex": "aBcD")",                        "ABCD"              },
      {R"("hex": "")",                            ""                  },
      {R"("hex": "\u0030\u0061")",                "0A"                },
      {R"("text": "*IDN?\n")",                    "2A49444E3F0A"      },
      {R"("text": "\u0000\u00ff\"\\\/\b\f\r\t")", "00FF225C2F080C0D09"},
      {"\"text\": \"\xC3\xA9\xC2\x80\"",          "E980"              },
      {R"("text": "")",                           ""                  },
      {R"("u8": 0)",                              "00"                },
      {R"("u8": 255)",                            "FF"                },
      {R"("u16": 258)",                           "0201"              },
      {R"("u32": 4294967295)",                    "FFFFFFFF"          },
      {R"("u64": 1)",                             "0100000000000000"  },
      {R"("u64": 18446744073709551615)",          "FFFFFFFFFFFFFFFF"  },
      {R"("i8": -128)",                           "80"                },
      {R"("i8": 127)",                            "7F"                },
      {R"("i16": -2)",                            "FEFF"              },
      {R"("i32": -2147483648)",                   "00000080"          },
      {R"("i64": -9223372036854775808)",          "0000000000000080"  },
      {R"("i64": 9223372036854775807)",           "FFFFFFFFFFFFFF7F"  },
      {R"("i64": -0)",                            "0000000000000000"  },
      {R"("f32": 1.5)",                           "0000C03F"          },
      {R"("f32": 1)",                             "0000803F"          },
      {R"("f32": -0.0)",                          "00000080"          },
      {R"("f32": 3.4028234663852886e38)",         "FFFF7F7F"          },
      {R"("f32": 3.4028235e38)",                  "FFFF7F7F"          },
      {R"("f32": -3.4028235677973362e38)",        "FFFF7FFF"          },
      {R"("f32": 1e-50)",                         "00000000"          },
      {R"("f64": -2.5)",                          "00000000000004C0"  },
      {R"("f64": 1)",                             "000000000000F03F"  },
      {R"("f64": 1.7976931348623157e308)",        "FFFFFFFFFFFFEF7F"  },
  };
  for (const tCase& row : cases) {
    SCOPED_TRACE(row.form);
    // Each form is wrapped in the smallest useful capture, a header and one input record with a
    // single value, so that a diagnostic can only come from the form under test.
    const tRead read = Read(kHeader + InputLine(R"({"type": 1, )" + row.form + "}"));
    EXPECT_EQ(read.diagnostics, "");
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(Bytes(read.records[0].record, 0), row.bytes);
  }
}

// Every byte value, through both string forms, against encoders written
// here, in a value long enough to cross any buffer boundary.
TEST(CaptureReaderTest, EveryByteValueRoundTripsThroughHexAndText) {
  std::string bytes;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated. The state is
  // unsigned, where overflow wraps modulo 2^32 and is well defined.
  uint32_t state = 12345;
  for (int i = 0; i < 70000; ++i) {
    state = state * 1103515245u + 12345u;
    // The first 256 bytes are the values 0 to 255 in order, which guarantees that each one occurs.
    // The rest take the top eight bits of the state, because the low bits of such a generator
    // repeat after short periods.
    bytes += static_cast<char>(i < 256 ? i : static_cast<int>(state >> 24));
  }
  std::string hex;
  std::string text;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
    if (b < 0x20) {
      text += "\\u00";
      text += kDigits[b >> 4];
      text += kDigits[b & 0xF];
    } else if (b == '"' || b == '\\') {
      text += '\\';
      text += c;
    } else if (b >= 0x80) {
      // Bytes from 0x80 up stand for the characters U+0080 to U+00FF and need two bytes in UTF-8.
      // For 0xE9, the top two bits give 0xC0 | 3 = C3 and the low six give 0x80 | 0x29 = A9. The
      // shift binds tighter than the bitwise or, so no parentheses are needed.
      text += static_cast<char>(0xC0 | b >> 6);
      text += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      text += c;
    }
  }
  // Both encodings go into one record, hex as value 0 and text as value 1, and both must decode to
  // the same bytes.
  const tRead read = Read(kHeader + InputLine(R"({"type": 10, "hex": ")" + hex + R"("}, )" +
                                              R"({"type": 10, "text": ")" + text + R"("})"));
  EXPECT_EQ(read.diagnostics, "");
  ASSERT_EQ(read.records.size(), 1u);
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    int size = 0;
    const char* data = nullptr;
    read.records[0].record.GetArgSize(index, size);
    read.records[0].record.GetArgString(index, data, size);
    // The size has to be right before the next line builds a string of bytes.size() characters
    // from data; with a shorter value that would read past its end.
    ASSERT_EQ(size, static_cast<int>(bytes.size()));
    // The strings are compared inside EXPECT_TRUE so that a mismatch does not print two values of
    // 70000 binary bytes.
    EXPECT_TRUE(std::string(data, bytes.size()) == bytes);
  }
}

// A value needs only its type and a byte form. A missing name and a null name both mean no name,
// whereas "" is a name that happens to be empty. Without their fields, abbreviated is false and
// fullSize is 0, not the number of bytes present.
TEST(CaptureReaderTest, ValueFieldsAndTheirDefaults) {
  struct tCase {
    std::string value;
    bool hasName;
    std::string name;
    uint32_t type;
    bool abbreviated;
    int fullSize;
  };
  const tCase cases[] = {
      {R"({"name": "buf", "type": 10, "u8": 1})",                                        true,  "buf",        10,          false, 0  },
      {R"({"type": 10, "u8": 1})",                                                       false, "",           10,          false, 0  },
      {R"({"name": null, "type": 10, "u8": 1})",                                         false, "",           10,          false, 0  },
      {R"({"name": "", "type": 10, "u8": 1})",                                           true,  "",           10,          false, 0  },
      {R"({"name": "*b\u00e9", "type": 10, "u8": 1})",                                   true,  "*b\xC3\xA9", 10,          false, 0  },
 // The bytes may come before the name and the type.
      {R"({"hex": "00", "abbreviated": true, "fullSize": 100, "type": 0, "name": "x"})", true,  "x",
       0,                                                                                                                  true,  100},
      {R"({"type": 4294967295, "u8": 1, "fullSize": 2147483647})",                       false, "",           4294967295u, false,
       2147483647                                                                                                                    },
      {R"({"type": 99, "u8": 1, "abbreviated": false})",                                 false, "",           99,          false, 0  },
  };
  for (const tCase& row : cases) {
    SCOPED_TRACE(row.value);
    const tRead read = Read(kHeader + InputLine(row.value));
    EXPECT_EQ(read.diagnostics, "");
    ASSERT_EQ(read.records.size(), 1u);
    const IQuorlLoggerImpl& record = read.records[0].record;
    EXPECT_EQ(record.HasArgName(0), row.hasName);
    const char* name = nullptr;
    if (row.hasName && record.GetArgName(0, name)) {
      EXPECT_EQ(name, row.name);
    }
    uint32_t type = 0;
    EXPECT_TRUE(record.GetArgType(0, type));
    EXPECT_EQ(type, row.type);
    // The variable starts as the opposite of the expected answer, and fullSize below starts at -1,
    // which no row expects. A getter that returns true without writing its result is thereby
    // caught.
    bool abbreviated = !row.abbreviated;
    EXPECT_TRUE(record.IsArgAbbreviated(0, abbreviated));
    EXPECT_EQ(abbreviated, row.abbreviated);
    int fullSize = -1;
    EXPECT_TRUE(record.GetArgFullSize(0, fullSize));
    EXPECT_EQ(fullSize, row.fullSize);
  }
}

// The output line spelled out here leaves out thread, ret, time, suppressMark and matching, so the
// values checked in the loop are what the reader fills in: thread 1, return index -1, no time
// stamp and no suppressed mark.
TEST(CaptureReaderTest, RecordFieldsTakeTheirDefaults) {
  const tRead read = Read(kHeader + InputLine("") + "\n" +
                          R"({"call": 1, "phase": "out", "api": 3, "id": 259, "function": "f", )"
                          R"("values": []})");
  ASSERT_EQ(read.records.size(), 2u);
  for (const CaptureRecord& record : read.records) {
    SCOPED_TRACE(record.line);
    EXPECT_EQ(record.thread, 1u);
    EXPECT_EQ(record.record.GetThreadId(), 1u);
    EXPECT_EQ(record.record.GetReturnValueIndex(), -1);
    EXPECT_FALSE(record.record.IsExportMarkSuppressed());
    EXPECT_FALSE(record.record.HasTimeStamp());
    // The matching flag defaults to true on the input record as well, where there is no output to
    // match.
    EXPECT_TRUE(record.matching);
    EXPECT_TRUE(record.record.IsMatchingOutput());
    EXPECT_TRUE(record.record.IsEmpty());
  }
  EXPECT_FALSE(read.records[0].record.IsOutputRecord());
  EXPECT_TRUE(read.records[1].record.IsOutputRecord());
}

TEST(CaptureReaderTest, RecordFieldsAtTheEndsOfTheirRanges) {
  const tRead read = Read(
      kHeader +
      R"({"values": [{"type": 1, "u8": 0}], "time": 1.25, "suppressMark": true, "ret": 0, )"
      R"("function": "vi\u0057rite", "id": -1, "api": 63, "thread": 4294967295, "phase": "in", )"
      R"("call": 4294967297})"
      "\n"
      R"({"\u0063all": 4294967297, "phase": "out", "matching": false, "api": 0, "id": 2147483647, )"
      R"("function": "", "time": -3, "values": []})"
      "\n");
  EXPECT_EQ(read.diagnostics, "");
  ASSERT_EQ(read.records.size(), 2u);
  const CaptureRecord& in = read.records[0];
  // The id is 2^32 + 1. CaptureRecord keeps it whole, while the record object has room for 32 bits
  // and is left with 1.
  EXPECT_EQ(in.call, 4294967297u);
  EXPECT_EQ(in.record.GetCallId(), 1u);  // the low 32 bits
  EXPECT_EQ(in.thread, 4294967295u);
  EXPECT_EQ(in.record.GetThreadId(), 4294967295u);
  EXPECT_EQ(in.record.GetApiType(), 63);
  EXPECT_EQ(in.record.GetFunctionId(), -1);
  EXPECT_STREQ(in.record.GetFunctionName(), "viWrite");
  EXPECT_EQ(in.record.GetReturnValueIndex(), 0);
  EXPECT_TRUE(in.record.IsExportMarkSuppressed());
  double seconds = 0;
  EXPECT_TRUE(in.record.GetTimeStamp(seconds));
  // 1.25 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ(seconds, 1.25);

  const CaptureRecord& out = read.records[1];
  EXPECT_EQ(out.call, 4294967297u);
  EXPECT_FALSE(out.matching);
  EXPECT_FALSE(out.record.IsMatchingOutput());
  EXPECT_EQ(out.record.GetApiType(), 0);
  EXPECT_EQ(out.record.GetFunctionId(), 2147483647);
  EXPECT_STREQ(out.record.GetFunctionName(), "");
  // A time may be negative and may be written as an integer. The variable still holds 1.25 from
  // the input record, so a getter that did not write to it would fail the next check.
  EXPECT_TRUE(out.record.GetTimeStamp(seconds));
  EXPECT_EQ(seconds, -3);
}

// The exception text is kept in the CaptureRecord beside the record object and not inside it. An
// empty text and a missing field give the same result, so a reader of the record cannot tell the
// two apart.
TEST(CaptureReaderTest, OutputRecordsKeepTheTextOfTheExceptionTheyRaised) {
  struct tCase {
    std::string field;  // the "exception" field, or nothing
    std::string bytes;  // what the record keeps
  };
  // The second row gives its length because the text contains a zero byte: 17 letters, then line
  // feed, tab, quote, backslash, slash, zero, B5 and FF make 25.
  const tCase cases[] = {
      {R"("exception": "TypeError: read() takes 3 positional arguments", )",
       "TypeError: read() takes 3 positional arguments"  },
 // Escapes and characters up to U+00FF, raw or escaped, are one byte each.
      {R"("exception": "KeyboardInterrupt\n\t\"\\\/\u0000\u00b5\u00FF", )",
       std::string("KeyboardInterrupt\n\t\"\\/\0\xB5\xFF", 25)},
      {"\"exception\": \"caf\xC3\xA9\", ",                                                                    "caf\xE9"              },
      {R"("exception": "", )",                                                                    ""            },
      {"",                                                                    ""                                  },
  };
  for (const tCase& row : cases) {
    SCOPED_TRACE(row.field);
    const tRead read = Read(kHeader + InputLine("") + "\n" + OutputLine(row.field) + "\n");
    EXPECT_EQ(read.diagnostics, "");
    ASSERT_EQ(read.records.size(), 2u);
    // The text belongs to the output record alone; the input record of the same call stays without
    // one.
    EXPECT_EQ(read.records[0].exception, "");
    EXPECT_EQ(read.records[1].exception, row.bytes);
    // The record object is as it is without the field.
    EXPECT_EQ(read.records[1].record.GetReturnValueIndex(), -1);
    EXPECT_EQ(read.records[1].record.GetArgCount(), 0);
    // The length of the exception text is not counted as captured bytes, so even the longest row
    // leaves 0.
    EXPECT_EQ(read.records[1].capturedBytes, 0);
  }
}

TEST(CaptureReaderTest, BlankLinesAndCarriageReturnsCountAsLines) {
  const tRead read = Read(
      "{\"format\": \"quorl-capture\", \"version\": 1}\r\n"
      "\r\n"
      "\n"
      " \t \r\n" +
      InputLine("{\"type\": 1, \"text\": \"a\"}") + "\r\n\r\n" +
      R"({"api": 64})"
      "\r\n" +
      R"({"call": 1, "phase": "out", "api": 3, "id": 259, "function": "f", )"
      R"("values": []})");
  EXPECT_EQ(read.diagnostics, "c.jsonl:7: error: field \"api\": must be an integer from 0 to 63\n");
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[0].line, 5u);
  EXPECT_EQ(Bytes(read.records[0].record, 0), "61");
  EXPECT_EQ(read.records[1].line, 8u);  // the last line needs no line feed
  EXPECT_TRUE(read.records[1].output);
}

// Records are parsed into places that later blocks reuse: a record without
// the field must not keep the exception of one read there before.
TEST(CaptureReaderTest, AnExceptionStaysWithItsOwnRecord) {
  std::string capture = kHeader;
  const int calls = 20000;  // several MiB: many more blocks than are in flight
  for (int call = 1; call <= calls; ++call) {
    const std::string id = std::to_string(call);
    // Calls 1 to 10000 raise and calls 10001 to 20000 do not, so the second half is parsed into
    // places that held a text before. The call id in each text also shows up a text that landed on
    // another raising call.
    const std::string raised =
        call <= calls / 2 ? R"("exception": "TypeError )" + id + R"(", )" : "";
    capture += R"({"call": )" + id +
               R"(, "phase": "in", "api": 3, "id": 258, "function": "viRead", "values": [)"
               R"({"name": "count", "type": 1, "u32": 256}]})"
               "\n"
               R"({"call": )" +
               id + R"(, "phase": "out", "api": 3, "id": 258, "function": "viRead", )" + raised +
               R"("values": [{"name": "*retCount", "type": 1, "u32": 0}]})"
               "\n";
  }
  int wrong = 0;
  const tRead read = Read(capture, [&](const CaptureRecord& record) {
    const std::string expected =
        record.output && record.call <= calls / 2 ? "TypeError " + std::to_string(record.call) : "";
    // The increment runs for every mismatch, because it stands right after the comparison, but
    // only the first three are printed. A general fault would otherwise give thousands of
    // messages.
    if (record.exception != expected && ++wrong <= 3)
      ADD_FAILURE() << "line " << record.line << ": \"" << record.exception << "\"";
  });
  // The braces refuse a narrowing conversion from int, so this compiles only while calls is a
  // compile-time constant.
  EXPECT_EQ(read.count, size_t{2 * calls});
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(read.diagnostics, "");
}

// Each bad line must cost exactly one diagnostic, after which reading goes on at the next line.
// The two good records at the end show that the reader is still in step.
TEST(CaptureReaderTest, LongLinesAreReadOrRejectedWhole) {
  const size_t length = 16 << 20;
  std::string hex;
  // Four digits are added length / 4 times, which makes 16777216 digits and so 8388608 bytes, the
  // length / 2 checked below.
  for (size_t i = 0; i < length / 4; ++i) hex += "00ff";
  // The bracket lines nest about 16 million levels deep, which a parser that calls itself for each
  // level could not survive. The last line has no line feed and must be read all the same.
  const tRead read = Read(kHeader +                                            //
                          std::string(length, 'x') + "\n" +                    // garbage
                          R"({"call": ")" + std::string(length, 'a') + "\n" +  // an open string
                          "{\"x\": " + std::string(length, '[') + "\n" +       // deep nesting
                          std::string(length, '[') + std::string(length, ']') + "\n" +
                          InputLine(R"({"type": 10, "hex": ")" + hex + R"("})") + "\n" + kGoodLine);
  // The line of balanced brackets is refused for not being an object, whereas the one that starts
  // with a brace is refused for not being closed.
  EXPECT_EQ(read.diagnostics,
            "c.jsonl:2: error: invalid JSON: missing or misplaced punctuation\n"
            "c.jsonl:3: error: invalid JSON: unclosed string\n"
            "c.jsonl:4: error: invalid JSON: the object is not closed at the end of the line\n"
            "c.jsonl:5: error: not a JSON object\n");
  ASSERT_EQ(read.records.size(), 2u);
  int size = 0;
  read.records[0].record.GetArgSize(0, size);
  EXPECT_EQ(size, static_cast<int>(length / 2));
  EXPECT_EQ(Bytes(read.records[0].record, 0).substr(0, 8), "00FF00FF");
  EXPECT_EQ(read.records[1].call, 99u);
}

// Buffers this long are checked and decoded in parts: a fault in any part,
// or where two parts meet, must read as it does in a short buffer.
TEST(CaptureReaderTest, LongHexBuffersReadAsShortOnesDo) {
  // This is 25165824 digits. The number is even, so the pattern ends on a whole byte, and it
  // divides by 2, 3 and 4, so the positions in the rows are exact.
  const size_t digits = 24 << 20;
  std::string pattern;  // the digits of every byte value, in turn
  static constexpr char kDigits[] = "0123456789abcdef";
  // The low eight bits of i are written as two digits, high one first, so the pattern runs from 00
  // to ff and starts again every 512 characters.
  for (size_t i = 0; pattern.size() < digits; ++i) {
    pattern += kDigits[(i >> 4) & 0xF];
    pattern += kDigits[i & 0xF];
  }
  struct tRow {
    size_t at;          // where the bad character goes, or npos
    std::string bad;    // what it is
    std::string error;  // empty: the line reads
  };
  // The faults sit at the start, at a third, in the middle and at the last digit. Messages count
  // characters from 1, hence the + 1: index 8388608 is reported as character 8388609. The last row
  // replaces the final digit with nothing, which leaves an odd count.
  const std::vector<tRow> rows = {
      {std::string::npos, "",        ""                                                                   },
      {0,                 "g",       "character 1 is not a hexadecimal digit"                             },
      {digits / 3,        "x",
       "character " + std::to_string(digits / 3 + 1) + " is not a hexadecimal digit"                      },
      {digits / 2,        " ",
       "character " + std::to_string(digits / 2 + 1) + " is not a hexadecimal digit"                      },
      {digits - 1,        "z",       "character " + std::to_string(digits) + " is not a hexadecimal digit"},
      {digits / 4,        "\\u0041", ""                                                                   },
      {digits - 1,        "",        "odd number of hexadecimal digits"                                   },
  };
  for (const tRow& row : rows) {
    SCOPED_TRACE(row.at);
    std::string hex = pattern;
    std::string expected = pattern;
    if (row.at != std::string::npos) {
      // An escape stands for the digit it replaces.
      hex.replace(row.at, 1, row.bad);
      // The escape is six characters in the line but one digit of the value, so everything after
      // it is shifted by five in the raw text. Index 6291456 is the first digit of byte 3145728,
      // whose digits are 00, and that byte becomes A0.
      if (row.bad == "\\u0041") expected[row.at] = 'A';
    }
    const tRead read = Read(kHeader + InputLine(R"({"type": 10, "hex": ")" + hex + R"("})") + "\n");
    // A fault anywhere drops the whole record and gives one message, so there are no bytes left to
    // compare for such a row.
    if (!row.error.empty()) {
      EXPECT_EQ(read.diagnostics, "c.jsonl:2: error: value 0: field \"hex\": " + row.error + "\n");
      EXPECT_TRUE(read.records.empty());
      continue;
    }
    EXPECT_EQ(read.diagnostics, "");
    ASSERT_EQ(read.records.size(), 1u);
    std::string upper = expected;
    // Bytes gives upper case digits while the pattern is in lower case. The cast to unsigned char
    // is needed because std::toupper is undefined for negative values other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(Bytes(read.records[0].record, 0) == upper);
  }
}

}  // namespace
}  // namespace quorl
