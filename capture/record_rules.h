// The rules of a record line that are not JSON's: the fields of a record
// and of a value, the integers each takes, the byte forms, and how messages
// show the names they are about.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "capture/field_name_table.h"
#include "host/quorl_api_type.h"

namespace quorl::capture {

// The longest record line taken: a value of some 128 MiB in hex, twice
// that in text. A line that grows past it is rejected as it is read, so
// that reading never holds more of a line than this.
constexpr size_t kMostRecordLineBytes = size_t{256} << 20;

// Bytes that no record line holds, wherever they stand: control bytes other
// than tab and CR (blanks outside a string; inside one, any control byte is
// invalid JSON), and bytes that never occur in UTF-8.
constexpr bool NoRecordHolds(unsigned char byte) {
  return (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0xC0 ||
         byte == 0xC1 || byte >= 0xF5;
}

// Unknown fields are validated by recursion; this bounds its depth.
constexpr int kMaxUnknownDepth = 64;
// A name is shown in messages cut to this many bytes.
constexpr size_t kMaxShownNameBytes = 64;
// Halfway between the largest single and the next power of two: from here on
// a double rounds to an infinite single. Below it, it rounds to a finite one,
// so that the shortest text of the largest single (3.4028235e38) still reads.
constexpr double kSingleOverflow = 0x1.ffffffp+127;

// An inclusive range of integers that a field takes; min may be negative.
struct tRange {
  int64_t min;
  uint64_t max;
};

std::string RangeText(tRange range);

constexpr tRange kCallRange = {1, std::numeric_limits<uint64_t>::max()};
constexpr tRange kUInt32Range = {0, std::numeric_limits<uint32_t>::max()};
constexpr tRange kApiRange = {nQuorlLog210::eQuorlApiTypeFirst, nQuorlLog210::eQuorlApiTypeLast};
constexpr tRange kIdRange = {INT32_MIN, INT32_MAX};
constexpr tRange kRetRange = {-1, INT_MAX};
constexpr tRange kFullSizeRange = {0, INT_MAX};
constexpr tRange kVersionRange = {std::numeric_limits<int64_t>::min(),
                                  std::numeric_limits<uint64_t>::max()};

enum eRecordField {
  kCall,
  kPhase,
  kThread,
  kApi,
  kId,
  kFunction,
  kRet,
  kSuppressMark,
  kTime,
  kMatching,
  kException,
  kValues,
  kRecordFieldCount
};
constexpr std::array<std::string_view, kRecordFieldCount> kRecordFieldNames = {
    "call", "phase",        "thread", "api",      "id",        "function",
    "ret",  "suppressMark", "time",   "matching", "exception", "values"};
constexpr tNameTable kRecordFields(kRecordFieldNames);
static_assert(kRecordFields.Distinct());
// Checked for presence in this order.
constexpr eRecordField kRequiredRecordFields[] = {kCall, kPhase, kApi, kId, kFunction, kValues};

enum class eForm { kHex, kText, kUnsigned, kSigned, kReal };
struct tByteForm {
  eForm form;
  int size;  // bytes of the number forms
};

// The byte forms come last, so that a field index past kFirstByteForm names
// its row of kByteForms.
enum eValueField { kName, kType, kAbbreviated, kFullSize, kFirstByteForm, kValueFieldCount = 16 };
constexpr std::array<std::string_view, kValueFieldCount> kValueFieldNames = {
    "name", "type", "abbreviated", "fullSize", "hex", "text", "u8",  "u16",
    "u32",  "u64",  "i8",          "i16",      "i32", "i64",  "f32", "f64"};
constexpr tNameTable kValueFields(kValueFieldNames);
static_assert(kValueFields.Distinct());
constexpr std::array<tByteForm, kValueFieldCount - kFirstByteForm> kByteForms = {
    {
     {eForm::kHex, 0},
     {eForm::kText, 0},
     {eForm::kUnsigned, 1},
     {eForm::kUnsigned, 2},
     {eForm::kUnsigned, 4},
     {eForm::kUnsigned, 8},
     {eForm::kSigned, 1},
     {eForm::kSigned, 2},
     {eForm::kSigned, 4},
     {eForm::kSigned, 8},
     {eForm::kReal, 4},
     {eForm::kReal, 8},
     }
};
constexpr std::string_view kMissingBytesText =
    "missing its bytes: one of the fields \"hex\", \"text\", \"u8\", \"u16\", \"u32\", "
    "\"u64\", \"i8\", \"i16\", \"i32\", \"i64\", \"f32\", \"f64\"";

// The integers an integer byte form takes.
tRange IntegerFormRange(const tByteForm& form);

// A name as messages show it: quoted, with quotes, backslashes and control
// characters escaped, and cut after kMaxShownNameBytes bytes, before a
// character, with "..." to say so.
std::string ShownName(std::string_view name);

// A known name as messages show it: in quotes.
std::string Quoted(std::string_view name);

}  // namespace quorl::capture
