#include "plugins/visa/format/scalar_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/quorl_logger_impl.h"
#include "plugins/visa/format/output_bounds.h"
#include "plugins/visa/format/visa_format.h"
#include "tests/support/record_builder.h"

namespace {

using namespace std::string_view_literals;
using nQuorlLog210::COutputBounds;
using nQuorlLog210::CVisaFormat;
using nQuorlLog210::CVisaGenericFormat;
using nQuorlLog210::IQuorlLogger;
using nQuorlLog210::IQuorlLoggerImpl;
using quorl_test::BytesOf;
using quorl_test::LittleEndian;
using quorl_test::OneValue;

// The bytes of one recorded value and whether it was captured with its
// middle left out.
struct tRecorded {
  std::vector<uint8_t> bytes;
  bool abbreviated;
};

// Bytes past the eighth are zero.
tRecorded Int(uint64_t value, int width) {
  std::vector<uint8_t> bytes = LittleEndian(value, width < 8 ? width : 8);
  bytes.resize(static_cast<size_t>(width), 0);
  return {bytes, false};
}
tRecorded Real32(float value) {
  return {BytesOf(value), false};
}
tRecorded Real64(double value) {
  return {BytesOf(value), false};
}
tRecorded Text(std::string_view text) {
  return {std::vector<uint8_t>(text.begin(), text.end()), false};
}
tRecorded Abbreviated(std::string_view text) {
  return {std::vector<uint8_t>(text.begin(), text.end()), true};
}

// Codes 23, 27 and 29 are named by the VISA formatter; their generic texts
// are asked of the base operation itself.
bool NamedByVisaFormat(uint32_t type) {
  return type == 23 || type == 27 || type == 29;
}

int FormatScalar(const IQuorlLogger& record, uint32_t type, char* out, bool compact,
                 unsigned long* pAttrEventId = nullptr) {
  const CVisaFormat* formatter = CVisaFormat::GetSingletonVisaFormatter();
  if (NamedByVisaFormat(type)) {
    return formatter->CVisaGenericFormat::FormatCallArgScalar(&record, 0, out, compact,
                                                              pAttrEventId);
  }
  return formatter->FormatCallArgScalar(&record, 0, out, compact, pAttrEventId);
}

struct tScalarCase {
  uint32_t type;
  tRecorded value;
  const char* shortForm;
  const char* fullForm;
};

constexpr float kInf32 = std::numeric_limits<float>::infinity();
constexpr float kNan32 = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf64 = std::numeric_limits<double>::infinity();

// clang-format off
const tScalarCase kScalarCases[] = {
    // Unsigned by size: 2 and 4 bytes only.
    {1,  Int(7, 2),                     "7",           "7 (0x7)"},
    {1,  Int(256, 4),                   "256",         "256 (0x100)"},
    {1,  Int(4294967295, 4),            "4294967295",  "4294967295 (0xFFFFFFFF)"},
    {1,  Int(65535, 2),                 "65535",       "65535 (0xFFFF)"},
    {31, Int(0, 4),                     "0",           "0 (0x0)"},
    {1,  Int(7, 1),                     "",            ""},
    {1,  Int(7, 8),                     "",            ""},
    // Signed by size.
    {3,  Int(0xFFFF, 2),                "-1",          "-1 (0xFFFF)"},
    {3,  Int(0xFFFFFFFF, 4),            "-1",          "-1 (0xFFFFFFFF)"},
    {3,  Int(0x80000000, 4),            "-2147483648", "-2147483648 (0x80000000)"},
    {59, Int(0x7FFF, 2),                "32767",       "32767 (0x7FFF)"},
    {3,  Int(0xFF, 1),                  "",            ""},
    // Unsigned 16-bit: a 32-bit recording keeps its low half.
    {5,  Int(0x12345678, 4),            "22136",       "22136 (0x5678)"},
    {5,  Int(0x00010002, 4),            "2",           "2 (0x2)"},
    {60, Int(65535, 2),                 "65535",       "65535 (0xFFFF)"},
    {5,  Int(1, 1),                     "",            ""},
    {5,  Int(1, 8),                     "",            ""},
    // Signed 16-bit: the low half of a 32-bit recording, sign-extended.
    {7,  Int(0xFFFE, 2),                "-2",          "-2 (0xFFFE)"},
    {7,  Int(0x0001FFFE, 4),            "-2",          "-2 (0xFFFE)"},
    {61, Int(0xFFFF7FFF, 4),            "32767",       "32767 (0x7FFF)"},
    {7,  Int(0xFFFE, 3),                "",            ""},
    // Unsigned 8-bit.
    {9,  Int(255, 1),                   "255",         "255 (0xFF)"},
    {43, Int(0x1234, 4),                "52",          "52 (0x34)"},
    {9,  Int(255, 2),                   "",            ""},
    // Signed 8-bit: the hexadecimal is that of the 16-bit value.
    {11, Int(0x80, 1),                  "-128",        "-128 (0xFF80)"},
    {11, Int(0xFF, 1),                  "-1",          "-1 (0xFFFF)"},
    {63, Int(0x000000FF, 4),            "-1",          "-1 (0xFFFF)"},
    {11, Int(0x0000017F, 4),            "127",         "127 (0x7F)"},
    {11, Int(0xFF, 2),                  "",            ""},
    // Character: printable in the C locale means 32 to 126.
    {13, Int(65, 1),                    "65 ('A', 0x41)", "65 ('A', 0x41)"},
    {13, Int(10, 1),                    "10 (0xA)",       "10 (0xA)"},
    {13, Int(0x7F, 1),                  "127 (0x7F)",     "127 (0x7F)"},
    {74, Int(32, 1),                    "32 (' ', 0x20)", "32 (' ', 0x20)"},
    {78, Int(0xE9, 1),                  "233 (0xE9)",     "233 (0xE9)"},
    {13, Int(0x00000141, 4),            "65 ('A', 0x41)", "65 ('A', 0x41)"},
    {13, Int(65, 2),                    "",               ""},
    // Reals: fixed notation in the full form only strictly between 1e-06
    // and 9999999.9; three-digit exponents.
    {19, Real64(3.5),                   "3.5",          "3.500000 (3.500000E+000)"},
    {19, Real64(-2.25),                 "-2.25",        "-2.250000 (-2.250000E+000)"},
    {19, Real64(5e-07),                 "5E-007",       "5E-007"},
    {19, Real64(12345678.9),            "1.23457E+007", "1.23457E+007"},
    {19, Real64(0),                     "0",            "0"},
    {19, Real64(1e-06),                 "1E-006",       "1E-006"},
    {19, Real64(2e-06),                 "2E-006",       "0.000002 (2.000000E-006)"},
    {19, Real64(9999999.9),             "1E+007",       "1E+007"},
    {80, Real64(1234.5),                "1234.5",       "1234.500000 (1.234500E+003)"},
    {81, Real64(-1e300),                "-1E+300",      "-1E+300"},
    {19, Real64(kInf64),                "INF",          "INF"},
    {17, Real32(3.5f),                  "3.5",          "3.500000 (3.500000E+000)"},
    {17, Real32(0.1f),                  "0.1",          "0.100000 (1.000000E-001)"},
    {17, Real32(kInf32),                "INF",          "INF"},
    {17, Real32(-kInf32),               "NINF",         "NINF"},
    {17, Real32(kNan32),                "NAN",          "NAN"},
    {17, Int(0x4060, 2),                "",             ""},
    // Boolean: a 32-bit recording is tested on its low half.
    {21, Int(1, 2),                     "VI_TRUE",      "VI_TRUE"},
    {21, Int(0, 2),                     "VI_FALSE",     "VI_FALSE"},
    {21, Int(0x00000100, 4),            "VI_TRUE",      "VI_TRUE"},
    {21, Int(0x00010000, 4),            "VI_FALSE",     "VI_FALSE"},
    {21, Int(1, 1),                     "",             ""},
    // Status, of any size.
    {23, Int(0, 4),                     "0",            "0 (VI_SUCCESS)"},
    {23, Int(0xBFFF0015, 4),            "0xBFFF0015",   "0xBFFF0015"},
    {23, Int(0x3FFF0006, 4),            "0x3FFF0006",   "0x3FFF0006"},
    {23, Int(0x12, 2),                  "0x00000012",   "0x00000012"},
    {23, Int(0x1122334455667788, 8),    "0x55667788",   "0x55667788"},
    // Version: two parts when the sub-minor byte is zero.
    {25, Int(0x00500100, 4),            "0x00500100",   "0x00500100 (5.1)"},
    {25, Int(0x00300A05, 4),            "0x00300A05",   "0x00300A05 (3.10.5)"},
    {25, Int(0x00400000, 4),            "0x00400000",   "0x00400000 (4.0)"},
    {25, Int(0xFFFFFFFF, 4),            "0xFFFFFFFF",   "0xFFFFFFFF (4095.4095.255)"},
    {25, Int(0, 4),                     "0",            "0"},
    // Event type or attribute.
    {29, Int(0x3FFF001A, 4),            "0x3FFF001A",   "0x3FFF001A"},
    {27, Int(0x3FFF200B, 4),            "0x3FFF200B",   "0x3FFF200B"},
    {29, Int(0, 4),                     "0",            "0"},
    // Handle: zero too is a code.
    {33, Int(1, 4),                     "0x00000001",   "0x00000001"},
    {49, Int(0, 4),                     "0x00000000",   "0x00000000"},
    {51, Int(0xABCD, 2),                "0x0000ABCD",   "0x0000ABCD"},
    // Pointer: 4 or 8 bytes, as wide as recorded.
    {2,  Int(0x0012FF00, 4),            "0x0012FF00",         "0x0012FF00"},
    {14, Int(0x0012FF00, 8),            "0x000000000012FF00", "0x000000000012FF00"},
    {98, Int(0xFFFFFFFFFFFFFFFF, 8),    "0xFFFFFFFFFFFFFFFF", "0xFFFFFFFFFFFFFFFF"},
    {2,  Int(0, 4),                     "NULL",               "NULL"},
    {96, Int(0, 8),                     "NULL",               "NULL"},
    {2,  Int(0x1234, 2),                "",                   ""},
    {2,  Int(0x12345678, 5),            "",                   ""},
    // String: 30 characters fit the short form, 31 do not.
    {45, Text("hello"),                          R"("hello")",     R"("hello")"},
    {46, Text("abcdefghijklmnopqrstuvwxyz0123"),
         R"("abcdefghijklmnopqrstuvwxyz0123")",
         R"("abcdefghijklmnopqrstuvwxyz0123")"},
    {48, Text("abcdefghijklmnopqrstuvwxyz01234"),
         R"("abcdefghijklmnopqrstuvwxyz0...")",
         R"("abcdefghijklmnopqrstuvwxyz01234")"},
    {79, Abbreviated("abcdefg"),                 R"("abc...def")", R"("abc...def")"},
    {45, Abbreviated("abcdefghijklmnopqrstuvwxyz01234"),
         R"("abcdefghijklmnopqrstuvwxyz0...")",
         R"("abcdefghijklmno...pqrstuvwxyz0123")"},
    {45, Text("abcdefghij\0klmnopqrstuvwxyz0123456789"sv), R"("abcdefghij...")", R"("abcdefghij")"},
    {45, Abbreviated("ab\0defgh"sv),             R"("ab...efgh")", R"("ab...efgh")"},
    {45, Text("\0abc"sv),                        R"("")",          R"("")"},
    {45, Text(""),                               R"("")",          R"("")"},
    // Plain signed 16-bit: no hexadecimal in either form.
    {64, Int(0xFFFB, 2),                "-5",           "-5"},
    {64, Int(0x1234FFFB, 4),            "-5",           "-5"},
    {64, Int(0xFB, 1),                  "",             ""},
    // Unsigned 64-bit: the short form shows hexadecimal once the upper half
    // is in use. Fewer than 8 bytes are zero-extended, more are cut to 8.
    {95, Int(5, 8),                     "5",                  "5 (0x5)"},
    {95, Int(0xFFFFFFFF, 8),            "4294967295",         "4294967295 (0xFFFFFFFF)"},
    {95, Int(0x100000000, 8),           "0x100000000",        "4294967296 (0x100000000)"},
    {95, Int(0xFFFFFFFFFFFFFFFF, 8),    "0xFFFFFFFFFFFFFFFF",
                                        "18446744073709551615 (0xFFFFFFFFFFFFFFFF)"},
    {95, Int(0x030201, 3),              "197121",             "197121 (0x30201)"},
    {95, Int(0, 0),                     "0",                  "0 (0x0)"},
    {95, Int(0x0807060504030201, 12),   "0x807060504030201",
                                        "578437695752307201 (0x807060504030201)"},
    // Signed 64-bit: decimal in the short form while the upper half is all
    // zeros or all ones. A short recording is zero-extended, not signed.
    {97, Int(0xFFFFFFFFFFFFFFFF, 8),    "-1",                 "-1 (0xFFFFFFFFFFFFFFFF)"},
    {97, Int(0xFFFFFFFF00000000, 8),    "-4294967296",        "-4294967296 (0xFFFFFFFF00000000)"},
    {97, Int(0x0000000100000000, 8),    "0x100000000",        "4294967296 (0x100000000)"},
    {97, Int(0x8000000000000000, 8),    "0x8000000000000000",
                                        "-9223372036854775808 (0x8000000000000000)"},
    {97, Int(0xFFFFFF, 3),              "16777215",           "16777215 (0xFFFFFF)"},
    // Not formatted.
    {94, Int(1, 4),                     "",             ""},
    {0,  Int(1, 4),                     "",             ""},
    {99, Int(1, 4),                     "",             ""},
    {1000, Int(1, 4),                   "",             ""},
};
// clang-format on

TEST(ScalarFormat, WritesTheShortAndFullTextOfEveryClass) {
  for (const tScalarCase& c : kScalarCases) {
    const IQuorlLoggerImpl record = OneValue(c.type, c.value.bytes, c.value.abbreviated);
    for (const bool compact : {true, false}) {
      const char* expected = compact ? c.shortForm : c.fullForm;
      SCOPED_TRACE(testing::Message() << "code " << c.type << ", " << c.value.bytes.size()
                                      << " bytes, " << (compact ? "short" : "full") << " form");
      char buffer[COutputBounds::kUndeclaredRoom];
      std::memset(buffer, '#', sizeof buffer);
      const int length = FormatScalar(record, c.type, buffer, compact);
      EXPECT_STREQ(buffer, expected);
      EXPECT_EQ(length, static_cast<int>(std::strlen(expected)));
    }
  }
}

TEST(ScalarFormat, NoValueOrNoBufferGivesNothing) {
  const CVisaFormat* formatter = CVisaFormat::GetSingletonVisaFormatter();
  const IQuorlLoggerImpl record = OneValue(1, LittleEndian(256, 4));
  char buffer[16] = "unchanged";
  EXPECT_EQ(formatter->FormatCallArgScalar(&record, 1, buffer, false, nullptr), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(formatter->FormatCallArgScalar(nullptr, 0, buffer, false, nullptr), 0);
  EXPECT_EQ(formatter->FormatCallArgScalar(&record, 0, nullptr, false, nullptr), 0);
}

// Only a non-zero attribute or event type is remembered.
TEST(ScalarFormat, StoresNonZeroAttributesAndEventTypesOnly) {
  constexpr unsigned long kUntouched = 0xDEADBEEF;
  struct Case {
    uint32_t type;
    uint32_t value;
    unsigned long stored;
  };
  // clang-format off
  const Case cases[] = {
      {29, 0x3FFF001A, 0x3FFF001A},
      {27, 0x3FFF200B, 0x3FFF200B},
      {29, 0x12345678, 0x12345678},
      {29, 0,          kUntouched},
      {27, 0,          kUntouched},
      {23, 0x3FFF001A, kUntouched},
      {25, 0x3FFF001A, kUntouched},
      {1,  0x3FFF001A, kUntouched},
  };
  // clang-format on
  for (const Case& c : cases) {
    const IQuorlLoggerImpl record = OneValue(c.type, LittleEndian(c.value, 4));
    for (const bool compact : {true, false}) {
      SCOPED_TRACE(testing::Message() << "code " << c.type << ", value " << c.value);
      unsigned long remembered = kUntouched;
      char buffer[64];
      FormatScalar(record, c.type, buffer, compact, &remembered);
      EXPECT_EQ(remembered, c.stored);
    }
  }
  // Without a place to store it the value is still shown.
  const IQuorlLoggerImpl record = OneValue(29, LittleEndian(0x3FFF001A, 4));
  char buffer[64];
  EXPECT_EQ(FormatScalar(record, 29, buffer, true, nullptr), 10);
  EXPECT_STREQ(buffer, "0x3FFF001A");
}

// A buffer declared to the formatter, with guard bytes after it.
class ScalarBoundsTest : public testing::Test {
 protected:
  static constexpr size_t kGuard = 32;

  int FormatInto(size_t capacity, const IQuorlLogger& record, uint32_t type, size_t at = 0) {
    m_area.assign(capacity + kGuard, '#');
    m_capacity = capacity;
    COutputBounds bounds(m_area.data(), capacity);
    return FormatScalar(record, type, m_area.data() + at, false);
  }
  const char* Written(size_t at = 0) const { return m_area.data() + at; }
  bool GuardsIntact() const {
    for (size_t i = m_capacity; i < m_area.size(); ++i) {
      if (m_area[i] != '#') return false;
    }
    return true;
  }

 private:
  std::vector<char> m_area;
  size_t m_capacity = 0;
};

TEST_F(ScalarBoundsTest, LongStringsAreCutToTheDeclaredBuffer) {
  struct Case {
    size_t capacity;
    size_t characters;
    int written;
  };
  // clang-format off
  const Case cases[] = {
      {80,  5000, 79 },
      {512, 2000, 511},
      {80,  78,   79 },  // one character too many for the closing quote
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.characters << " characters into " << c.capacity);
    const IQuorlLoggerImpl record = OneValue(45, std::vector<uint8_t>(c.characters, 'x'));
    EXPECT_EQ(FormatInto(c.capacity, record, 45), c.written);
    EXPECT_EQ(std::strlen(Written()), static_cast<size_t>(c.written));
    EXPECT_EQ(Written()[0], '"');
    EXPECT_EQ(Written()[c.written - 1], 'x');
    EXPECT_TRUE(GuardsIntact());
  }
}

TEST_F(ScalarBoundsTest, TextsThatFitAreUnchanged) {
  const IQuorlLoggerImpl string = OneValue(45, std::vector<uint8_t>(77, 'x'));
  EXPECT_EQ(FormatInto(80, string, 45), 79);
  EXPECT_EQ(std::string(Written()), '"' + std::string(77, 'x') + '"');
  EXPECT_TRUE(GuardsIntact());

  const IQuorlLoggerImpl number = OneValue(95, LittleEndian(0xFFFFFFFFFFFFFFFF, 8));
  EXPECT_EQ(FormatInto(80, number, 95), 41);
  EXPECT_STREQ(Written(), "18446744073709551615 (0xFFFFFFFFFFFFFFFF)");
  EXPECT_TRUE(GuardsIntact());
}

// The room is what is left after the caller's write position.
TEST_F(ScalarBoundsTest, TextsAreCutWhereverTheWritePositionStands) {
  const IQuorlLoggerImpl record = OneValue(1, LittleEndian(4294967295, 4));
  EXPECT_EQ(FormatInto(80, record, 1, 70), 9);
  EXPECT_STREQ(Written(70), "429496729");
  EXPECT_TRUE(GuardsIntact());
  EXPECT_EQ(FormatInto(80, record, 1, 80), 0);
  EXPECT_TRUE(GuardsIntact());
}

// A record that hands out the address of exactly the recorded bytes,
// allocated on their own, for any size asked: a read past them is one the
// address sanitizer reports, not one that the record refuses. It can also
// withhold the bytes, as a host that has no characters for a value would.
class CExactBytesRecord : public IQuorlLoggerImpl {
 public:
  CExactBytesRecord(uint32_t type, const std::vector<uint8_t>& bytes, bool withheld = false)
      : m_bytes(new uint8_t[bytes.size()]), m_withheld(withheld) {
    if (!bytes.empty()) std::memcpy(m_bytes.get(), bytes.data(), bytes.size());
    AddArg("value", type, bytes.data(), static_cast<int>(bytes.size()));
  }

