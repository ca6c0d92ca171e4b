// printf with the conversions of the C library this system's texts were
// written for: 64-bit integers as "%I64u", "%I64d", "%I64X", and exponents
// of reals with a sign and at least three digits. A conversion it does not
// know is copied as written and reads no argument.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "platform/platform_export.h"

namespace nQuorlPlatform {

// Writes at most capacity - 1 characters and a terminating NUL (nothing when
// capacity is 0) and returns the number of characters written, so that a
// caller can advance its write position by the result and never past its
// buffer.
QUORL_PLATFORM_API int CrtPrintf(char* out, size_t capacity, const char* format, ...);
QUORL_PLATFORM_API int CrtVPrintf(char* out, size_t capacity, const char* format, va_list args);

// The whole formatted text, however long.
QUORL_PLATFORM_API std::string CrtPrintfString(const char* format, ...);
QUORL_PLATFORM_API std::string CrtVPrintfString(const char* format, va_list args);

}  // namespace nQuorlPlatform
