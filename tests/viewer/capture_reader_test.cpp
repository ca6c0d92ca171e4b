#include "viewer/capture_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "tests/support/capture_lines.h"

namespace quorl {
namespace {

using nQuorlLog210::IQuorlLoggerImpl;

const std::string& kHeader = quorl_test::kCaptureHeader;
// The full text of the fatal message, with the name c.jsonl that ReadFrom gives the reader. The
// line is 1 in it, even where a good header follows on a later line.
const std::string kNotCapture =
    "c.jsonl:1: error: not a quorl capture: the first line must be "
    "{\"format\": \"quorl-capture\", \"version\": 1}";

// An input record of call 1 with these values; extra fields go first.
std::string InputLine(const std::string& values, const std::string& extra = "") {
  // extra goes in front of the required fields, so it must be empty or end with a comma and a
  // space. No line feed is added: callers append one where another line follows, and leaving it
  // out makes this the unterminated last line of the capture.
  return "{" + extra + R"("call": 1, "phase": "in", "api": 3, "id": 259, "function": "f", )" +
         R"("values": [)" + values + "]}";
}

// A line that reads well, to show that reading goes on after a bad one.
const std::string kGoodLine =
    R"({"call": 99, "phase": "in", "api": 1, "id": 7, "function": "g", "values": []})";

// Everything that reading a whole capture gives.
struct tRead {
  // What ReadHeader returned. When it is false, fatal holds the reason and the tests expect no
  // records.
  bool header = false;
  // Holds either the reason the header was refused or the failure that ended reading later. It
  // stays empty when the capture was read to its end.
  std::string fatal;
  std::vector<CaptureRecord> records;
  std::string diagnostics;
  // Counts rejected lines. Warnings and a failing stream leave it at 0.
  int errors = 0;
  size_t openCalls = 0;
  // The number of runs of consecutive closed call ids, not of closed calls: calls 1, 2 and 3
  // closed count as one, calls 1 and 3 as two.
  size_t closedIntervals = 0;
};

// Takes any stream, so that a test can pass one that fails. Next is called even after a refused
// header, which lets the header tests show that no record comes out in that case.
tRead ReadFrom(std::istream& in) {
  std::ostringstream diagnostics;
  CaptureReader reader(in, "c.jsonl", diagnostics);
  tRead read;
  read.header = reader.ReadHeader(read.fatal);
  // One record object serves every call of Next, and the vector keeps copies. What a test sees in
  // records is therefore what was there at the time, whatever the reader later writes into the
  // object.
  CaptureRecord record;
  while (reader.Next(record)) read.records.push_back(record);
  // The header's message takes precedence. FatalMessage is asked only when the header was
  // accepted, to pick up a stream that failed further on.
  if (read.fatal.empty()) read.fatal = reader.FatalMessage();
  read.diagnostics = diagnostics.str();
  // The counts are taken after the last record, so they describe the end of the capture.
  // CaptureStepTest is for the values on the way there.
  read.errors = reader.ErrorCount();
  read.openCalls = reader.OpenCallCount();
  read.closedIntervals = reader.ClosedIntervalCount();
  return read;
}

// The stream lives here while the reader is a local of ReadFrom, so the reader is gone before the
// stream is.
tRead Read(const std::string& capture) {
  std::istringstream in(capture);
  return ReadFrom(in);
}

// The captured bytes of a value in upper-case hexadecimal, written
// independently of the reader's decoding.
std::string Bytes(const IQuorlLoggerImpl& record, int index) {
  // A value that gives no size returns a text that is not hexadecimal, so it cannot be mistaken
  // for an empty value, which gives an empty string.
  int size = -1;
  if (!record.GetArgSize(index, size)) return "<no value>";
  const void* data = nullptr;
  // The value is read back as single bytes in memory order, whatever its type: a u32 of 1 shows as
  // 01000000, not as 00000001.
  record.GetArgData(index, data, 1, size);
  std::string hex;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < size; ++i) {
    const uint8_t byte = static_cast<const uint8_t*>(data)[i];
    // The high half of the byte comes first: 0x2A gives '2' and then 'A'.
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// Follows one call through both its records and checks each field that the two lines set. The
// calls after it in the capture, if there were any, would not matter: the output record closes
// call 2, which leaves a single closed interval.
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

  // The call number is kept twice, in the CaptureRecord and in the record object inside it, so
  // both are checked. The same holds for whether the record is an output record.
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
  // The expected bytes follow from the line above: the text *IDN? with its line feed is 2A 49 44
  // 4E 3F 0A, and the count of 6 as a u32 is 06 00 00 00. The hex fields pass through as they are
  // written.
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
  EXPECT_TRUE(out.matching);
  EXPECT_EQ(out.line, 3u);
  EXPECT_TRUE(out.record.IsOutputRecord());
  EXPECT_TRUE(out.record.IsMatchingOutput());
  EXPECT_EQ(out.record.GetReturnValueIndex(), 1);
  ASSERT_EQ(out.record.GetArgCount(), 2);
  EXPECT_EQ(Bytes(out.record, 0), "06000000");
  // FindArg gives the index of the value by name; status is the second value, so 1.
  EXPECT_EQ(out.record.FindArg("status"), 1);
  // The input record opened call 2 and the output record closed it, so nothing is open and the
  // closed ids are the single interval from 2 to 2.
  EXPECT_EQ(read.openCalls, 0u);
  EXPECT_EQ(read.closedIntervals, 1u);
}

// The type stays 1 for every form, which shows that the form alone decides how many bytes a value
// has: a u64 gives eight bytes and a text of no characters gives none.
TEST(CaptureReaderTest, EachByteFormGivesItsLittleEndianBytes) {
  struct tCase {
    std::string form;  // the byte form field of a value of type 1
    std::string bytes;
  };
  // A u16 of 258 is 0x0102 and so gives 0201. An i64 of -0 is plain zero, while an f32 of -0.0
  // keeps its sign bit. The f32 rows near 3.4028235e38 round to the largest finite float; the
  // negative one is the last double before the halfway point to the next power of two, and
  // ByteFormsOfTheWrongKind refuses the double after it. 1e-50 is too small for a float and
  // becomes zero rather than an error. Raw UTF-8 such as C3 A9 is one character, U+00E9, and gives
  // the one byte E9.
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
    // The record has no line feed after it, so each row also reads a last line that ends with the
    // capture.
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
  // A fixed seed makes the bytes the same on each run, so a failure can be repeated.
  uint32_t state = 12345;
  for (int i = 0; i < 70000; ++i) {
    state = state * 1103515245u + 12345u;
    // The first 256 bytes are 0 to 255 in order, so each value is there at least once. The rest
    // come from the top eight bits of the state and mix plain, escaped and two-byte characters in
    // no regular pattern, so that they fall differently on whatever boundaries the reader has.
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
      // A quote would end the string and a backslash would start an escape, so each gets a
      // backslash before it.
      text += '\\';
      text += c;
    } else if (b >= 0x80) {
      // Text stands for bytes through the characters U+0000 to U+00FF, and those from 0x80 up take
      // two bytes in UTF-8. For 0xE9 the top two bits give C3 and the low six give A9.
      text += static_cast<char>(0xC0 | b >> 6);
      text += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      text += c;
    }
  }
  // Both forms are in the same record, the hex at index 0 and the text at index 1, and must come
  // out as the same bytes.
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
    ASSERT_EQ(size, static_cast<int>(bytes.size()));
    // The length is given because the data holds zero bytes, which would end a plain C string
    // early. Comparing inside EXPECT_TRUE keeps a failure from printing 70000 bytes twice.
    EXPECT_TRUE(std::string(data, bytes.size()) == bytes);
  }
}

