#include "capture/plain_record_line.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <system_error>

#include "capture/hex_digits.h"
#include "capture/json_scanners.h"
#include "capture/record_rules.h"

namespace quorl::capture {
namespace {

using nQuorlLog210::IQuorlLoggerImpl;

// Where the line is read up to. Every read steps over the spaces before what
// it reads and returns false for anything outside the plain form; all of it
// is inlined into the one loop of the line, so that the place stays in a
// register.
struct tCursor {
  const char* p;
  const char* end;
};

// The longest number token read here; longer ones are left to the JSON
// parser, whatever they hold.
constexpr size_t kMostNumberChars = 40;
// Integers of more digits may not fit 64 bits.
constexpr size_t kMostIntegerDigits = 19;

[[gnu::always_inline]] inline void SkipSpaces(tCursor& c) {
  while (c.p < c.end && *c.p == ' ') ++c.p;
}

[[gnu::always_inline]] inline bool Take(tCursor& c, char expected) {
  SkipSpaces(c);
  if (c.p >= c.end || *c.p != expected) return false;
  ++c.p;
  return true;
}

// The index of a known name, or -1: the key, with its quotes, and the colon
// after it.
template <size_t N>
[[gnu::always_inline]] inline int TakeKey(tCursor& c, const tNameTable<N>& table) {
  if (!Take(c, '"')) return -1;
  // The line's padding lies past its end: FindRaw may read two bytes there.
  const int which = table.FindRaw(c.p, c.end);
  if (which < 0) return -1;
  c.p += table.Name(which).size() + 1;
  return Take(c, ':') ? which : -1;
}

// An integer as JSON writes one, with no leading zero, no fraction and no
// exponent (which the caller's next delimiter rules out), not -0, in range;
// bits is its 64-bit two's complement.
[[gnu::always_inline]] inline bool TakeInteger(tCursor& c, tRange range, uint64_t& bits) {
  SkipSpaces(c);
  const bool negative = c.p < c.end && *c.p == '-';
  if (negative) ++c.p;
  const char* digits = c.p;
  uint64_t value = 0;
  while (c.p < c.end && static_cast<unsigned>(*c.p - '0') < 10) {
    value = value * 10 + static_cast<unsigned>(*c.p - '0');
    ++c.p;
  }
  const auto count = static_cast<size_t>(c.p - digits);
  if (count == 0 || count > kMostIntegerDigits || (count > 1 && *digits == '0')) return false;
  if (negative) {
    if (value == 0 || range.min >= 0 || value > uint64_t{0} - static_cast<uint64_t>(range.min))
      return false;
    bits = uint64_t{0} - value;
    return true;
  }
  if (value > range.max || (range.min > 0 && value < static_cast<uint64_t>(range.min)))
    return false;
  bits = value;
  return true;
}

[[gnu::always_inline]] inline bool TakeWord(tCursor& c, std::string_view word) {
  SkipSpaces(c);
  if (static_cast<size_t>(c.end - c.p) < word.size() ||
      std::memcmp(c.p, word.data(), word.size()) != 0)
    return false;
  c.p += word.size();
  return true;
}

[[gnu::always_inline]] inline bool TakeBool(tCursor& c, bool& read) {
  SkipSpaces(c);
  read = c.p < c.end && *c.p == 't';
  return TakeWord(c, read ? "true" : "false");
}

// A string of printable ASCII without escapes: its text in the line.
[[gnu::always_inline]] inline bool TakePlainString(tCursor& c, std::string_view& read) {
  if (!Take(c, '"')) return false;
  const char* text = c.p;
  while (c.p < c.end && *c.p != '"') {
    const auto b = static_cast<unsigned char>(*c.p);
    if (b < 0x20 || b >= 0x7F || b == '\\') return false;
    ++c.p;
  }
  if (c.p >= c.end) return false;
  read = std::string_view(text, static_cast<size_t>(c.p - text));
  ++c.p;
  return true;
}

// A number of JSON's grammar as the nearest double, as the JSON parser reads
// it; one beyond the double-precision range is left to the JSON parser.
inline bool TakeReal(tCursor& c, double& read) {
  SkipSpaces(c);
  const char* start = c.p;
  while (c.p < c.end && (static_cast<unsigned>(*c.p - '0') < 10 || *c.p == '.' || *c.p == '-' ||
                         *c.p == '+' || *c.p == 'e' || *c.p == 'E'))
    ++c.p;
  const std::string_view token(start, static_cast<size_t>(c.p - start));
  if (token.empty() || token.size() > kMostNumberChars || !IsJsonNumber(token)) return false;
  const std::from_chars_result result = std::from_chars(start, c.p, read);
  return result.ec == std::errc() && result.ptr == c.p;
}

// A "hex" string of digits alone, an even number of them.
inline bool TakeHex(tCursor& c, const char*& digits, size_t& count) {
  if (!Take(c, '"')) return false;
  digits = c.p;
  const auto* at = reinterpret_cast<const unsigned char*>(c.p);
  at = SkipHexDigits(at, reinterpret_cast<const unsigned char*>(c.end));
  c.p = reinterpret_cast<const char*>(at);
  if (c.p >= c.end || *c.p != '"') return false;
  count = static_cast<size_t>(c.p - digits);
  ++c.p;
  return count % 2 == 0;
}

// A "text" string of printable ASCII and JSON's escapes of characters up to
// U+00FF: its raw text, the count of characters, and whether it has escapes.
inline bool TakeText(tCursor& c, const char*& raw, size_t& characters, bool& escaped) {
  if (!Take(c, '"')) return false;
  raw = c.p;
  characters = 0;
  escaped = false;
  while (c.p < c.end && *c.p != '"') {
    const auto b = static_cast<unsigned char>(*c.p);
    if (b < 0x20 || b >= 0x7F) return false;
    if (b != '\\') {
      ++c.p;
      ++characters;
      continue;
    }
    escaped = true;
    if (c.end - c.p < 2) return false;
    if (c.p[1] == 'u') {
      if (c.end - c.p < 6) return false;
      uint32_t code = 0;
      for (int i = 2; i < 6; ++i) {
        const int digit = kHexDigit[static_cast<unsigned char>(c.p[i])];
        if (digit < 0) return false;
        code = code << 4 | static_cast<uint32_t>(digit);
      }
      if (code > 0xFF) return false;
      c.p += 6;
    } else {
      if (kEscapeLetters.find(c.p[1]) == std::string_view::npos) return false;
      c.p += 2;
    }
    ++characters;
  }
  if (c.p >= c.end) return false;
  ++c.p;
  return true;
}

// One value object, added to building.
inline bool TakeValue(tCursor& c, IQuorlLoggerImpl& building) {
  if (!Take(c, '{')) return false;
  std::string_view name;
  bool hasName = false;
  uint32_t type = 0;
  int form = -1;  // row of kByteForms
  uint64_t number = 0;
  const char* raw = nullptr;
  size_t length = 0;  // hex digits, or characters of text
  bool escaped = false;
  bool abbreviated = false;
  int fullSize = 0;
  unsigned seen = 0;  // bits of eValueField
  do {
    const int which = TakeKey(c, kValueFields);
    if (which < 0 || (seen & (1u << which))) return false;
    seen |= 1u << which;
    uint64_t bits = 0;
    switch (which) {
      case kName:
        SkipSpaces(c);
        hasName = !(c.p < c.end && *c.p == 'n');
        if (hasName ? !TakePlainString(c, name) : !TakeWord(c, "null")) return false;
        break;
      case kType:
        if (!TakeInteger(c, kUInt32Range, bits)) return false;
        type = static_cast<uint32_t>(bits);
        break;
      case kAbbreviated:
        if (!TakeBool(c, abbreviated)) return false;
        break;
      case kFullSize:
        if (!TakeInteger(c, kFullSizeRange, bits)) return false;
        fullSize = static_cast<int>(bits);
        break;
      default: {
        if (form >= 0) return false;
        form = which - kFirstByteForm;
        const tByteForm& byteForm = kByteForms[static_cast<size_t>(form)];
        switch (byteForm.form) {
          case eForm::kHex:
            if (!TakeHex(c, raw, length)) return false;
            break;
          case eForm::kText:
            if (!TakeText(c, raw, length, escaped)) return false;
            break;
          case eForm::kUnsigned:
          case eForm::kSigned:
            if (!TakeInteger(c, IntegerFormRange(byteForm), number)) return false;
            break;
          case eForm::kReal:
            return false;
        }
      }
    }
  } while (Take(c, ','));
  if (!Take(c, '}') || !(seen & (1u << kType)) || form < 0) return false;

  const tByteForm& byteForm = kByteForms[static_cast<size_t>(form)];
  size_t size = static_cast<size_t>(byteForm.size);
  if (byteForm.form == eForm::kHex) size = length / 2;
  if (byteForm.form == eForm::kText) size = length;
  if (size > static_cast<size_t>(INT_MAX)) return false;
  int index = -1;
  uint8_t* out = building.AddArgStorageNamed(name, hasName, type, static_cast<int>(size), &index);
  if (!out) return false;
  const auto* in = reinterpret_cast<const unsigned char*>(raw);
  switch (byteForm.form) {
    case eForm::kHex:
      DecodeHex(in, size, out);
      break;
    case eForm::kText:
      if (!escaped) {
        if (size > 0) std::memcpy(out, in, size);
      } else {
        WalkString(raw, c.end, [&](uint32_t character) {
          *out++ = static_cast<uint8_t>(character);
          return true;
        });
      }
      break;
    default:
      for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(number >> (8 * i));
  }
  if (seen & (1u << kAbbreviated)) building.SetArgAbbreviated(index, abbreviated);
  if (seen & (1u << kFullSize)) building.SetArgFullSize(index, fullSize);
  return true;
}

inline bool TakeValues(tCursor& c, IQuorlLoggerImpl& building) {
  if (!Take(c, '[')) return false;
  SkipSpaces(c);
  if (c.p < c.end && *c.p == ']') {
    ++c.p;
    return true;
  }
  do {
    if (!TakeValue(c, building)) return false;
  } while (Take(c, ','));
  return Take(c, ']');
}

}  // namespace

bool ReadPlainRecordLine(const char* begin, const char* end, IQuorlLoggerImpl& building,
                         tRecordFields& fields) {
  tCursor c{begin, end};
  if (!Take(c, '{')) return false;
  do {
    const int which = TakeKey(c, kRecordFields);
    if (which < 0 || (fields.seen & (1u << which))) return false;
    fields.seen |= 1u << which;
    uint64_t bits = 0;
    bool flag = false;
    switch (which) {
      case kCall:
        if (!TakeInteger(c, kCallRange, bits)) return false;
        fields.call = bits;
        break;
      case kPhase: {
        std::string_view phase;
        if (!TakePlainString(c, phase) || (phase != "in" && phase != "out")) return false;
        fields.output = phase == "out";
        break;
      }
      case kThread:
        if (!TakeInteger(c, kUInt32Range, bits)) return false;
        fields.thread = static_cast<unsigned>(bits);
        break;
      case kApi:
        if (!TakeInteger(c, kApiRange, bits)) return false;
        building.SetApiType(static_cast<nQuorlLog210::EQuorlApiType>(bits));
        break;
      case kId:
        if (!TakeInteger(c, kIdRange, bits)) return false;
        building.SetFunctionId(static_cast<int>(static_cast<int64_t>(bits)));
        break;
      case kFunction: {
        std::string_view name;
        if (!TakePlainString(c, name)) return false;
        building.AssignFunctionName(name);
        break;
      }
      case kRet:
        if (!TakeInteger(c, kRetRange, bits)) return false;
        fields.ret = static_cast<int>(static_cast<int64_t>(bits));
        break;
      case kSuppressMark:
        if (!TakeBool(c, flag)) return false;
        building.SetExportMarkSuppressed(flag);
        break;
      case kTime: {
        double seconds = 0;
        if (!TakeReal(c, seconds)) return false;
        building.SetTimeStamp(seconds);
        break;
      }
      case kMatching:
        if (!TakeBool(c, fields.matching)) return false;
        break;
      case kValues:
        if (!TakeValues(c, building)) return false;
        break;
      default:  // "exception", which few lines hold
        return false;
    }
  } while (Take(c, ','));
  if (!Take(c, '}')) return false;
  SkipSpaces(c);
  return c.p == c.end;
}

}  // namespace quorl::capture
