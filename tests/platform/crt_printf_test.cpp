/*
 * Checks a printf-style formatter by comparing its output with literal expected text. Most tests
 * are tables: each row is formatted as it is built, once into a fixed buffer and once into a
 * string, and the finished list goes to one checker that demands the same text from both.
 * Truncation, zero capacity, output of unlimited length and non-finite reals don't fit that
 * pattern, so their tests call the formatter directly. Expected values are written out by hand
 * rather than taken from the host's printf, since exponent width and the I64 forms differ between
 * C libraries.
 */
#include "platform/crt_printf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nQuorlPlatform {
namespace {

// One format with its arguments, run through both the bounded and the
// string form at once, so that every row checks both.
struct tCase {
  std::string format;
  std::string want;
  std::string bounded;
  // The count returned by the bounded call, without the terminator; kept apart from the text so
  // that a right string with a wrong count still fails.
  int boundedResult;
  std::string whole;
};

// Arguments are taken by value, so array arguments decay to pointers and the same values can be
// passed to both calls.
template <typename... A>
tCase Row(const char* format, const char* want, A... args) {
  // Must stay larger than the longest expected text plus its terminator, or the bounded result
  // would be cut and the row would fail for the wrong reason.
  char buffer[512];
  const int result = CrtPrintf(buffer, sizeof buffer, format, args...);
  return tCase{format, want, buffer, result, CrtPrintfString(format, args...)};
}

void ExpectRows(const std::vector<tCase>& rows) {
  for (const tCase& row : rows) {
    // A failure below is reported at this helper's line for every table, so the trace is what
    // identifies the row.
    SCOPED_TRACE("format \"" + row.format + "\"");
    EXPECT_EQ(row.bounded, row.want);
    EXPECT_EQ(row.boundedResult, static_cast<int>(row.want.size()));
    EXPECT_EQ(row.whole, row.want);
  }
}

// Covers how flags interact. A precision switches off zero padding, so "%08.3d" of 7 gives five
// spaces and "007". A prefix or sign counts towards the width: "%#010x" of 255 is "0x" plus eight
// digits. Zero gets no "0x" prefix, and with precision 0 it prints no digits.
TEST(CrtPrintfTest, IntegerConversionsAndFlags) {
  ExpectRows({
      Row("%d", "0", 0),
      Row("%d", "-2147483648", INT_MIN),
      Row("%i", "42", 42),
      Row("%u", "4294967295", 4294967295u),
      Row("%o", "10", 8),
      Row("%#o", "010", 8),
      Row("%x", "ff", 255),
      Row("%X", "FF", 255),
      Row("%#x", "0xff", 255),
      Row("%#X", "0", 0),
      Row("%08X", "000000FF", 255),
      Row("%#010x", "0x000000ff", 255),
      Row("%+d", "+5", 5),
      Row("% d", " 5", 5),
      Row("%-5d|", "42   |", 42),
      Row("%5d|", "   42|", 42),
      Row("%05d", "-0042", -42),
      Row("%+05d", "+0042", 42),
      Row("%.3d", "007", 7),
      Row("%08.3d", "     007", 7),
      Row("%.0d|", "|", 0),
      Row("%2.2X ", "0A ", 10),
      Row("%04hX  ", "00FF  ", 0xFF),
  });
}

// A negative width from an argument means left alignment in its absolute value, so -5 acts like
// "%-5d". A negative precision counts as none given, so -1 leaves 42 without leading zeros.
TEST(CrtPrintfTest, WidthAndPrecisionFromArguments) {
  ExpectRows({
      Row("%*d|", "   42|", 5, 42),
      Row("%-*d|", "42   |", 5, 42),
      Row("%*d|", "42   |", -5, 42),
      Row("%.*d", "0042", 4, 42),
      Row("%.*d", "42", -1, 42),
      Row("%*.*f|", "  3.14|", 6, 2, 3.14159),
      Row("%.*s", "abc", 3, "abcdef"),
  });
}

// The value is cut to the named size first and only then read as signed or unsigned: 511 is 0x1FF,
// whose low byte prints as 255 under "%hhu", and 65537 is 0x10001, which leaves 1 under "%hu".
TEST(CrtPrintfTest, LengthModifiersCutOrWidenTheValue) {
  ExpectRows({
      Row("%hhd", "-1", 255),
      Row("%hhu", "255", 511),
      Row("%hhX", "80", -128),
      Row("%hX", "FF80", -128),
      Row("%hd", "-1", 0xFFFF),
      Row("%hu", "1", 65537),
      Row("%hu (0x%hX)", "7 (0x7)", 7, 7),
      Row("%hd (0x%hX)", "-128 (0xFF80)", -128, -128),
      Row("%ld", "-1", -1L),
      Row("%lu (0x%lX)", "256 (0x100)", 256UL, 256UL),
      Row("0x%08lX", "0x00000001", 1UL),
      Row("0x%08lX", "0xBFFF0015", 0xBFFF0015UL),
      Row("%lld", "-9223372036854775808", LLONG_MIN),
      Row("%llu", "18446744073709551615", ULLONG_MAX),
      Row("%zu", "123", size_t{123}),
      Row("%zd", "-3", static_cast<std::intptr_t>(-3)),
      Row("%I32d", "-5", -5),
      Row("%I32X", "ABCD", 0xABCDu),
  });
}

TEST(CrtPrintfTest, MicrosoftSixtyFourBitForms) {
  // Values above 32 bits show that the upper half is kept: 0x100000000 would print as 0 if only
  // its low word were read.
  ExpectRows({
      Row("%I64u", "18446744073709551615", 18446744073709551615ULL),
      Row("%I64d", "-1", -1LL),
      Row("%I64d", "-9223372036854775808", LLONG_MIN),
      Row("%I64X", "100000000", 0x100000000ULL),
      Row("%I64X", "FFFFFFFFFFFFFFFF", ~0ULL),
      Row("0x%016I64X", "0x000000000012FF00", 0x12FF00ULL),
      Row("%016I64X        |", "0000000000000001        |", 1ULL),
      // The value after a 64-bit one must still be read from its own slot.
      Row("%I64u (0x%I64X) %d", "4294967296 (0x100000000) 7", 4294967296ULL, 4294967296ULL, 7),
  });
}

// Padding has to be worked out after the exponent has grown to three digits. "-1.50E+000" has ten
// characters, so "%012.2E" adds two zeros, placed after the sign; "1.50E+000" already exceeds a
// width of 8 and gets none. Rounding can also raise the exponent, as 9.9996 does at three
// decimals.
TEST(CrtPrintfTest, ExponentsHaveASignAndThreeDigits) {
  ExpectRows({
      Row("%E", "3.500000E+000", 3.5),
      Row("%E", "-2.250000E+000", -2.25),
      Row("%e", "0.000000e+000", 0.0),
      Row("%.6G", "1.23457E+007", 12345678.9),
      Row("%.6G", "5E-007", 5e-07),
      Row("%.6G", "3.5", 3.5),
      Row("%.6G", "0", 0.0),
      Row("%G", "1E-010", 1e-10),
      Row("%g", "1e+006", 1e6),
      Row("%g", "100000", 1e5),
      Row("%g", "1e-005", 1e-5),
      Row("%14.6E ", " 1.500000E+000 ", 1.5),
      Row("%19.11E ", " 1.50000000000E+000 ", 1.5),
      Row("%19.11E", "-1.50000000000E+000", -1.5),
      Row("%e", "1.000000e+100", 1e100),
      Row("%e", "1.000000e-300", 1e-300),
      Row("%.3e", "1.000e+001", 9.9996),
      Row("%.0e", "5e+000", 5.0),
      Row("%#.0E", "3.E+000", 3.0),
      Row("%012.2E", "-001.50E+000", -1.5),
      Row("%+012.2E", "+001.50E+000", 1.5),
      Row("%08.2E", "1.50E+000", 1.5),
      Row("%-12.2E|", "1.50E+000   |", 1.5),
      Row("% E", " 3.500000E+000", 3.5),
      Row("%f (%E)", "3.500000 (3.500000E+000)", 3.5, 3.5),
  });
}

TEST(CrtPrintfTest, FixedNotationIsTheCLibrarys) {
  // -0.125001 lies just past the midpoint, so the expected -0.13 doesn't depend on how ties are
  // rounded.
  ExpectRows({
      Row("%f", "3.500000", 3.5), Row("%f", "1000000.000000", 1e6), Row("%.2f", "-0.13", -0.125001),
      Row("%08.3f", "-003.142", -3.14159), Row("%F", "2.000000", 2.0), Row("%lf", "0.500000", 0.5),
      Row("%.6G", "3.5", 3.5f),  // a float arrives widened
  });
}

// The spelling of infinity and NaN is left open; only the width and the absence of '0' are
// checked. That rules out both zero padding under "%010G" and a widened exponent.
TEST(CrtPrintfTest, NonFiniteRealsStillHonourTheWidth) {
  for (double value : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    for (const char* format : {"%10.3E", "%010G", "%-10e"}) {
      SCOPED_TRACE(format);
      const std::string text = CrtPrintfString(format, value);
      EXPECT_EQ(text.size(), 10u) << text;
      EXPECT_EQ(text.find('0'), std::string::npos) << text;
    }
  }
}

TEST(CrtPrintfTest, CharactersStringsAndPercent) {
  // Has no terminator, so "%.3s" must stop at its precision without looking at a fourth byte.
  const char unterminated[3] = {'a', 'b', 'c'};
  ExpectRows({
      Row("%c", "A", 'A'),
      Row("%5c|", "    A|", 'A'),
      Row("%-3c|", "A  |", 'A'),
      Row("%hc", "z", 'z'),
      Row("%s", "abc", "abc"),
      Row("%s|", "|", ""),
      Row("%hs", "abc", "abc"),
      Row("%.2s", "ab", "abc"),
      Row("%8.3s|", "     abc|", "abcdef"),
      Row("%-6s|", "abc   |", "abc"),
      Row("%.3s", "abc", unterminated),
      Row("\"%.27s...\"", "\"abcdefghijklmnopqrstuvwxyz0...\"",
          "abcdefghijklmnopqrstuvwxyz0123456789"),
      Row("%%", "%"),
      Row("100%% of %d", "100% of 3", 3),
      Row("%s: %d (0x%08lX) %.6G", "x: -1 (0xFFFFFFFF) 1E+010", "x", -1, 0xFFFFFFFFUL, 1e10),
  });
}

// A star in an unknown spec must not consume an argument either: "%*Q %d" with a single 7 prints
// "%*Q 7", so the width can't be fetched until the conversion is known to be valid.
TEST(CrtPrintfTest, UnknownSpecsAreCopiedAndReadNoArgument) {
  // Each row ends in "%d" of 7: a spec that took an argument would shift it.
  ExpectRows({
      Row("%Q %d", "%Q 7", 7),
      Row("%5Q %d", "%5Q 7", 7),
      Row("%*Q %d", "%*Q 7", 7),
      Row("%.*Q %d", "%.*Q 7", 7),
      Row("%n %d", "%n 7", 7),
      Row("%p %d", "%p 7", 7),
      Row("%Lf %d", "%Lf 7", 7),
      Row("%lc %d", "%lc 7", 7),
      Row("%I65d %d", "%I65d 7", 7),
      Row("%I6", "%I6"),
      Row("%hhf %d", "%hhf 7", 7),
      Row("%I64f %d", "%I64f 7", 7),
      Row("%-", "%-"),
      Row("%5", "%5"),
      Row("abc%", "abc%"),
      Row("%", "%"),
  });
}

// The bounded form keeps what fits, terminates it and touches nothing beyond
// its capacity.
TEST(CrtPrintfTest, TruncatesToCapacity) {
  const std::string longText(5000, 'x');
  constexpr char kGuard = '#';
  char buffer[64];
  // Capacity includes the terminator, and the expected result is the number of characters kept,
  // unlike snprintf, which returns the full length. The guard bytes from capacity onwards reveal a
  // write past the end.
  auto run = [&](size_t capacity, const char* want, auto... args) {
    SCOPED_TRACE(std::string("capacity ") + std::to_string(capacity) + ", want \"" + want + "\"");
    std::memset(buffer, kGuard, sizeof buffer);
    const int result = CrtPrintf(buffer, capacity, args...);
    EXPECT_EQ(result, static_cast<int>(std::strlen(want)));
    EXPECT_STREQ(buffer, want);
    for (size_t i = capacity; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], kGuard) << "at " << i;
  };
  // The full text is "abcdef-12345"; capacity 8 leaves room for seven characters, so the cut falls
  // between two specs.
  run(8, "abcdef-", "%s-%d", "abcdef", 12345);
  run(4, "abc", "abc");
  run(3, "ab", "abc");
  run(1, "", "abc");
  run(5, "3.50", "%E", 3.5);
  run(12, "3.500000E+0", "%E", 3.5);  // cut inside the widened exponent
  run(4, "   ", "%8d", 1);            // cut inside the padding
  run(4, "1  ", "%-8d|", 1);
  run(4, "-00", "%08d", -1);
  run(6, "xxxxx", "%s", longText.c_str());
  run(6, "xxxxx", "%8s", longText.c_str());  // longer than the width: no padding
  run(6, "     ", "%8s", "abc");
  run(3, "%%", "%%%%%%");
  run(4, "%Q%", "%Q%Q");
}