// Only the type and one byte form are required in a value. Each row leaves out or sets some of the
// others, and the record must report the defaults: no name, not abbreviated, a full size of 0.
TEST(CaptureReaderTest, ValueFieldsAndTheirDefaults) {
  struct tCase {
    std::string value;
    bool hasName;
    std::string name;
    uint32_t type;
    bool abbreviated;
    int fullSize;
  };
  // A name that is null is the same as none, while an empty string is a name that has no
  // characters. fullSize is taken as written even without abbreviated, as the row with 2147483647
  // shows.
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
    // Starts as the opposite of what is expected, so a getter that returns true without setting it
    // fails the test. The -1 for fullSize below does the same, since no row expects it.
    bool abbreviated = !row.abbreviated;
    EXPECT_TRUE(record.IsArgAbbreviated(0, abbreviated));
    EXPECT_EQ(abbreviated, row.abbreviated);
    int fullSize = -1;
    EXPECT_TRUE(record.GetArgFullSize(0, fullSize));
    EXPECT_EQ(fullSize, row.fullSize);
  }
}

// Neither line has thread, ret, suppressMark, time or matching. The defaults are thread 1, no
// return value, no suppressed mark, no time stamp and a matching output, and the input record
// reports the last of these too.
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
  // The full 64-bit id is kept here, and pairing uses it: 4294967297 is 2^32 + 1, so its low 32
  // bits alone would make it look like call 1.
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
  EXPECT_EQ(seconds, 1.25);

  // The two records are a pair by their call id alone. The api, id and function of the output
  // record differ from those of the input record, and that gives no diagnostic.
  const CaptureRecord& out = read.records[1];
  EXPECT_EQ(out.call, 4294967297u);
  EXPECT_FALSE(out.matching);
  EXPECT_FALSE(out.record.IsMatchingOutput());
  EXPECT_EQ(out.record.GetApiType(), 0);
  EXPECT_EQ(out.record.GetFunctionId(), 2147483647);
  EXPECT_STREQ(out.record.GetFunctionName(), "");
  EXPECT_TRUE(out.record.GetTimeStamp(seconds));
  EXPECT_EQ(seconds, -3);
}

// An output record of call 1 without values; extra fields go first.
std::string OutputLine(const std::string& extra) {
  // As with InputLine, extra must be empty or end with a comma and a space. The record is accepted
  // only after an input record for call 1, which the caller has to put before it.
  return "{" + extra + R"("call": 1, "phase": "out", "api": 3, "id": 258, "function": "viRead", )" +
         R"("ret": -1, "values": []})";
}

