#include "plugins/visa/format/scalar_format.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "host/quorl_logger.h"
#include "platform/crt_printf.h"
#include "plugins/visa/format/real_text.h"

namespace nQuorlLog210 {

namespace {

// Everything one class function needs: the value and where its text goes.
struct tScalar {
  const IQuorlLogger& record;
  int index;
  int size;
  CTextWriter& out;
  bool compact;
  unsigned long* pAttrEventId;
};

using FormatFunction = void (*)(const tScalar&);

// The longest string shown whole in the short form, and how many of its
// characters a longer one shows before the dots.
constexpr size_t kShortStringWhole = 30;
constexpr size_t kShortStringCut = 27;

// Reals between these magnitudes (both excluded) read well in fixed notation
// in the full form; the others are shown as in the short form.
constexpr double kFixedSmallest = 1e-06;
constexpr double kFixedLargest = 9999999.9;

// "0x%08lX"
void AppendCode32(CTextWriter& out, uint32_t value) {
  out.Append("0x");
  out.AppendHex(value, 8);
}

// " (0x%X)" after a decimal, which only the full form shows.
void AppendHexNote(const tScalar& s, uint64_t hex) {
  if (s.compact) return;
  s.out.Append(" (0x");
  s.out.AppendHex(hex);
  s.out.Append(')');
}

// The record's getter of a value of T's own size.
bool GetArg(const tScalar& s, uint16_t& value) { return s.record.GetArgUInt16(s.index, value); }
bool GetArg(const tScalar& s, int16_t& value) { return s.record.GetArgInt16(s.index, value); }
bool GetArg(const tScalar& s, uint8_t& value) { return s.record.GetArgUInt8(s.index, value); }
bool GetArg(const tScalar& s, int8_t& value) { return s.record.GetArgInt8(s.index, value); }

// An 8- or 16-bit value from its own bytes or from the low bytes of a 32-bit
// recording (a narrow argument passed in a register); false for any other size.
template <typename T>
bool ReadNarrow(const tScalar& s, T& value) {
  if (s.size == static_cast<int>(sizeof(T))) return GetArg(s, value);
  uint32_t wide = 0;
  if (s.size != 4 || !s.record.GetArgUInt32(s.index, wide)) return false;
  value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(wide));
  return true;
}

// The 8 bytes of a 64-bit value. One recorded with fewer is zero-extended
// from the bytes it has, so nothing past them is read.
bool Read64(const tScalar& s, uint64_t& value) {
  value = 0;
  const int count = s.size < 8 ? s.size : 8;
  if (count <= 0) return true;
  const void* data = nullptr;
  if (!s.record.GetArgData(s.index, data, count, count) || !data) return false;
  std::memcpy(&value, data, static_cast<size_t>(count));
  return true;
}

// Up to count characters of text, ending early at a NUL.
void AppendChars(CTextWriter& out, const char* text, size_t count) {
  if (const void* nul = std::memchr(text, '\0', count)) {
    count = static_cast<size_t>(static_cast<const char*>(nul) - text);
  }
  out.Append(std::string_view(text, count));
}

void FormatNothing(const tScalar&) {}

void FormatUnsignedBySize(const tScalar& s) {
  if (s.size == 2) {
    uint16_t value = 0;
    if (!s.record.GetArgUInt16(s.index, value)) return;
    s.out.AppendDecimal(value);
    AppendHexNote(s, value);
  } else if (s.size == 4) {
    uint32_t value = 0;
    if (!s.record.GetArgUInt32(s.index, value)) return;
    s.out.AppendDecimal(value);
    AppendHexNote(s, value);
  }
}

void FormatSignedBySize(const tScalar& s) {
  if (s.size == 2) {
    uint16_t value = 0;
    if (!s.record.GetArgUInt16(s.index, value)) return;
    s.out.AppendSignedDecimal(static_cast<int16_t>(value));
    AppendHexNote(s, value);
  } else if (s.size == 4) {
    uint32_t value = 0;
    if (!s.record.GetArgUInt32(s.index, value)) return;
    s.out.AppendSignedDecimal(static_cast<int32_t>(value));
    AppendHexNote(s, value);
  }
}

// An 8- or 16-bit integer in decimal. A signed one's hexadecimal note is
// that of the 16-bit value: an 8-bit -1 shows 0xFFFF.
template <typename T>
void FormatNarrow(const tScalar& s) {
  T value = 0;
  if (!ReadNarrow(s, value)) return;
  if constexpr (std::is_signed_v<T>) {
    s.out.AppendSignedDecimal(value);
    AppendHexNote(s, static_cast<uint16_t>(value));
  } else {
    s.out.AppendDecimal(value);
    AppendHexNote(s, value);
  }
}

void FormatCharacter(const tScalar& s) {
  uint8_t value = 0;
  if (!ReadNarrow(s, value)) return;
  s.out.AppendDecimal(value);
  s.out.Append(" (");
  if (std::isprint(value)) {
    s.out.Append('\'');
    s.out.Append(static_cast<char>(value));
    s.out.Append("', ");
  }
  s.out.Append("0x");
  s.out.AppendHex(value);
  s.out.Append(')');
}

void FormatReal(const tScalar& s) {
  double value = 0;
  char nonFinite[8];
  int length = 0;
  if (s.size == 8) {
    if (!s.record.GetArgReal64(s.index, value)) return;
    length = FormatNonFiniteReal(nonFinite, value);
  } else if (s.size == 4) {
    float narrow = 0;
    if (!s.record.GetArgReal32(s.index, narrow)) return;
    length = FormatNonFiniteReal(nonFinite, narrow);
    value = narrow;
  } else {
    return;
  }
  if (length > 0) {
    s.out.Append(std::string_view(nonFinite, static_cast<size_t>(length)));
    return;
  }
  // Both texts are far shorter than this: "%f" is only used below 1e7.
  char text[64];
  const double magnitude = std::fabs(value);
  const bool fixed = !s.compact && magnitude > kFixedSmallest && magnitude < kFixedLargest;
  length = fixed ? nQuorlPlatform::CrtPrintf(text, sizeof text, "%f (%E)", value, value)
                 : nQuorlPlatform::CrtPrintf(text, sizeof text, "%.6G", value);
  if (length > 0) s.out.Append(std::string_view(text, static_cast<size_t>(length)));
}

// A 32-bit recording is tested on its low 16 bits only.
void FormatBoolean(const tScalar& s) {
  uint16_t value = 0;
  if (!ReadNarrow(s, value)) return;
  s.out.Append(value != 0 ? "VI_TRUE" : "VI_FALSE");
}

void FormatStatus(const tScalar& s) {
  uint32_t value = 0;
  if (!s.record.GetArgUInt32(s.index, value)) return;
  if (value == 0) {
    s.out.Append(s.compact ? "0" : "0 (VI_SUCCESS)");
  } else {
    AppendCode32(s.out, value);
  }
}

// Major in bits 31 to 20, minor in 19 to 8, sub-minor in 7 to 0; the
// sub-minor part is shown only when it is not zero.
void FormatVersion(const tScalar& s) {
  uint32_t value = 0;
  if (!s.record.GetArgUInt32(s.index, value)) return;
  if (value == 0) {
    s.out.Append('0');
    return;
  }
  AppendCode32(s.out, value);
  if (s.compact) return;
  s.out.Append(" (");
  s.out.AppendDecimal(value >> 20);
  s.out.Append('.');
  s.out.AppendDecimal((value >> 8) & 0xFFF);
  if ((value & 0xFF) != 0) {
    s.out.Append('.');
    s.out.AppendDecimal(value & 0xFF);
  }
  s.out.Append(')');
}

// The caller remembers the last non-zero attribute or event type it saw.
void FormatAttrOrEvent(const tScalar& s) {
  uint32_t value = 0;
  if (!s.record.GetArgUInt32(s.index, value)) return;
  if (value == 0) {
    s.out.Append('0');
    return;
  }
  AppendCode32(s.out, value);
  if (s.pAttrEventId) *s.pAttrEventId = value;
}

void FormatHandle(const tScalar& s) {
  uint32_t value = 0;
  if (!s.record.GetArgUInt32(s.index, value)) return;
  AppendCode32(s.out, value);
}

// The address is as wide as it was recorded: 8 or 16 digits.
void FormatPointer(const tScalar& s) {
  if (s.size != 4 && s.size != 8) return;
  const void* data = nullptr;
  if (!s.record.GetArgData(s.index, data, s.size, s.size) || !data) return;
  uint64_t address = 0;
  if (s.size == 4) {
    uint32_t narrow = 0;
    std::memcpy(&narrow, data, sizeof narrow);
    address = narrow;
  } else {
    std::memcpy(&address, data, sizeof address);
  }
  if (address == 0) {
    s.out.Append("NULL");
    return;
  }
  s.out.Append("0x");
  s.out.AppendHex(address, 2 * s.size);
}

// A string without any captured characters shows as an empty one.
void FormatString(const tScalar& s) {
  const char* chars = nullptr;
  if (!s.record.GetArgString(s.index, chars, s.size)) return;
  const size_t count = static_cast<size_t>(s.size);
  bool abbreviated = false;
  s.record.IsArgAbbreviated(s.index, abbreviated);
  s.out.Append('"');
  if (chars && count > 0) {
    if (s.compact && count > kShortStringWhole) {
      AppendChars(s.out, chars, kShortStringCut);
      s.out.Append("...");
    } else if (abbreviated) {
      // The first and the last part of the string lie one after the other.
      const size_t half = count / 2;
      AppendChars(s.out, chars, half);
      s.out.Append("...");
      AppendChars(s.out, chars + half, half);
    } else {
      AppendChars(s.out, chars, count);
    }
  }
  s.out.Append('"');
}

void FormatPlainSigned16(const tScalar& s) {
  int16_t value = 0;
  if (s.size == 2) {
    if (!s.record.GetArgInt16(s.index, value)) return;
  } else if (s.size == 4) {
    int32_t wide = 0;
    if (!s.record.GetArgInt32(s.index, wide)) return;
    value = static_cast<int16_t>(wide);
  } else {
    return;
  }
  s.out.AppendSignedDecimal(value);
}

// The short form drops the hexadecimal unless the value needs 64 bits.
void FormatUnsigned64(const tScalar& s) {
  uint64_t value = 0;
  if (!Read64(s, value)) return;
  if (s.compact && (value >> 32) != 0) {
    s.out.Append("0x");
    s.out.AppendHex(value);
    return;
  }
  s.out.AppendDecimal(value);
  AppendHexNote(s, value);
}

void FormatSigned64(const tScalar& s) {
  uint64_t value = 0;
  if (!Read64(s, value)) return;
  const uint64_t upper = value >> 32;
  if (s.compact && upper != 0 && upper != 0xFFFFFFFF) {
    s.out.Append("0x");
    s.out.AppendHex(value);
    return;
  }
  s.out.AppendSignedDecimal(static_cast<int64_t>(value));
  AppendHexNote(s, value);
}

// One function per class, in the order of EScalarClass.
// clang-format off
constexpr FormatFunction kClassFormatters[] = {
    FormatNothing,           // kNone
    FormatUnsignedBySize,    // kUnsignedBySize
    FormatPointer,           // kPointer
    FormatSignedBySize,      // kSignedBySize
    FormatNarrow<uint16_t>,  // kUnsigned16
    FormatNarrow<int16_t>,   // kSigned16
    FormatNarrow<uint8_t>,   // kUnsigned8
    FormatNarrow<int8_t>,    // kSigned8
    FormatCharacter,         // kCharacter
    FormatReal,              // kReal
    FormatBoolean,           // kBoolean
    FormatStatus,            // kStatus
    FormatVersion,           // kVersion
    FormatAttrOrEvent,       // kAttrOrEvent
    FormatHandle,            // kHandle
    FormatString,            // kString
    FormatPlainSigned16,     // kPlainSigned16
    FormatUnsigned64,        // kUnsigned64
    FormatSigned64,          // kSigned64
};
// clang-format on

static_assert(std::size(kClassFormatters) == static_cast<size_t>(EScalarClass::kCount),
              "one formatter per scalar class");

}  // namespace

void FormatScalarValue(EScalarClass scalarClass, const IQuorlLogger& record, int index, int size,
                       CTextWriter& out, bool compact, unsigned long* pAttrEventId) {
  const auto row = static_cast<size_t>(scalarClass);
  if (row >= std::size(kClassFormatters) || size < 0) return;
  kClassFormatters[row](tScalar{record, index, size, out, compact, pAttrEventId});
}

}  // namespace nQuorlLog210
