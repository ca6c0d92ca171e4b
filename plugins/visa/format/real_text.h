// The texts of real numbers shared by the scalar, array and dump forms.
#pragma once

#include <string>

namespace nQuorlLog210 {

// Writes "NAN", "INF" (above the largest finite value of the type) or "NINF"
// (below the most negative one) and returns its length; writes nothing and
// returns 0 for a finite value. out must hold 5 characters.
int FormatNonFiniteReal(char* out, double value);
int FormatNonFiniteReal(char* out, float value);

// The value printed with format (a printf format of one real conversion,
// with three-digit exponents), or "NAN", "INF", "NINF"; then centred in
// width: while shorter, a blank is appended at the end and, if still
// shorter, one put in front.
std::string FormatRealField(const char* format, double value, int width);
std::string FormatRealField(const char* format, float value, int width);

}  // namespace nQuorlLog210