// The text is kept as bytes, one for each character up to U+00FF, in the way of text values. An
// empty exception and a missing one both read as the empty string.
TEST(CaptureReaderTest, OutputRecordsKeepTheTextOfTheExceptionTheyRaised) {
  struct tCase {
    std::string field;  // the "exception" field, or nothing
    std::string bytes;  // what the record keeps
  };
  // The second row gives its length because the text holds a zero byte: 17 letters, then eight
  // characters written as escapes, make 25. Without the length the expected string would end
  // before the zero.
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
    // The input record is there only to open call 1, since an output record without an open call
    // is refused.
    const tRead read = Read(kHeader + InputLine("") + "\n" + OutputLine(row.field) + "\n");
    EXPECT_EQ(read.diagnostics, "");
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].exception, "");
    EXPECT_EQ(read.records[1].exception, row.bytes);
    // The record object is as it is without the field.
    EXPECT_EQ(read.records[1].record.GetReturnValueIndex(), -1);
    EXPECT_EQ(read.records[1].record.GetArgCount(), 0);
    // The text of the exception is not counted among the captured bytes, which are those of
    // values, and this record has none.
    EXPECT_EQ(read.records[1].capturedBytes, 0);
  }
}

// The fields of an input record of call 1 but its values.
const std::string kInFields = R"("call": 1, "phase": "in", "api": 3, "id": 259, "function": "f")";

// One bad line without its line feed, and the message without the file name, line number and
// severity that ExpectRejected puts before it.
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
    // The whole output is compared, so a second message for the same line, or a warning besides
    // the error, fails the row.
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
  // The value as it stands in the JSON text, so a string brings its own quotes, and text that is
  // not JSON can be given too.
  std::string value;
  std::string message;
};

// The bad field comes first in its object, so that its error comes before
// any other the line has.
void ExpectBadFields(const std::vector<tBadField>& rows, const std::string& before,
                     const std::string& after, const std::string& where = "") {
  std::vector<tRejected> lines;
  for (const tBadField& row : rows) {
    // With before as an opening brace, the row api and 64 gives {"api": 64, and then the required
    // fields, and the message reads field "api": must be an integer from 0 to 63. The required
    // fields name api again, but the expected message shows that the first fault decides.
    lines.push_back({before + "\"" + row.name + "\": " + row.value + after,
                     where + "field \"" + row.name + "\": " + row.message});
  }
  ExpectRejected(lines);
}

