// How each argument type code is formatted: its scalar class, its array class
// and its dump layout. Every formatter operation dispatches through this.
#pragma once

#include <cstdint>

namespace nQuorlLog210 {

enum class EScalarClass : uint8_t {
  kNone,
  kUnsignedBySize,
  kPointer,
  kSignedBySize,
  kUnsigned16,
  kSigned16,
  kUnsigned8,
  kSigned8,
  kCharacter,
  kReal,
  kBoolean,
  kStatus,
  kVersion,
  kAttrOrEvent,
  kHandle,
  kString,
  kPlainSigned16,
  kUnsigned64,
  kSigned64,
  kCount
};

enum class EArrayClass : uint8_t {
  kNone,
  kArray32,
  kArray16,
  kArray8,
  kCharBuffer,
  kAddress,
  kReal32Array,
  kReal64Array,
  kString,
  kArray64,
  kCount
};

enum class EDumpLayout : uint8_t { kNone, k32, k16, k8, k64, kReal32, kReal64, kCount };

struct tTypeCodeFormat {
  EScalarClass scalar;
  EArrayClass array;
  EDumpLayout dump;
};

constexpr uint32_t kFirstTypeCode = 1;
constexpr uint32_t kLastTypeCode = 98;

// The rows of codes kFirstTypeCode to kLastTypeCode, and the row of every
// other code.
extern const tTypeCodeFormat kTypeCodeRows[kLastTypeCode - kFirstTypeCode + 1];
extern const tTypeCodeFormat kNotFormattedRow;

// The row of a type code; codes outside 1 to 98 are not formatted at all.
// Inline: every value formatted looks its code up.
inline const tTypeCodeFormat& TypeCodeFormat(uint32_t typeCode) {
  if (typeCode < kFirstTypeCode || typeCode > kLastTypeCode) return kNotFormattedRow;
  return kTypeCodeRows[typeCode - kFirstTypeCode];
}

}  // namespace nQuorlLog210
