// A record's time, text for text as "%.6f" writes it (Python's % and glibc's
// printf both convert exactly and round ties to even): random seconds of
// every magnitude the recorder meets, ties, signs, and what it leaves to
// Python.
#include "recorders/pyvisa/accelerator/seconds_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using quorl_pyvisa::kSecondsSize;
using quorl_pyvisa::SecondsText;

std::string Printf(double seconds) {
  char text[400];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

void ExpectAsPrintf(double seconds) {
  char text[kSecondsSize];
  const std::size_t size = SecondsText(seconds, text);
  ASSERT_NE(size, 0u) << Printf(seconds);
  EXPECT_EQ(std::string(text, size), Printf(seconds)) << std::hexfloat << seconds;
}

TEST(SecondsTextTest, RandomSecondsOfEveryMagnitude) {
  std::mt19937_64 random(20240601);
  for (double top : {1e-7, 1e-6, 1e-3, 1.0, 60.0, 3600.0, 1e6, 1e9, 9.99e11}) {
    std::uniform_real_distribution<double> seconds(0.0, top);
    for (int i = 0; i < 20000; ++i) ExpectAsPrintf(seconds(random));
  }
  // Any bit pattern below 10^12 s, subnormals included.
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = random() >> 1;
    double seconds;
    std::memcpy(&seconds, &bits, sizeof seconds);
    if (std::isfinite(seconds) && seconds < 1e12) ExpectAsPrintf(seconds);
  }
}

TEST(SecondsTextTest, TiesRoundToEven) {
  // m / 128 for an odd m is exactly half a millionth past six decimals.
  for (std::int64_t m = 1; m < 200001; m += 2) ExpectAsPrintf(static_cast<double>(m) / 128);
  EXPECT_EQ(Printf(0.0078125), "0.007812");
  EXPECT_EQ(Printf(0.0234375), "0.023438");
}

TEST(SecondsTextTest, SignsAndBounds) {
  for (double seconds : {0.0, -0.0, -1e-9, -0.5e-6, -1.25, 1e-300, 5e-324, 999999999999.9999,
                         -999999999999.5, 0.9999995, 0.99999949999999, 12345.0000005}) {
    ExpectAsPrintf(seconds);
  }
  // Left to Python's conversion: 10^12 s and more, and what is not finite.
  for (double seconds : {1e12, -1e12, 1e300, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    char text[kSecondsSize] = {};
    EXPECT_EQ(SecondsText(seconds, text), 0u);
  }
}

}  // namespace