// A fault in the JSON is reported ahead of what the record lacks: {"call": 1 has no phase either,
// yet the message is about the open object.
TEST(CaptureReaderRejectTest, LinesThatAreNotOneJsonObject) {
  // The first three lines are valid JSON of another kind and get a message of their own. In the
  // last one the string takes in the closing brace, so the string and not the object is reported
  // as unclosed. C0 AF is an overlong form of a slash, which UTF-8 forbids, so it is refused like
  // the stray FF.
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

// Takes each required field out in turn, and then gives one twice. Optional fields are not named
// here, since RecordFieldsTakeTheirDefaults reads records without them.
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

// The rows stand just outside the ranges that other tests accept: 64 for api where 63 reads,
// 4294967296 for thread where 4294967295 reads.
TEST(CaptureReaderRejectTest, RecordFieldsOfTheWrongKind) {
  // A value of the wrong kind is still checked as JSON: [1] is refused as no integer, but [1 2]
  // for its missing comma. An integer must be written as one, so 1.0 and 1e2 are refused. The
  // verdict that only output records have a field depends on the phase, which comes after the
  // field in these lines, while a value of the wrong kind is reported as such even on an input
  // record. Characters are counted from 1 and not in bytes: in Error: and a euro sign, the sign is
  // character 8.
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
  // The index is judged against the values of the record, which come later in the line than ret
  // does. One value leaves only the index 0, so 1 is refused with the range from 0 to 0.
  ExpectRejected({
      {"{" + kInFields + R"(, "ret": 1, "values": [{"type": 1, "u8": 1}]})",
       "field \"ret\": must be -1 or from 0 to 0"},
  });
}

TEST(CaptureReaderRejectTest, ValueObjectsWithoutATypeOrBytes) {
  // The part up to the opening bracket of values; each row writes the value objects and the
  // closing brackets itself.
  const std::string line = "{" + kInFields + R"(, "values": [)";
  // Values are counted from 0, so the fault in the second of two is reported for value 1. The same
  // byte form twice is a duplicate field, while two different forms give a message that names
  // both, since a value has one source for its bytes.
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

// The same kinds of fault as in record fields, one level down. The message has the index of the
// value before the name of the field.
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
  // The bad field stands before a good type and a good byte form, so the value lacks nothing and
  // the bad field is the first thing to report.
  ExpectBadFields(rows, "{" + kInFields + R"(, "values": [{)", R"(, "type": 1, "u8": 1}]})",
                  "value 0: ");
}

// Each row is the only byte form of its value, and nothing but closing brackets follows it. The
// type before it is good.
TEST(CaptureReaderRejectTest, ByteFormsOfTheWrongKind) {
  // A bad digit is reported before an odd length: 00 11 has five characters, but the message is
  // about character 3. Positions count characters, so C4 81 after ab is character 3, and a
  // surrogate pair is a single character. The first f32 row lies halfway between the largest float
  // and the next power of two, where rounding to even would give infinity; the double just below
  // it still reads in EachByteFormGivesItsLittleEndianBytes.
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
  // The type is before the bad field here, and not after it as in the other tables. Putting a good
  // byte form after the bad one would bring a second form into the line.
  ExpectBadFields(rows, "{" + kInFields + R"(, "values": [{"type": 1, )", "}]}", "value 0: ");
}

// An unknown field is skipped but must still be valid JSON. The rows expect the error alone, so a
// field that fails gives no warning that it is unknown.
TEST(CaptureReaderRejectTest, UnknownFieldsThatAreNotValidJson) {
  // One level more than the 64 allowed. Levels are counted from the value of the unknown field, as
  // the test of warnings below shows with a value that is exactly 64 deep.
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
  // An unknown field inside a value object goes through the same check, and its message names the
  // value.
  const std::vector<tBadField> inValue = {
      {"y", "[1,]", "invalid JSON: missing or misplaced punctuation"},
  };
  ExpectBadFields(inValue, "{" + kInFields + R"(, "values": [{"type": 1, "u8": 1, )", "}]}",
                  "value 0: ");
}

TEST(CaptureReaderTest, WarnsOnceForEachUnknownFieldName) {
  // The object that holds this adds one level, so the value of x is 64 deep and is just accepted.
  const std::string deep = std::string(63, '[') + std::string(63, ']');
  // Six characters more than a warning prints; the rest of the name is replaced by three dots.
  const std::string longName = std::string(70, 'n');
  // The numbers in big and huge fit neither a 64-bit integer nor a double. That is no fault in an
  // unknown field, where a number only has to be well formed, though the same 1e400 is refused for
  // time.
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
  // Names inside an unknown value, such as a and deep, are not reported. The quote and the control
  // character in q are printed as escapes, so a name from the capture cannot break a message over
  // two lines.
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
  // The two lines with mere warnings are read as records, and only the line with the duplicate is
  // dropped.
  EXPECT_EQ(read.records.size(), 2u);
}

// The limit is on names and not on lines: all 150 are in one record, and the record is still read.
TEST(CaptureReaderTest, StopsWarningAfterAHundredUnknownNames) {
  std::string fields;
  for (int i = 0; i < 150; ++i) fields += "\"n" + std::to_string(i) + "\": 0, ";
  // The second record has a name already reported and one that is new. Neither gives a message, so
  // the limit holds for the rest of the capture and its notice is not repeated.
  const tRead read = Read(kHeader + InputLine("", fields) + "\n" +
                          R"({"call": 1, "phase": "out", "api": 3, "id": 259, "function": "f", )"
                          R"("values": [], "n0": 1, "other": 1})"
                          "\n");
  std::string want;
  for (int i = 0; i < 100; ++i)
    want += "c.jsonl:2: warning: unknown field \"n" + std::to_string(i) + "\"\n";
  // Comes once, on the line where the name after the hundredth was met.
  want += "c.jsonl:2: warning: more than 100 unknown field names; no more are reported\n";
  EXPECT_EQ(read.diagnostics, want);
  EXPECT_EQ(read.records.size(), 2u);
}

// Without a good header nothing is read. Each refused capture must give its message, no
// diagnostics and no records, even if a good record follows.
TEST(CaptureReaderTest, TheHeaderMustComeFirst) {
  struct tCase {
    std::string capture;
    std::string fatal;  // empty: the header is good
  };
  const std::string record = kGoodLine + "\n";
  // A blank line is skipped among records but not before the header. Another version gets its own
  // message, while a version written as 1.0 or given twice makes the line no header at all. The
  // accepted ones show what may vary: the order of the fields, a carriage return, a missing line
  // feed and a byte order mark. The binary row is written in two literals because E is a
  // hexadecimal digit and would become part of the escape, and gives its length of 6 because it
  // holds a zero byte.
  const tCase cases[] = {
      {"",                                                                  "c.jsonl: error: empty file, no capture header"},
      {record,                                                              kNotCapture                                    },
      {"\n" + kHeader + record,                                             kNotCapture                                    },
      {"  \n" + kHeader + record,                                           kNotCapture                                    },
      {"{\"format\": \"quorl-capture\"}\n",                                 kNotCapture                                    },
      {"{\"version\": 1}\n",                                                kNotCapture                                    },
      {"{\"format\": \"quorl\", \"version\": 1}\n",                         kNotCapture                                    },
      {"{\"format\": \"quorl-capture\", \"version\": \"1\"}\n",             kNotCapture                                    },
      {"{\"format\": \"quorl-capture\", \"version\": 1.0}\n",               kNotCapture                                    },
      {"{\"format\": \"quorl-capture\", \"version\": 1, \"version\": 1}\n", kNotCapture                                    },
      {"{\"format\": \"quorl-capture\", \"version\": 1} x\n",               kNotCapture                                    },
      {"[\"quorl-capture\", 1]\n",                                          kNotCapture                                    },
      {std::string("\x7F"
                   "ELF\0\1",                                        6),
       kNotCapture},
      {"{\"format\": \"quorl-capture\", \"version\": 2}\n" + record,
       "c.jsonl:1: error: capture version 2 is not supported; this reader reads version 1"                                                      },
      {"{\"format\": \"quorl-capture\", \"version\": 0}\n",
       "c.jsonl:1: error: capture version 0 is not supported; this reader reads version 1"         },
      {kHeader + record,                                                                   ""                                                                                         },
      {kHeader,                                                                   ""                  },
      {"{\"format\": \"quorl-capture\", \"version\": 1}",                                                                   ""                                               },
      {"{\"version\":1,\"format\":\"quorl-capture\"}\r\n" + record,                                                                   ""        },
      {"\xEF\xBB\xBF" + kHeader + record,                                                                   ""                                                                         },
  };
  for (const tCase& row : cases) {
    SCOPED_TRACE(row.capture);
    const tRead read = Read(row.capture);
    EXPECT_EQ(read.header, row.fatal.empty());
    EXPECT_EQ(read.fatal, row.fatal);
    // A refused header is reported through the message of ReadHeader alone; nothing is written to
    // the diagnostics stream, so a caller that prints both does not print it twice.
    EXPECT_EQ(read.diagnostics, "");
    // A record is due only if the header is good and the capture ends with one. The accepted
    // captures that are a header and nothing else give none.
    const size_t records = row.fatal.empty() && row.capture.ends_with(record) ? 1 : 0;
    EXPECT_EQ(read.records.size(), records);
  }
}

TEST(CaptureReaderTest, HeaderFieldsOfNewerCapturesAreWarnedAbout) {
  // The header is treated like a record here: an unknown field is a warning, its value may be
  // nested, and the name inside it is not reported.
  const tRead read =
      Read("{\"format\": \"quorl-capture\", \"version\": 1, \"host\": {\"os\": []}}\n");
  EXPECT_TRUE(read.header);
  EXPECT_EQ(read.diagnostics, "c.jsonl:1: warning: unknown field \"host\"\n");
}

// Two ways to fail: a stream that was never open, and one that breaks while it is read. Both are
// fatal, unlike a bad line, after which reading goes on.
TEST(CaptureReaderTest, FailsWhenTheFileCannotBeRead) {
  // Opening fails, so the stream arrives in a failed state. The message must differ from that for
  // an empty file, and it has no line number because no line was reached.
  std::ifstream missing("/nonexistent/capture.jsonl");
  const tRead unopened = ReadFrom(missing);
  EXPECT_FALSE(unopened.header);
  EXPECT_EQ(unopened.fatal, "c.jsonl: error: cannot read the file");

  // A device that fails after the header and one record.
  class tFailingBuffer : public std::streambuf {
   public:
    explicit tFailingBuffer(std::string data) : m_data(std::move(data)) {
      // Makes the whole string the area to read from. The pointers go into m_data and not into the
      // parameter, which has been moved from by now.
      setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

   protected:
    // Called when the area has been read to its end, where a healthy buffer would return the end
    // of the file. The stream catches the exception and sets its bad bit, which is what tells this
    // failure from an ordinary end.
    int_type underflow() override { throw std::runtime_error("device gone"); }

   private:
    std::string m_data;
  };
  tFailingBuffer buffer(kHeader + kGoodLine + "\n");
  std::istream in(&buffer);
  const tRead failed = ReadFrom(in);
  EXPECT_TRUE(failed.header);
  // The record that came before the failure is still handed out, and the failure is reported after
  // it.
  EXPECT_EQ(failed.records.size(), 1u);
  EXPECT_EQ(failed.fatal, "c.jsonl:3: error: cannot read the file");
  // A failing device is no fault of a line, so it is not counted with the rejected ones.
  EXPECT_EQ(failed.errors, 0);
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
  // The letter a and nothing more: the carriage return at the end of the line does not get into
  // the value.
  EXPECT_EQ(Bytes(read.records[0].record, 0), "61");
  EXPECT_EQ(read.records[1].line, 8u);  // the last line needs no line feed
  EXPECT_TRUE(read.records[1].output);
}

// A capture of call records written as a phase letter and a call id each:
// "i5 o5" is the input and the output record of call 5, "x5" an input record
// of call 5 that is rejected.
std::string Calls(const std::string& script) {
  std::istringstream words(script);
  std::string capture = kHeader;
  for (std::string word; words >> word;) {
    const std::string phase = word[0] == 'o' ? "out" : "in";
    // 64 is one above the largest api the reader takes, which makes an x line a well-formed record
    // that is refused for a single field.
    const std::string api = word[0] == 'x' ? "64" : "3";
    capture += R"({"call": )" + word.substr(1) + R"(, "phase": ")" + phase + R"(", "api": )" + api +
               R"(, "id": 1, "function": "f", "values": []})" + "\n";
  }
  return capture;
}

// A call is open from its input record to its output record. Calls may overlap and close in
// another order, and an id may be used again once it is closed.
TEST(CaptureReaderTest, PairsOutputRecordsWithOpenInputRecords) {
  struct tCase {
    std::string script;
    std::string diagnostics;
    size_t records;
    size_t openCalls;
    size_t closedIntervals;
  };
  // In i1 o1 i3 o3 i5 o5 i2 i4 the closed ids 1, 3 and 5 are three intervals; closing 4 and 2
  // fills the gaps and leaves the one from 1 to 5. A second input record is refused but leaves the
  // call open, and a second output record is told apart from one whose call was not seen. The
  // largest 64-bit id and 1 stay two intervals, so ids do not wrap round to join.
  const tCase cases[] = {
      {"i1 o1",                                             "",                                                                          2,  0, 1},
      {"i1 i2 o2 o1",                                       "",                                                                          4,  0, 1},
      {"i1 i2 i3",                                          "",                                                                          3,  3, 0},
      {"o5",                                                "c.jsonl:2: error: output record for call 5 without an open input record\n", 0,  0, 0},
      {"i5 i5",                                             "c.jsonl:3: error: second input record for open call 5\n",                   1,  1, 0},
      {"i5 o5 o5",                                          "c.jsonl:4: error: second output record for call 5\n",                       2,  0, 1},
      {"i5 o5 i5 o5",                                       "",                                                                          4,  0, 1},
      {"i1 o1 i3 o3 i5 o5 i2 i4",                           "",                                                                          8,  2, 3},
      {"i1 o1 i3 o3 i5 o5 i2 i4 o4 o2",                     "",                                                                          10, 0, 1},
      {"i18446744073709551615 o18446744073709551615 i1 o1", "",                                                                          4,  0, 2},
 // A rejected input record opens nothing.
      {"x7 o7",
       "c.jsonl:2: error: field \"api\": must be an integer from 0 to 63\n"
       "c.jsonl:3: error: output record for call 7 without an open input record\n",                                                      0,  0, 0},
  };
  for (const tCase& row : cases) {
    SCOPED_TRACE(row.script);
    const tRead read = Read(Calls(row.script));
    EXPECT_EQ(read.diagnostics, row.diagnostics);
    EXPECT_EQ(read.records.size(), row.records);
    EXPECT_EQ(read.openCalls, row.openCalls);
    EXPECT_EQ(read.closedIntervals, row.closedIntervals);
  }
}

// Reads a capture record by record, to look at the call sets on the way.
class CaptureStepTest : public ::testing::Test {
 protected:
  // Returns nothing because ASSERT_TRUE can only be used in a void function. The header is read
  // here, so the first Step of a test begins with the first record.
  void Start(const std::string& capture) {
    m_in.str(capture);
    m_reader = std::make_unique<CaptureReader>(m_in, "c.jsonl", m_diagnostics);
    std::string fatal;
    ASSERT_TRUE(m_reader->ReadHeader(fatal)) << fatal;
  }
  void Step(int records) {
    // The record itself is thrown away; tests of this class look at the counts of the reader after
    // it.
    CaptureRecord record;
    for (int i = 0; i < records; ++i) ASSERT_TRUE(m_reader->Next(record));
  }

  // The streams are declared before the reader and so are destroyed after it, as the reader goes
  // on using them from one Step to the next.
  std::istringstream m_in;
  std::ostringstream m_diagnostics;
  std::unique_ptr<CaptureReader> m_reader;
};

// The script has four stages: ten calls in turn, one id used again, 990 calls opened from the top
// down, and then the odd and the even ones closed. The numbers given to Step follow these stages
// and must be changed along with the script.
TEST_F(CaptureStepTest, ClosedCallsMergeIntoIntervals) {
  std::string script;
  for (int i = 1; i <= 10; ++i) script += " i" + std::to_string(i) + " o" + std::to_string(i);
  script += " i5 o5";  // reopens a closed id in the middle
  // The ids are opened in falling order, so the open calls cannot be kept right by merely adding
  // at the end.
  for (int i = 1000; i >= 11; --i) script += " i" + std::to_string(i);
  for (int i = 11; i <= 1000; i += 2) script += " o" + std::to_string(i);
  for (int i = 12; i <= 1000; i += 2) script += " o" + std::to_string(i);
  Start(Calls(script));
  // Ten calls of two records each, closed one after the other, so each new id extends the interval
  // that starts at 1.
  Step(20);
  EXPECT_EQ(m_reader->ClosedIntervalCount(), 1u);
  // The input record of call 5 takes the id out of the closed ones again and splits their interval
  // in two. Its output record, the next step, joins the parts.
  Step(1);
  EXPECT_EQ(m_reader->OpenCallCount(), 1u);
  EXPECT_EQ(m_reader->ClosedIntervalCount(), 2u);  // 1-4 and 6-10
  Step(1);
  EXPECT_EQ(m_reader->OpenCallCount(), 0u);
  EXPECT_EQ(m_reader->ClosedIntervalCount(), 1u);
  Step(990);
  EXPECT_EQ(m_reader->OpenCallCount(), 990u);
  Step(495);  // the odd ids close: no two of them touch
  EXPECT_EQ(m_reader->OpenCallCount(), 495u);
  // Id 11 touches the interval from 1 to 10 and extends it to 11. The other 494 odd ids, 13 to
  // 999, stand alone, which makes 495 in all.
  EXPECT_EQ(m_reader->ClosedIntervalCount(), 495u);
  Step(495);
  EXPECT_EQ(m_reader->OpenCallCount(), 0u);
  // Each even id fills the gap between two odd ones, and 1000 adds itself at the end, so what
  // remains is the one interval from 1 to 1000.
  EXPECT_EQ(m_reader->ClosedIntervalCount(), 1u);
  EXPECT_EQ(m_diagnostics.str(), "");
}

// What the reader keeps about closed calls must not grow with the length of an ordinary capture:
// 100000 calls in sequence are still one interval at the end.
TEST(CaptureReaderTest, SequentialCallsLeaveOneClosedInterval) {
  std::string capture = kHeader;
  for (int call = 1; call <= 100000; ++call) {
    const std::string id = std::to_string(call);
    capture += R"({"call": )" + id +
               R"(, "phase": "in", "api": 3, "id": 259, "function": "viRead", "values": [)"
               R"({"name": "count", "type": 1, "u32": 6}]})"
               "\n"
               R"({"call": )" +
               id +
               R"(, "phase": "out", "api": 3, "id": 259, "function": "viRead", "ret": 0, )"
               R"("values": [{"name": "status", "type": 23, "u32": 0}]})"
               "\n";
  }
  std::istringstream in(capture);
  std::ostringstream diagnostics;
  // Read directly and not through Read, which would keep a copy of each of the 200000 records.
  CaptureReader reader(in, "c.jsonl", diagnostics);
  std::string fatal;
  ASSERT_TRUE(reader.ReadHeader(fatal));
  CaptureRecord record;
  size_t records = 0;
  while (reader.Next(record)) ++records;
  EXPECT_EQ(records, 200000u);
  // The last call of Next returned false and left the record as it was, so it still has the line
  // of the last record: one header and 200000 records.
  EXPECT_EQ(record.line, 200001u);
  EXPECT_EQ(reader.ErrorCount(), 0);
  EXPECT_EQ(reader.OpenCallCount(), 0u);
  EXPECT_EQ(reader.ClosedIntervalCount(), 1u);
}

// Ids that never touch, as a filtered capture has them: the closed ids kept
// stop growing, the latest are still known as closed, and an id closed long
// before is only not open any more.
TEST(CaptureReaderTest, IdsThatNeverTouchKeepABoundedRecordOfClosedIds) {
  // Gives a record together with its line feed, unlike InputLine and OutputLine, so the results
  // can be joined as they are.
  const auto record = [](int call, const char* phase) {
    return R"({"call": )" + std::to_string(call) + R"(, "phase": ")" + phase +
           R"(", "api": 3, "id": 259, "function": "viRead", "values": []})"
           "\n";
  };
  constexpr int kCalls = 50000;
  std::string capture = kHeader;
  // Only odd ids from 1 to 99999, so two closed ids are at least 2 apart and never merge. Without
  // a bound there would be 50000 intervals.
  for (int call = 1; call < 2 * kCalls; call += 2)
    capture += record(call, "in") + record(call, "out");
  capture += record(2 * kCalls - 1, "out") + record(1, "out");
  std::istringstream in(capture);
  std::ostringstream diagnostics;
  CaptureReader reader(in, "c.jsonl", diagnostics);
  std::string fatal;
  ASSERT_TRUE(reader.ReadHeader(fatal));
  CaptureRecord read;
  size_t records = 0;
  while (reader.Next(read)) ++records;
  // Two records for each call; the two output records added at the end are refused and not
  // counted.
  EXPECT_EQ(records, size_t{2 * kCalls});
  EXPECT_LE(reader.ClosedIntervalCount(), 4096u);
  // The messages differ because call 99999 is still among the closed ids and call 1 has been
  // dropped from them. Dropping it costs only the more exact wording: the record is refused either
  // way.
  EXPECT_EQ(diagnostics.str(),
            "c.jsonl:100002: error: second output record for call 99999\n"
            "c.jsonl:100003: error: output record for call 1 without an open input record\n");
}

