#include "capture/plain_record_line.h"

#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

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

// Integers of more digits may not fit 64 bits.
constexpr size_t kMostIntegerDigits = 19;

// The line is read 8 bytes at a time where a token's length varies: a loop
// of a byte a step costs a mispredicted branch at the end of every token.
// The words may reach into the line's padding, whose zeros end every token.
constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighs = 0x8080808080808080;

[[gnu::always_inline]] inline uint64_t Word(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Each of these marks bytes of a word by their high bit; the lowest mark is
// exact, those above it may not be, so only the first marked byte is used.
[[gnu::always_inline]] inline uint64_t Below(uint64_t word, uint8_t limit) {
  return (word - limit * kOnes) & ~word & kHighs;
}
[[gnu::always_inline]] inline uint64_t Equal(uint64_t word, char c) {
  return Below(word ^ (static_cast<unsigned char>(c) * kOnes), 1);
}
// From limit up; limit at most 0x80.
[[gnu::always_inline]] inline uint64_t NotBelow(uint64_t word, uint8_t limit) {
  return ((word + (0x80 - limit) * kOnes) | word) & kHighs;
}
[[gnu::always_inline]] inline uint64_t NotDigits(uint64_t word) {
  return Below(word, '0') | NotBelow(word, '9' + 1);
}
// What ends a run of plain string characters: the quote, a backslash, a
// control byte, DEL or a byte past ASCII.
[[gnu::always_inline]] inline uint64_t NotPlain(uint64_t word) {
  return Equal(word, '"') | Equal(word, '\\') | Below(word, 0x20) | NotBelow(word, 0x7F);
}
[[gnu::always_inline]] inline size_t FirstMarked(uint64_t marks) {
  return static_cast<size_t>(std::countr_zero(marks)) / 8;
}

// From p up to the first byte that marks marks: the padding's zeros stop
// every such walk.
template <typename Marks>
[[gnu::always_inline]] inline const char* SkipUnmarked(const char* p, Marks&& marks) {
  for (;;) {
    const uint64_t found = marks(Word(p));
    if (found) return p + FirstMarked(found);
    p += 8;
  }
}

// The value of the first count (1 to 8) digits of word, the first one in
// its lowest byte.
[[gnu::always_inline]] inline uint64_t DigitsValue(uint64_t word, size_t count) {
  // The digits go to the top: the zeros shifted in below read as leading zeros.
  word = (word << (8 * (8 - count))) & 0x0F0F0F0F0F0F0F0F;
  word = (word * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FF) * 6553601) >> 16;
  return ((word & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

// The digits from p, their value into value (modulo 2^64 past 19 digits):
// where they end.
[[gnu::always_inline]] inline const char* TakeDigits(const char* p, const char* end,
                                                     uint64_t& value) {
  const uint64_t word = Word(p);
  const uint64_t notDigits = NotDigits(word);
  if (notDigits) {
    const size_t count = FirstMarked(notDigits);
    value = count == 0 ? 0 : DigitsValue(word, count);
    return p + count;
  }
  value = 0;
  while (p < end && static_cast<unsigned>(*p - '0') < 10) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  return p;
}

// No read moves past the line's end, where a zero of the padding stands:
// these need not look for the end.
[[gnu::always_inline]] inline void SkipSpaces(tCursor& c) {
  while (*c.p == ' ') ++c.p;
}

[[gnu::always_inline]] inline bool Take(tCursor& c, char expected) {
  SkipSpaces(c);
  if (*c.p != expected) return false;
  ++c.p;
  return true;
}

// The known names of an object, each found by its first two bytes and
// compared, with its closing quote, as two words.
template <size_t N>
class tKeyTable {
 public:
  constexpr explicit tKeyTable(const std::array<std::string_view, N>& names) {
    for (int8_t& index : m_index) index = -1;
    for (size_t i = 0; i < N; ++i) {
      const std::string_view name = names[i];
      if (name.size() < 2 || name.size() + 1 > 2 * sizeof(uint64_t)) m_fits = false;
      if (!m_fits) continue;
      const size_t place = Place(name[0], name[1]);
      if (m_index[place] >= 0) m_fits = false;
      m_index[place] = static_cast<int8_t>(i);
      tKey& key = m_keys[i];
      key.size = name.size();
      for (size_t at = 0; at <= name.size(); ++at) {
        const uint64_t byte = at < name.size() ? static_cast<unsigned char>(name[at]) : '"';
        key.text[at / 8] |= byte << (8 * (at % 8));
        key.mask[at / 8] |= uint64_t{0xFF} << (8 * (at % 8));
      }
    }
  }
  // Every name has a place of its own and fits two words with its quote.
  constexpr bool Fits() const { return m_fits; }

  // The index of the name whose text, with its closing quote, starts at raw;
  // -1 for any other key. The two words may reach into the line's padding.
  [[gnu::always_inline]] int Find(const char* raw, const char* end) const {
    const int index = m_index[Place(raw[0], raw[1])];
    if (index < 0) return -1;
    const tKey& key = m_keys[static_cast<size_t>(index)];
    const uint64_t differ = ((Word(raw) ^ key.text[0]) & key.mask[0]) |
                            ((Word(raw + 8) ^ key.text[1]) & key.mask[1]);
    return differ == 0 && static_cast<size_t>(end - raw) > key.size ? index : -1;
  }
  size_t Size(int index) const { return m_keys[static_cast<size_t>(index)].size; }

 private:
  struct tKey {
    std::array<uint64_t, 2> text{};
    std::array<uint64_t, 2> mask{};
    size_t size = 0;
  };
  static constexpr size_t Place(char first, char second) {
    return (static_cast<size_t>(static_cast<unsigned char>(first)) * 2 +
            static_cast<unsigned char>(second)) &
           0xFF;
  }
  std::array<tKey, N> m_keys{};
  std::array<int8_t, 256> m_index{};
  bool m_fits = true;
};

constexpr tKeyTable kRecordKeys(kRecordFieldNames);
constexpr tKeyTable kValueKeys(kValueFieldNames);
static_assert(kRecordKeys.Fits() && kValueKeys.Fits());

// The index of a known name, or -1: the key, with its quotes, and the colon
// after it.
template <size_t N>
[[gnu::always_inline]] inline int TakeKey(tCursor& c, const tKeyTable<N>& table) {
  if (!Take(c, '"')) return -1;
  const int which = table.Find(c.p, c.end);
  if (which < 0) return -1;
  c.p += table.Size(which) + 1;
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
  c.p = TakeDigits(c.p, c.end, value);
  const auto count = static_cast<size_t>(c.p - digits);
  if (count == 0 || count > kMostIntegerDigits || (count > 1 && *digits == '0') || c.p >= c.end)
    return false;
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
  c.p = SkipUnmarked(c.p, NotPlain);
  if (c.p >= c.end || *c.p != '"') return false;
  read = std::string_view(text, static_cast<size_t>(c.p - text));
  ++c.p;
  return true;
}

// Powers of ten that a double holds exactly.
constexpr std::array<double, 16> kExactPowersOfTen = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// A decimal of at most this many digits has an exact double for its digits:
// one division by an exact power of ten then rounds it correctly.
constexpr size_t kMostExactDigits = 15;

// A number written as digits, a point and digits, of few digits in all, as
// the nearest double, which is what the JSON parser reads too. Any other
// number is left to the JSON parser: its own reading of some long ones is
// not the nearest double, and the record must be what it reads.
[[gnu::always_inline]] inline bool TakeReal(tCursor& c, double& read) {
  SkipSpaces(c);
  const char* start = c.p;
  uint64_t whole = 0;
  uint64_t fraction = 0;
  const char* point = TakeDigits(start, c.end, whole);
  const auto wholeDigits = static_cast<size_t>(point - start);
  if (wholeDigits == 0 || (wholeDigits > 1 && *start == '0') || point >= c.end || *point != '.')
    return false;
  const char* after = TakeDigits(point + 1, c.end, fraction);
  const auto fractionDigits = static_cast<size_t>(after - point - 1);
  if (fractionDigits == 0 || wholeDigits + fractionDigits > kMostExactDigits || after >= c.end ||
      *after == 'e' || *after == 'E')
    return false;
  const double power = kExactPowersOfTen[fractionDigits];
  read = static_cast<double>(whole * static_cast<uint64_t>(power) + fraction) / power;
  c.p = after;
  return true;
}

// A "hex" string of digits alone, an even number of them.
[[gnu::always_inline]] inline bool TakeHex(tCursor& c, const char*& digits, size_t& count) {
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
[[gnu::always_inline]] inline bool TakeText(tCursor& c, const char*& raw, size_t& characters, bool& escaped) {
  if (!Take(c, '"')) return false;
  raw = c.p;
  c.p = SkipUnmarked(c.p, NotPlain);
  characters = static_cast<size_t>(c.p - raw);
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
[[gnu::always_inline]] inline bool TakeValue(tCursor& c, IQuorlLoggerImpl& building) {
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
    const int which = TakeKey(c, kValueKeys);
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

[[gnu::always_inline]] inline bool TakeValues(tCursor& c, IQuorlLoggerImpl& building) {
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
  // The words read are taken as little-endian.
  if constexpr (std::endian::native != std::endian::little) return false;
  tCursor c{begin, end};
  if (!Take(c, '{')) return false;
  do {
    const int which = TakeKey(c, kRecordKeys);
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
