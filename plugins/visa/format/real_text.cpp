#include "plugins/visa/format/real_text.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/crt_printf.h"

namespace nQuorlLog210 {

namespace {

// The formats of real fields give fewer characters than this.
constexpr size_t kFieldArea = 32;

// Tested against the largest finite value of the recorded type, so that a
// 32-bit value is judged by 32-bit limits even after widening.
template <typename T>
int WriteNonFinite(char* out, T value) {
  const char* text = nullptr;
  if (std::isnan(value)) {
    text = "NAN";
  } else if (value > std::numeric_limits<T>::max()) {
    text = "INF";
  } else if (value < -std::numeric_limits<T>::max()) {
    text = "NINF";
  } else {
    return 0;
  }
  const size_t length = std::strlen(text);
  if (out) std::memcpy(out, text, length + 1);
  return static_cast<int>(length);
}

template <typename T>
std::string RealField(const char* format, T value, int width) {
  char text[kFieldArea];
  int length = WriteNonFinite(text, value);
  if (length == 0 && format) {
    length = nQuorlPlatform::CrtPrintf(text, sizeof text, format, static_cast<double>(value));
  }
  // Appending one blank at the end and then one in front, until the width
  // is reached, leaves the odd blank on the right.
  const size_t used = length > 0 ? static_cast<size_t>(length) : 0;
  const size_t pad = width > length ? static_cast<size_t>(width - length) : 0;
  const size_t left = pad / 2;
  std::string field;
  field.reserve(used + pad);
  field.append(left, ' ');
  field.append(text, used);
  field.append(pad - left, ' ');
  return field;
}

}  // namespace

int FormatNonFiniteReal(char* out, double value) {
  return WriteNonFinite(out, value);
}
int FormatNonFiniteReal(char* out, float value) {
  return WriteNonFinite(out, value);
}

std::string FormatRealField(const char* format, double value, int width) {
  return RealField(format, value, width);
}
std::string FormatRealField(const char* format, float value, int width) {
  return RealField(format, value, width);
}

}  // namespace nQuorlLog210
