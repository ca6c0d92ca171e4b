// The recording library's values, text for text as the PyVISA recorder
// writes them (recorders/pyvisa/pyvisa_quorl/values.py gave each expected text).
#include "recorders/native/record_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using quorl_record::RecordLine;

// Holds the text that RecordLine builds for buffers, integers and addresses to fixed expected
// strings. Each test fills a fresh line through Data, Signed, Unsigned or Address and compares the
// whole of Text, so spacing, key order and separators count as much as the values. The table's
// rows pair a buffer and its limits with the expected text; further tests cover long buffers,
// integer forms and heads prepared in advance.
struct DataCase {
  std::string bytes;
  // Size in bytes of one element; an abbreviated buffer is cut only between elements.
  std::size_t element;
  // Most bytes to keep, where 0 keeps all. With keep 5 and element 2, two whole elements fit, one
  // from each end: ABCDEFGHIJ becomes ABIJ. An odd element goes to the first half, so keep 9 of
  // ten single bytes drops only the 5.
  std::size_t keep;
  const char* expected;
};

// clang-format off
const DataCase kDataCases[] = {
    {"*IDN?\n",                        1, 0,  R"({"name": "*buf", "type": 10, "text": "*IDN?\n"})"},
    {std::string("ASRL1::INSTR\0", 13), 1, 0, R"({"name": "*buf", "type": 10, "text": "ASRL1::INSTR\u0000"})"},
    {std::string("a\0b", 3),           1, 0,  R"({"name": "*buf", "type": 10, "hex": "610062"})"},
    {std::string("\0\1\xff", 3),       1, 0,  R"({"name": "*buf", "type": 10, "hex": "0001ff"})"},
    {"\x7f",                           1, 0,  R"({"name": "*buf", "type": 10, "hex": "7f"})"},
    {"a\"b\\c\t\r",                    1, 0,  R"({"name": "*buf", "type": 10, "text": "a\"b\\c\t\r"})"},
    {"ABCDEFGHIJ",                     2, 5,  R"({"name": "*buf", "type": 10, "abbreviated": true, "fullSize": 10, "text": "ABIJ"})"},
    {"",                               1, 16, R"({"name": "*buf", "type": 10, "text": ""})"},
    {"0123456789",                     1, 10, R"({"name": "*buf", "type": 10, "text": "0123456789"})"},
    {"0123456789",                     1, 9,  R"({"name": "*buf", "type": 10, "abbreviated": true, "fullSize": 10, "text": "012346789"})"},
    // A byte that is not text after text and escapes, in the last half only;
    // a closing NUL there.
    {"a\nb\x02",                       1, 0,  R"({"name": "*buf", "type": 10, "hex": "610a6202"})"},
    {"ABCDEFGH\x01",                   1, 4,  R"({"name": "*buf", "type": 10, "abbreviated": true, "fullSize": 9, "hex": "41424801"})"},
    {std::string("ABCDEFG\0", 8),      1, 4,  R"({"name": "*buf", "type": 10, "abbreviated": true, "fullSize": 8, "text": "ABG\u0000"})"},
    {std::string("AB\0DEFGH", 8),      1, 4,  R"({"name": "*buf", "type": 10, "abbreviated": true, "fullSize": 8, "text": "ABGH"})"},
};
// clang-format on

TEST(RecordLineTest, BuffersAsThePyvisaRecorderWritesThem) {
  for (const DataCase& c : kDataCases) {
    RecordLine line;
    line.Data("*buf", 10, c.bytes.data(), c.bytes.size(), c.element, c.keep);
    // The rows have no names, so a failure prints keep and element to help find its row.
    EXPECT_EQ(line.Text(), c.expected) << "keep " << c.keep << ", element " << c.element;
  }
}

TEST(RecordLineTest, LongBuffersKeepTheirFirstAndLastHalvesInWholeElements) {
  std::string bytes;
  // Byte i has the value i, so the expected hex shows which positions stayed: 0 to 31 and 68 to
  // 99, 32 from each end for a limit of 64.
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i);
  RecordLine line;
  line.Data("*buf", 10, bytes.data(), bytes.size(), 1, 64);
  EXPECT_EQ(line.Text(),
            R"({"name": "*buf", "type": 10, "abbreviated": true, "fullSize": 100, "hex": ")"
            "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
            "4445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f60616263\"}");
  // A keep limit below one element keeps the first element whole.
  RecordLine wide;
  // Three bytes hold no whole element of 8, yet bytes 0 to 7 are expected rather than an empty
  // value; nothing comes from the end.
  wide.Data("*buf", 10, bytes.data(), 24, 8, 3);
  EXPECT_EQ(
      wide.Text(),
      R"({"name": "*buf", "type": 10, "abbreviated": true, "fullSize": 24, "hex": "0001020304050607"})");
}

TEST(RecordLineTest, IntegersAndAddressesInTheFormsOfTheirSizes) {
  RecordLine line;
  line.Signed("a", 7, 2, -1);
  line.Signed("b", 97, 8, INT64_MIN);
  line.Unsigned("c", 1, 4, 4294967295u);
  // A value that is not negative is expected under the unsigned key, u32, even through Signed; the
  // negative ones above come under i16 and i64.
  line.Signed("d", 3, 4, 5);
  // Addresses are expected as eight bytes, lowest first, so 0x7ffe12345678 starts with 78 and ends
  // in two zero bytes.
  line.Address("e", 34, reinterpret_cast<const void*>(std::uintptr_t{0x7ffe12345678}));
  line.Address("f", 14, nullptr);
  EXPECT_EQ(line.Text(), R"({"name": "a", "type": 7, "i16": -1}, )"
                         R"({"name": "b", "type": 97, "i64": -9223372036854775808}, )"
                         R"({"name": "c", "type": 1, "u32": 4294967295}, )"
                         R"({"name": "d", "type": 3, "u32": 5}, )"
                         R"({"name": "e", "type": 34, "hex": "78563412fe7f0000"}, )"
                         R"({"name": "f", "type": 14, "hex": "0000000000000000"})");
  // The null address counts as a value like the others.
  EXPECT_EQ(line.ValueCount(), 6);
}

TEST(RecordLineTest, FormsGivenTheirHeadAreThoseGivenNameAndCode) {
  const std::string bytes = "ACME,4200\n";
  RecordLine named;
  RecordLine headed;
  named.Unsigned("vi", 33, 4, 4294967295u);
  headed.Unsigned(RecordLine::HeadOf("vi", 33), 4, 4294967295u);
  named.Signed("return", 23, 4, -1073807339);
  headed.Signed(RecordLine::HeadOf("return", 23), 4, -1073807339);
  named.Address("retCnt", 2, reinterpret_cast<const void*>(std::uintptr_t{0x7ffe12345678}));
  headed.Address(RecordLine::HeadOf("retCnt", 2),
                 reinterpret_cast<const void*>(std::uintptr_t{0x7ffe12345678}));
  // Ten bytes against a limit of 4 take the abbreviated form, so the two overloads are compared
  // there as well.
  named.Data("*buf", 10, bytes.data(), bytes.size(), 1, 4);
  headed.Data(RecordLine::HeadOf("*buf", 10), bytes.data(), bytes.size(), 1, 4);
  // Only equality is tested here; the tests above fix the text itself.
  EXPECT_EQ(headed.Text(), named.Text());
  EXPECT_EQ(headed.ValueCount(), 4);
}

}  // namespace