// Records are parsed into places that later blocks reuse: a record without
// the field must not keep the exception of one read there before.
TEST(CaptureReaderTest, AnExceptionStaysWithItsOwnRecord) {
  std::string capture = kHeader;
  const int calls = 20000;  // several MiB: many more blocks than are in flight
  for (int call = 1; call <= calls; ++call) {
    const std::string id = std::to_string(call);
    // The first half of the calls has a text with the call's own number, and the second half has
    // none. A text left behind in a reused place shows in the second half, and one that went to a
    // neighbour shows by its number in the first.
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
  std::istringstream in(capture);
  std::ostringstream diagnostics;
  CaptureReader reader(in, "c.jsonl", diagnostics);
  std::string fatal;
  ASSERT_TRUE(reader.ReadHeader(fatal));
  CaptureRecord record;
  int wrong = 0;
  int records = 0;
  while (reader.Next(record)) {
    ++records;
    // Input records are expected to have no exception in either half, so a text that moves from an
    // output record to an input record is found as well.
    const std::string expected =
        record.output && record.call <= calls / 2 ? "TypeError " + std::to_string(record.call) : "";
    // Each mismatch is counted, but only the first three are described, so a fault in every record
    // does not fill the log with thousands of lines.
    if (record.exception != expected && ++wrong <= 3)
      ADD_FAILURE() << "line " << record.line << ": \"" << record.exception << "\"";
  }
  EXPECT_EQ(records, 2 * calls);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(diagnostics.str(), "");
}

TEST(CaptureReaderTest, LongLinesAreReadOrRejectedWhole) {
  // 16 MiB, counted in characters. Each of the long lines is at least this long, so no line can be
  // read as a few short pieces.
  const size_t length = 16 << 20;
  std::string hex;
  // Four digits at a time up to length digits, which are length / 2 bytes, or 8388608.
  for (size_t i = 0; i < length / 4; ++i) hex += "00ff";
  // The lines are 2 to 7. The first four are faulty in different ways, the fifth is a good record
  // with a long value, and the last shows that reading is still in step after them.
  const tRead read = Read(kHeader +                                            //
                          std::string(length, 'x') + "\n" +                    // garbage
                          R"({"call": ")" + std::string(length, 'a') + "\n" +  // an open string
                          "{\"x\": " + std::string(length, '[') + "\n" +       // deep nesting
                          std::string(length, '[') + std::string(length, ']') + "\n" +
                          InputLine(R"({"type": 10, "hex": ")" + hex + R"("})") + "\n" + kGoodLine);
  // One message for each bad line, the same as for short ones. The line with open brackets is
  // reported as an object that is not closed, not as nested too deep.
  EXPECT_EQ(read.diagnostics,
            "c.jsonl:2: error: invalid JSON: missing or misplaced punctuation\n"
            "c.jsonl:3: error: invalid JSON: unclosed string\n"
            "c.jsonl:4: error: invalid JSON: the object is not closed at the end of the line\n"
            "c.jsonl:5: error: not a JSON object\n");
  ASSERT_EQ(read.records.size(), 2u);
  int size = 0;
  read.records[0].record.GetArgSize(0, size);
  EXPECT_EQ(size, static_cast<int>(length / 2));
  // Only the first four bytes are compared here; LongHexBuffersReadAsShortOnesDo compares a whole
  // long value.
  EXPECT_EQ(Bytes(read.records[0].record, 0).substr(0, 8), "00FF00FF");
  EXPECT_EQ(read.records[1].call, 99u);
}