  bool GetArgString(int index, const char*& address, int) const override {
    if (!HasArg(index)) return false;
    address = Address() ? reinterpret_cast<const char*>(m_bytes.get()) : nullptr;
    return true;
  }
  bool GetArgData(int index, const void*& address, int, int) const override {
    if (!HasArg(index)) return false;
    address = Address() ? m_bytes.get() : nullptr;
    return true;
  }

 private:
  bool Address() const {
    int size = 0;
    return !m_withheld && GetArgSize(0, size) && size > 0;
  }

  std::unique_ptr<uint8_t[]> m_bytes;
  bool m_withheld;
};

TEST(ScalarFormatReads, NeverReadPastTheRecordedBytes) {
  // clang-format off
  const tScalarCase cases[] = {
      {95, Int(0x030201, 3),             "197121",             "197121 (0x30201)"},
      {97, Int(0x030201, 3),             "197121",             "197121 (0x30201)"},
      {97, Int(0x80, 1),                 "128",                "128 (0x80)"},
      {2,  Int(0x0012FF00, 8),           "0x000000000012FF00", "0x000000000012FF00"},
      {2,  Int(0x0012FF00, 4),           "0x0012FF00",         "0x0012FF00"},
      {2,  Int(0x1234, 2),               "",                   ""},
      {45, Text(""),                     R"("")",              R"("")"},
      {45, Text("abcdefghijklmnopqrstuvwxyz01234"),
           R"("abcdefghijklmnopqrstuvwxyz0...")",
           R"("abcdefghijklmnopqrstuvwxyz01234")"},
      {45, Text("ab"),                   R"("ab")",            R"("ab")"},
  };
  // clang-format on
  for (const tScalarCase& c : cases) {
    const CExactBytesRecord record(c.type, c.value.bytes);
    for (const bool compact : {true, false}) {
      SCOPED_TRACE(testing::Message() << "code " << c.type << ", " << c.value.bytes.size()
                                      << " bytes, " << (compact ? "short" : "full") << " form");
      char buffer[128];
      const int length = FormatScalar(record, c.type, buffer, compact);
      const char* expected = compact ? c.shortForm : c.fullForm;
      EXPECT_STREQ(buffer, expected);
      EXPECT_EQ(length, static_cast<int>(std::strlen(expected)));
    }
  }
}

// Without an address there is nothing to read: a string shows empty
// quotes, a value read through its address shows nothing.
TEST(ScalarFormatReads, WithheldBytesAreNeverDereferenced) {
  // clang-format off
  const tScalarCase cases[] = {
      {45, Text("hello"),         R"("")", R"("")"},
      {45, Abbreviated("abcdefg"), R"("")", R"("")"},
      {2,  Int(0x0012FF00, 4),    "",      ""},
      {95, Int(5, 8),             "",      ""},
      {97, Int(5, 3),             "",      ""},
  };
  // clang-format on
  for (const tScalarCase& c : cases) {
    CExactBytesRecord record(c.type, c.value.bytes, true);
    record.SetArgAbbreviated(0, c.value.abbreviated);
    for (const bool compact : {true, false}) {
      SCOPED_TRACE(testing::Message() << "code " << c.type << (compact ? " short" : " full"));
      char buffer[64];
      const int length = FormatScalar(record, c.type, buffer, compact);
      const char* expected = compact ? c.shortForm : c.fullForm;
      EXPECT_STREQ(buffer, expected);
      EXPECT_EQ(length, static_cast<int>(std::strlen(expected)));
    }
  }
}

}  // namespace