// With no room even for a terminator, the buffer stays untouched, and a null pointer is accepted.
TEST(CrtPrintfTest, CapacityZeroWritesNothing) {
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(CrtPrintf(buffer, 0, "abc%d", 1), 0);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(CrtPrintf(nullptr, 0, "abc"), 0);
}

TEST(CrtPrintfTest, StringFormIsNotLimited) {
  const std::string longText(5000, 'x');
  EXPECT_EQ(CrtPrintfString("<%s>", longText.c_str()), "<" + longText + ">");
  EXPECT_EQ(CrtPrintfString("%s%s", longText.c_str(), "y"), longText + "y");
  EXPECT_EQ(CrtPrintfString("%1000d", 1), std::string(999, ' ') + "1");
  // A precision longer than a conversion's local buffer still gives every digit.
  EXPECT_EQ(CrtPrintfString("%.600d", 5), std::string(599, '0') + "5");
  // 1.0 is exact in binary, so all 700 decimals must be zeros, which gives 702 characters in
  // total.
  const std::string fixed = CrtPrintfString("%.700f", 1.0);
  EXPECT_EQ(fixed, "1." + std::string(700, '0'));
  EXPECT_EQ(CrtPrintfString(""), "");
}

}  // namespace
}  // namespace nQuorlPlatform
