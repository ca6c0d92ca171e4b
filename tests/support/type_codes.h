// The type codes of captured values that the tests, fuzzers and benchmarks
// use, each under one name. Odd codes up to 30 are values and even ones
// pointers to them, as the format plug-in's table has them.
#pragma once

#include <cstdint>

namespace quorl_test::type_codes {

constexpr uint32_t kUInt32 = 1;
constexpr uint32_t kPUInt32 = 2;
constexpr uint32_t kInt32 = 3;
constexpr uint32_t kUInt16 = 5;
constexpr uint32_t kPUInt16 = 6;
constexpr uint32_t kPUInt8 = 10;
constexpr uint32_t kPChar = 14;
// A pointer shown only as an address, never as the data behind it.
constexpr uint32_t kAddress = 15;
constexpr uint32_t kPReal32 = 18;
constexpr uint32_t kPReal64 = 20;
constexpr uint32_t kBoolean = 21;
constexpr uint32_t kPBoolean = 22;
constexpr uint32_t kStatus = 23;
constexpr uint32_t kEventType = 27;
constexpr uint32_t kPEventType = 28;
constexpr uint32_t kAttribute = 29;
constexpr uint32_t kPAttribute = 30;
constexpr uint32_t kPAttributeState = 32;
constexpr uint32_t kSession = 33;
constexpr uint32_t kObject = 37;
// Strings: one with a dump of its bytes, one without.
constexpr uint32_t kDumpedString = 45;
constexpr uint32_t kString = 46;
// A code of the table that has no format of any kind.
constexpr uint32_t kUnformatted = 94;
constexpr uint32_t kPUInt64 = 96;

}  // namespace quorl_test::type_codes