// Buffers this long are checked and decoded in parts: a fault in any part,
// or where two parts meet, must read as it does in a short buffer.
TEST(CaptureReaderTest, LongHexBuffersReadAsShortOnesDo) {
  const size_t digits = 24 << 20;
  std::string pattern;  // the digits of every byte value, in turn
  static constexpr char kDigits[] = "0123456789abcdef";
  // Two digits are added for each step and the total is even, so the pattern has exactly this many
  // digits and ends on a whole byte. Going through the values in turn makes bytes that were
  // swapped or lost between two parts visible.
  for (size_t i = 0; pattern.size() < digits; ++i) {
    pattern += kDigits[(i >> 4) & 0xF];
    pattern += kDigits[i & 0xF];
  }
  struct tRow {
    // Counted from 0, while messages count characters from 1. A bad character at 0 is therefore
    // reported as character 1.
    size_t at;          // where the bad character goes, or npos
    std::string bad;    // what it is
    std::string error;  // empty: the line reads
  };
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
      // The five characters the escape has more than the digit must not show in the result: in the
      // expected digits just one is changed.
      if (row.bad == "\\u0041") expected[row.at] = 'A';
    }
    const tRead read = Read(kHeader + InputLine(R"({"type": 10, "hex": ")" + hex + R"("})") + "\n");
    if (!row.error.empty()) {
      EXPECT_EQ(read.diagnostics, "c.jsonl:2: error: value 0: field \"hex\": " + row.error + "\n");
      // A fault anywhere in the value drops the whole record, and the digits before it are not
      // handed out as a shorter value.
      EXPECT_TRUE(read.records.empty());
      continue;
    }
    EXPECT_EQ(read.diagnostics, "");
    ASSERT_EQ(read.records.size(), 1u);
    std::string upper = expected;
    // Bytes writes upper-case digits and the pattern has lower-case ones. The cast to unsigned
    // char is there because toupper is undefined for negative values other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Compared as a plain condition, so a failure does not print two strings of 25165824 digits.
    EXPECT_TRUE(Bytes(read.records[0].record, 0) == upper);
  }
}

}  // namespace
}  // namespace quorl
