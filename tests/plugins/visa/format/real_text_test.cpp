#include "plugins/visa/format/real_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

using nQuorlLog210::FormatNonFiniteReal;
using nQuorlLog210::FormatRealField;

template <typename T>
struct tNonFiniteCase {
  T value;
  const char* text;  // empty: finite, nothing written
};

using Double = std::numeric_limits<double>;
using Float = std::numeric_limits<float>;

// Each form judges by the limits of its own type: 1e39 is finite as a double.
// clang-format off
const tNonFiniteCase<double> kNonFinite64[] = {
    {Double::quiet_NaN(),  "NAN" },
    {Double::infinity(),   "INF" },
    {-Double::infinity(),  "NINF"},
    {Double::max(),        ""    },
    {-Double::max(),       ""    },
    {1e39,                 ""    },
    {Double::denorm_min(), ""    },
    {0.0,                  ""    },
};
const tNonFiniteCase<float> kNonFinite32[] = {
    {Float::quiet_NaN(),   "NAN" },
    {Float::infinity(),    "INF" },
    {-Float::infinity(),   "NINF"},
    {Float::max(),         ""    },
    {-Float::max(),        ""    },
    {Float::denorm_min(),  ""    },
};
// clang-format on

template <typename T>
void ExpectNonFinite(const tNonFiniteCase<T>& c) {
  SCOPED_TRACE(testing::Message() << "value " << c.value << ", " << sizeof(T) << " bytes");
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  const int length = FormatNonFiniteReal(buffer, c.value);
  EXPECT_EQ(length, static_cast<int>(std::strlen(c.text)));
  if (length > 0) {
    EXPECT_STREQ(buffer, c.text);
  } else {
    EXPECT_EQ(buffer[0], '#') << "a finite value wrote something";
  }
  EXPECT_EQ(buffer[5], '#');
}

TEST(RealText, NamesOnlyValuesBeyondTheFiniteRangeOfTheirType) {
  for (const auto& c : kNonFinite64) ExpectNonFinite(c);
  for (const auto& c : kNonFinite32) ExpectNonFinite(c);
}

template <typename T>
struct tFieldCase {
  const char* format;
  T value;
  int width;
  const char* field;
};

// The dump columns use "%14.6E " in 15 and "%19.11E " in 20 characters; the
// array texts "%.6G" without fill.
// clang-format off
const tFieldCase<double> kFields64[] = {
    {"%.6G",     3.5,                   1,  "3.5"                 },
    {"%.6G",     3.5,                   0,  "3.5"                 },
    {"%.6G",     3.5,                   -4, "3.5"                 },
    {"%.6G",     3.5,                   4,  "3.5 "                },
    {"%.6G",     3.5,                   5,  " 3.5 "               },
    {"%.6G",     3.5,                   6,  " 3.5  "              },
    {"%.6G",     12345678.9,            1,  "1.23457E+007"        },
    {"%14.6E ",  3.5,                   15, " 3.500000E+000 "     },
    {"%14.6E ",  -3.5,                  15, "-3.500000E+000 "     },
    {"%14.6E ",  Double::quiet_NaN(),   15, "      NAN      "     },
    {"%14.6E ",  -Double::infinity(),   15, "     NINF      "     },
    {"%19.11E ", 1.5,                   20, " 1.50000000000E+000 "},
    {"%19.11E ", Double::infinity(),    20, "        INF         "},
};
const tFieldCase<float> kFields32[] = {
    {"%.6G",     0.1f,                  1,  "0.1"                 },
    {"%.6G",     Float::max(),          1,  "3.40282E+038"        },
    {"%.6G",     Float::quiet_NaN(),    3,  "NAN"                 },
    {"%14.6E ",  0.1f,                  15, " 1.000000E-001 "     },
    {"%14.6E ",  Float::infinity(),     15, "      INF      "     },
    {"%14.6E ",  -Float::infinity(),    15, "     NINF      "     },
};
// clang-format on

template <typename T>
void ExpectField(const tFieldCase<T>& c) {
  SCOPED_TRACE(testing::Message() << c.format << " of " << c.value << " in " << c.width);
  EXPECT_EQ(FormatRealField(c.format, c.value, c.width), c.field);
}

TEST(RealText, CentresTheTextInItsFieldWithTheOddBlankOnTheRight) {
  for (const auto& c : kFields64) ExpectField(c);
  for (const auto& c : kFields32) ExpectField(c);
}

// The text is built in a 32-character area, so an oversized one is cut.
TEST(RealText, AnOversizedTextIsCutToItsArea) {
  const std::string field = FormatRealField("%f", 1e300, 1);
  EXPECT_EQ(field.size(), 31u);
  EXPECT_EQ(field.substr(0, 16), "1000000000000000");
}

}  // namespace
