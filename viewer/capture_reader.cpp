#include "viewer/capture_reader.h"

#include "viewer/capture/block_reader.h"
#include "viewer/capture/call_pairing.h"
#include "viewer/capture/hex_digits.h"
#include "viewer/pipeline.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorl {

using capture::BlockReader;
using capture::CallPairing;
using capture::DecodeHex;
using capture::HexDigit;
using capture::kHexDigit;
using capture::SkipHexDigits;
using capture::TextBuffer;
namespace {

namespace ondemand = simdjson::ondemand;
using simdjson::error_code;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Unknown fields are validated by recursion; this bounds its depth.
constexpr int kMaxUnknownDepth = 64;
// Unknown names are remembered to warn once per name; these bound that memory.
constexpr size_t kMaxWarnedNames = 100;
constexpr size_t kMaxShownNameBytes = 64;
// Threads that parse lines, at most (a thread of their own reads the lines,
// and the caller's takes the records), and the blocks in flight for each:
// enough that the caller's thread does not wait while parsing keeps up, few
// enough that the blocks and their records take a few MiB. Past a few
// threads, parsing gains little and costs processor time in waking them.
constexpr size_t kMaxParsers = 4;
// A first line longer than this is no header: reading stops there, rather
// than taking in a device or a file without line feeds whole.
constexpr size_t kMostHeaderBytes = size_t{64} << 10;
constexpr char kNotCaptureText[] =
    "error: not a quorl capture: the first line must be "
    "{\"format\": \"quorl-capture\", \"version\": 1}";
constexpr size_t kBlocksPerParser = 2;
// Halfway between the largest single and the next power of two: from here on
// a double rounds to an infinite single. Below it, it rounds to a finite one,
// so that the shortest text of the largest single (3.4028235e38) still reads.
constexpr double kSingleOverflow = 0x1.ffffffp+127;

// Short texts for simdjson's errors, so that messages stay the same across
// its versions.
std::string JsonErrorText(error_code error) {
  switch (error) {
    case simdjson::UTF8_ERROR:
      return "invalid UTF-8";
    case simdjson::MEMALLOC:
      return "out of memory";
    case simdjson::CAPACITY:
      return "line too long";
    case simdjson::TAPE_ERROR:
      return "invalid JSON: missing or misplaced punctuation";
    case simdjson::UNESCAPED_CHARS:
      return "invalid JSON: unescaped control character in a string";
    case simdjson::UNCLOSED_STRING:
      return "invalid JSON: unclosed string";
    case simdjson::STRING_ERROR:
      return "invalid JSON: bad string";
    case simdjson::NUMBER_ERROR:
      return "invalid JSON: bad number";
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
      return "invalid JSON: bad literal";
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
      return "invalid JSON: the object is not closed at the end of the line";
    case simdjson::DEPTH_ERROR:
      return "invalid JSON: nested too deeply";
    default:
      return std::string("invalid JSON: ") + simdjson::error_message(error);
  }
}

// What the "hex" and "text" byte forms read: the characters of a JSON string,
// walked in its raw text in the line, so that a string of any length is
// decoded straight into its record without a copy. A character above U+00FF
// reads as kWide: neither form takes one.
constexpr uint32_t kWide = 0x100;

enum class eWalk { kDone, kStopped, kInvalid };

// JSON's one-letter escapes and the characters they stand for.
constexpr std::string_view kEscapeLetters = "\"\\/bfnrt";
constexpr std::string_view kEscaped = "\"\\/\b\f\n\r\t";

// Calls take(c) for each character from p, just after the opening quote, to
// the closing quote; end bounds the walk. take returns false to stop.
template <typename Take>
eWalk WalkString(const char* p, const char* end, Take&& take) {
  while (p < end) {
    const auto b = static_cast<unsigned char>(*p);
    uint32_t c = b;
    if (b == '"') return eWalk::kDone;
    if (b == '\\') {
      if (end - p < 2) return eWalk::kInvalid;
      if (p[1] == 'u') {
        if (end - p < 6) return eWalk::kInvalid;
        c = 0;
        for (int i = 2; i < 6; ++i) {
          const int digit = kHexDigit[static_cast<unsigned char>(p[i])];
          if (digit < 0) return eWalk::kInvalid;
          c = c << 4 | static_cast<uint32_t>(digit);
        }
        // Surrogates need no pairing here: both halves are above U+00FF.
        if (c > 0xFF) c = kWide;
        p += 4;
      } else {
        const size_t letter = kEscapeLetters.find(p[1]);
        if (letter == std::string_view::npos) return eWalk::kInvalid;
        c = static_cast<unsigned char>(kEscaped[letter]);
      }
      p += 2;
    } else if (b < 0x20) {
      return eWalk::kInvalid;
    } else if (b < 0x80) {
      ++p;
    } else if ((b == 0xC2 || b == 0xC3) && end - p >= 2 &&
               (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) {
      c = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(p[1]) & 0x3Fu);
      p += 2;
    } else {
      // simdjson has checked the UTF-8; any other sequence is past U+00FF.
      c = kWide;
      const std::ptrdiff_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      p += std::min(length, end - p);
    }
    if (!take(c)) return eWalk::kStopped;
  }
  return eWalk::kInvalid;
}

// The first '"' or '\\' from p, or end when there is none before it; 8 bytes
// at a time, as every line is parsed with padding after its end.
const char* FindQuoteOrBackslash(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  // The high bit of each zero byte, and maybe of bytes above the first one.
  const auto zeroBytes = [](uint64_t word) { return (word - kOnes) & ~word & kHighs; };
  if constexpr (std::endian::native != std::endian::little) {
    while (p < end && *p != '"' && *p != '\\') ++p;
    return p;
  }
  for (; p < end; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const uint64_t found = zeroBytes(word ^ ('"' * kOnes)) | zeroBytes(word ^ ('\\' * kOnes));
    if (found) return std::min(end, p + std::countr_zero(found) / 8);
  }
  return end;
}

// Whether a token is a number by JSON's grammar, whatever its magnitude.
bool IsJsonNumber(std::string_view token) {
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                            token.back() == '\r'))
    token.remove_suffix(1);
  size_t i = 0;
  const size_t n = token.size();
  auto digit = [&](size_t k) { return k < n && token[k] >= '0' && token[k] <= '9'; };
  auto digits = [&] {
    if (!digit(i)) return false;
    while (digit(i)) ++i;
    return true;
  };
  if (i < n && token[i] == '-') ++i;
  if (!digit(i)) return false;
  if (token[i] == '0')
    ++i;
  else
    digits();
  if (i < n && token[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

// A name as messages show it: quoted, with quotes, backslashes and control
// characters escaped, and cut after kMaxShownNameBytes bytes.
std::string ShownName(std::string_view name) {
  bool cut = false;
  if (name.size() > kMaxShownNameBytes) {
    size_t length = kMaxShownNameBytes;
    // Cut before a character, not inside its UTF-8 sequence.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    name = name.substr(0, length);
    cut = true;
  }
  std::string shown = "\"";
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += c;
    } else if (b < 0x20 || b == 0x7F) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      shown += "\\u00";
      shown += kDigits[b >> 4];
      shown += kDigits[b & 0xF];
    } else {
      shown += c;
    }
  }
  if (cut) shown += "...";
  shown += '"';
  return shown;
}

std::string Quoted(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

// An inclusive range of integers that a field takes; min may be negative.
struct tRange {
  int64_t min;
  uint64_t max;
};

std::string RangeText(tRange range) {
  return "must be an integer from " + std::to_string(range.min) + " to " +
         std::to_string(range.max);
}

constexpr tRange kCallRange = {1, std::numeric_limits<uint64_t>::max()};
constexpr tRange kUInt32Range = {0, std::numeric_limits<uint32_t>::max()};
constexpr tRange kApiRange = {nQuorlLog210::eQuorlApiTypeFirst, nQuorlLog210::eQuorlApiTypeLast};
constexpr tRange kIdRange = {INT32_MIN, INT32_MAX};
constexpr tRange kRetRange = {-1, INT_MAX};
constexpr tRange kFullSizeRange = {0, INT_MAX};
constexpr tRange kVersionRange = {std::numeric_limits<int64_t>::min(),
                                  std::numeric_limits<uint64_t>::max()};

// The integer a value holds, as its 64 bits of two's complement, when it is
// one in range. A number with a fraction or an exponent is not an integer.
[[gnu::always_inline]] inline bool ReadInteger(ondemand::value& value, tRange range,
                                               uint64_t& bits) {
  ondemand::number number;
  if (value.get_number().get(number) != simdjson::SUCCESS) return false;
  switch (number.get_number_type()) {
    case ondemand::number_type::signed_integer: {
      const int64_t read = number.get_int64();
      if (read < range.min || (read >= 0 && static_cast<uint64_t>(read) > range.max)) return false;
      bits = static_cast<uint64_t>(read);
      return true;
    }
    case ondemand::number_type::unsigned_integer: {
      const uint64_t read = number.get_uint64();
      if (read > range.max) return false;
      bits = read;
      return true;
    }
    default:
      return false;
  }
}

[[gnu::always_inline]] inline bool ReadBool(ondemand::value& value, bool& read) {
  return value.get_bool().get(read) == simdjson::SUCCESS;
}

[[gnu::always_inline]] inline bool IsType(ondemand::value& value, ondemand::json_type type) {
  ondemand::json_type actual;
  return value.type().get(actual) == simdjson::SUCCESS && actual == type;
}

// A name's length and its first and last bytes.
constexpr uint64_t NameSketch(std::string_view name) {
  if (name.empty()) return 0;
  return static_cast<uint64_t>(name.size()) << 16 |
         static_cast<uint64_t>(static_cast<unsigned char>(name.front())) << 8 |
         static_cast<unsigned char>(name.back());
}

// A table of field names, looked up by the unescaped key through a table
// of 256 places, where each name has its own place by its sketch.
constexpr size_t NamePlace(uint64_t sketch) {
  return static_cast<size_t>((sketch >> 16) + (sketch >> 8 & 0xFF) * 2 + (sketch & 0xFF)) & 0xFF;
}

template <size_t N>
class tNameTable {
 public:
  constexpr explicit tNameTable(const std::array<std::string_view, N>& names) : m_names(names) {
    for (int8_t& index : m_index) index = -1;
    for (int8_t& index : m_rawIndex) index = -1;
    for (size_t i = 0; i < N; ++i) {
      const size_t place = NamePlace(NameSketch(names[i]));
      if (m_index[place] >= 0) m_distinct = false;
      m_index[place] = static_cast<int8_t>(i);
      if (names[i].size() < 2) {
        m_distinct = false;
        continue;
      }
      const size_t rawPlace = RawPlace(names[i][0], names[i][1]);
      if (m_rawIndex[rawPlace] >= 0) m_distinct = false;
      m_rawIndex[rawPlace] = static_cast<int8_t>(i);
    }
  }

  // Every name has a place of its own in each index.
  constexpr bool Distinct() const { return m_distinct; }

  // The name whose text, with its closing quote, starts at raw, a key's
  // text in a line (end is where the line ends): most keys are one of the
  // names, written plainly, and this finds them without looking for their
  // end first. -1 for any other key, which Find then looks up unescaped.
  int FindRaw(const char* raw, const char* end) const {
    // The line's padding lies past end: the two bytes may be read.
    const int index = m_rawIndex[RawPlace(raw[0], raw[1])];
    if (index < 0) return -1;
    const std::string_view name = m_names[static_cast<size_t>(index)];
    if (static_cast<size_t>(end - raw) <= name.size() || raw[name.size()] != '"') return -1;
    for (size_t i = 0; i < name.size(); ++i)
      if (raw[i] != name[i]) return -1;
    return index;
  }

  std::string_view Name(int index) const { return m_names[static_cast<size_t>(index)]; }

  int Find(std::string_view key) const {
    const int index = m_index[NamePlace(NameSketch(key))];
    if (index < 0) return -1;
    const std::string_view name = m_names[static_cast<size_t>(index)];
    if (name.size() != key.size()) return -1;
    for (size_t i = 0; i < key.size(); ++i)
      if (name[i] != key[i]) return -1;
    return index;
  }

 private:
  std::array<std::string_view, N> m_names;
  // By a name's first two bytes.
  static constexpr size_t RawPlace(char first, char second) {
    return (static_cast<size_t>(static_cast<unsigned char>(first)) * 2 +
            static_cast<unsigned char>(second)) &
           0xFF;
  }

  std::array<int8_t, 256> m_index{};
  std::array<int8_t, 256> m_rawIndex{};
  bool m_distinct = true;
};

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

tRange IntegerFormRange(const tByteForm& form) {
  const int bits = form.size * 8;
  if (form.form == eForm::kUnsigned)
    return {0, bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1};
  return {bits == 64 ? std::numeric_limits<int64_t>::min() : -(int64_t{1} << (bits - 1)),
          (uint64_t{1} << (bits - 1)) - 1};
}

// What one value object gives before it becomes a value of the record: its
// bytes are decoded only once the name and the type are known, which may
// come after them.
struct tPendingValue {
  std::string_view name;  // in the line or the JSON parser, for as long as the line
  bool hasName = false;
  uint32_t type = 0;
  int form = -1;              // row of kByteForms
  const char* raw = nullptr;  // the "hex" or "text" string in the line
  std::array<uint8_t, 8> number{};
  bool abbreviated = false;
  int fullSize = 0;
  unsigned seen = 0;  // bits of eValueField
};

// The number of plain characters of a "hex" or "text" string that starts at
// p, when the string holds nothing else: hexadecimal digits for "hex",
// printable ASCII for "text", no escape, and its closing quote before end.
constexpr size_t kNotPlain = static_cast<size_t>(-1);

size_t PlainStringLength(const char* p, const char* end, eForm form) {
  const auto* begin = reinterpret_cast<const unsigned char*>(p);
  const auto* stop = reinterpret_cast<const unsigned char*>(end);
  const auto* at = begin;
  if (form == eForm::kHex) {
    at = SkipHexDigits(at, stop);
  } else {
    while (at < stop && *at >= 0x20 && *at < 0x7F && *at != '"' && *at != '\\') ++at;
  }
  return at < stop && *at == '"' ? static_cast<size_t>(at - begin) : kNotPlain;
}

// What parsing one line gives: a record, or why the line is rejected; and
// the unknown field names met on the way, in their order, which the reader
// warns about once per name.
struct tParsedLine {
  size_t line = 0;  // the line's place in its block, from 0
  bool good = false;
  // The line was not read for want of memory: that stops reading, as it
  // says nothing about the line.
  bool outOfMemory = false;
  std::string message;
  std::vector<std::string> unknownNames;
  CaptureRecord record;
  // A share of the record's contents, held for as long as the line: the
  // record is freed by the thread that parsed it, whichever thread the
  // copies handed out go to, or, once no copy is left, filled again with
  // the record of the line parsed next into this place.
  nQuorlLog210::IQuorlLoggerImpl kept;
};

// Turns lines into records. Every thread that parses has its own, and keeps
// its JSON parser and its buffers from line to line.
struct tLineParser {
  ondemand::parser parser;
  const char* contentEnd = nullptr;
  std::string message;  // why the current line is rejected
  nQuorlLog210::IQuorlLoggerImpl building;
  tPendingValue pending;
  // Unknown names of the object being read, to find duplicates; the views
  // point into the line or the parser and live as long as the line.
  std::unordered_set<std::string_view> recordUnknown;
  std::unordered_set<std::string_view> valueUnknown;
  // Where the unknown names to warn about go; null: nowhere.
  std::vector<std::string>* unknownNames = nullptr;

  [[gnu::cold]] bool Fail(std::string text) {
    message = std::move(text);
    return false;
  }
  bool FieldFail(std::string_view field, std::string_view detail) {
    return Fail("field " + Quoted(field) + ": " + std::string(detail));
  }
  // After a read of the wrong kind: the JSON error when the value is not
  // valid JSON, else what the field takes. A failed read of a number, a
  // boolean, null or a container leaves the value unread, so that it can be
  // walked.
  bool Expected(ondemand::value& value, std::string_view expected) {
    if (ValidateJson(value, 1)) message = expected;
    return false;
  }
  bool FieldExpected(std::string_view field, ondemand::value& value, std::string_view expected) {
    Expected(value, expected);
    message = "field " + Quoted(field) + ": " + message;
    return false;
  }

  // The document's one object, which must end the line.
  bool StartObject(ondemand::document& document, simdjson::padded_string_view content,
                   ondemand::object& object) {
    if (auto error = parser.iterate(content).get(document)) return Fail(JsonErrorText(error));
    ondemand::json_type type;
    if (auto error = document.type().get(type)) return Fail(JsonErrorText(error));
    if (type != ondemand::json_type::object) return Fail("not a JSON object");
    if (auto error = document.get_object().get(object)) return Fail(JsonErrorText(error));
    return true;
  }

  bool EndObject(ondemand::document& document) {
    const char* location = nullptr;
    const error_code error = document.current_location().get(location);
    if (error == simdjson::OUT_OF_BOUNDS) return true;
    if (error) return Fail(JsonErrorText(error));
    return Fail("trailing content after the object");
  }

  // The next field of an object being iterated, with its unescaped key.
  [[gnu::always_inline]] bool FieldOf(simdjson::simdjson_result<ondemand::field> result,
                                      ondemand::field& field, std::string_view& key) {
    if (auto error = std::move(result).get(field)) return Fail(JsonErrorText(error));
    return KeyOf(field, key);
  }

  // A field's unescaped key.
  bool KeyOf(ondemand::field& field, std::string_view& key) {
    // A key without escapes is its own text in the line: no copy to unescape.
    const char* raw = field.key().raw();
    const char* plainEnd = FindQuoteOrBackslash(raw, contentEnd);
    if (plainEnd < contentEnd && *plainEnd == '"') {
      key = std::string_view(raw, static_cast<size_t>(plainEnd - raw));
      return true;
    }
    if (auto error = field.unescaped_key().get(key)) return Fail(JsonErrorText(error));
    return true;
  }

  // The next field of an object of known field names: which is the index of
  // its name in table, or -1 for an unknown one.
  template <size_t N>
  [[gnu::always_inline]] bool FieldOf(simdjson::simdjson_result<ondemand::field> result,
                                      ondemand::field& field, std::string_view& key,
                                      const tNameTable<N>& table, int& which) {
    if (auto error = std::move(result).get(field)) return Fail(JsonErrorText(error));
    which = table.FindRaw(field.key().raw(), contentEnd);
    if (which >= 0) {
      key = table.Name(which);
      return true;
    }
    if (!KeyOf(field, key)) return false;
    which = table.Find(key);
    return true;
  }

  // Fields of newer captures: checked to be valid JSON, reported once per
  // name and otherwise ignored.
  bool UnknownField(std::string_view key, ondemand::value& value,
                    std::unordered_set<std::string_view>& seen, bool warn = true) {
    if (!seen.insert(key).second) return Fail("duplicate field " + ShownName(key));
    if (!ValidateJson(value, 1)) {
      message = "field " + ShownName(key) + ": " + message;
      return false;
    }
    if (warn && unknownNames) unknownNames->emplace_back(key);
    return true;
  }

  // simdjson skips what a reader does not ask for without checking it, so an
  // unknown field's value is walked to the end.
  bool ValidateJson(ondemand::value& value, int depth) {
    ondemand::json_type type;
    if (auto error = value.type().get(type)) return Fail(JsonErrorText(error));
    switch (type) {
      case ondemand::json_type::array: {
        if (depth > kMaxUnknownDepth)
          return Fail("nested more than " + std::to_string(kMaxUnknownDepth) + " levels deep");
        ondemand::array array;
        if (auto error = value.get_array().get(array)) return Fail(JsonErrorText(error));
        for (auto result : array) {
          ondemand::value element;
          if (auto error = std::move(result).get(element)) return Fail(JsonErrorText(error));
          if (!ValidateJson(element, depth + 1)) return false;
        }
        return true;
      }
      case ondemand::json_type::object: {
        if (depth > kMaxUnknownDepth)
          return Fail("nested more than " + std::to_string(kMaxUnknownDepth) + " levels deep");
        ondemand::object object;
        if (auto error = value.get_object().get(object)) return Fail(JsonErrorText(error));
        for (auto result : object) {
          ondemand::field field;
          std::string_view key;
          if (!FieldOf(std::move(result), field, key)) return false;
          if (!ValidateJson(field.value(), depth + 1)) return false;
        }
        return true;
      }
      case ondemand::json_type::number:
        return IsJsonNumber(value.raw_json_token()) || Fail(JsonErrorText(simdjson::NUMBER_ERROR));
      case ondemand::json_type::string: {
        std::string_view read;
        if (auto error = value.get_string().get(read)) return Fail(JsonErrorText(error));
        return true;
      }
      // The type comes from the first letter; the rest of the word may be wrong.
      case ondemand::json_type::boolean: {
        bool read;
        return value.get_bool().get(read) == simdjson::SUCCESS ||
               Fail(JsonErrorText(simdjson::T_ATOM_ERROR));
      }
      case ondemand::json_type::null: {
        bool read = false;
        return (value.is_null().get(read) == simdjson::SUCCESS && read) ||
               Fail(JsonErrorText(simdjson::N_ATOM_ERROR));
      }
    }
    return Fail(JsonErrorText(simdjson::TAPE_ERROR));
  }

  // A string field kept as a C string, so without U+0000.
  bool ReadCString(std::string_view field, ondemand::value& value, std::string_view& read) {
    std::string_view string;
    if (auto error = value.get_string().get(string)) {
      // Only a value of another type is left unread.
      if (error != simdjson::INCORRECT_TYPE) return FieldFail(field, JsonErrorText(error));
      return FieldExpected(field, value,
                           field == "name" ? "must be a string or null" : "must be a string");
    }
    if (string.find('\0') != std::string_view::npos)
      return FieldFail(field, "must not contain U+0000");
    read = string;
    return true;
  }

  // A string of characters U+0000 to U+00FF, each one byte, as "text" reads
  // them, into read.
  bool ReadByteString(std::string_view field, ondemand::value& value, std::string& read) {
    ondemand::raw_json_string raw;
    if (!IsType(value, ondemand::json_type::string) ||
        value.get_raw_json_string().get(raw) != simdjson::SUCCESS)
      return FieldExpected(field, value, "must be a string");
    const char* text = raw.raw();
    const size_t plain = PlainStringLength(text, contentEnd, eForm::kText);
    if (plain != kNotPlain) {
      read.assign(text, plain);
      return true;
    }
    read.clear();
    const eWalk walk = WalkString(text, contentEnd, [&](uint32_t c) {
      if (c > 0xFF) return false;
      read += static_cast<char>(c);
      return true;
    });
    if (walk == eWalk::kInvalid) return FieldFail(field, JsonErrorText(simdjson::STRING_ERROR));
    if (walk == eWalk::kStopped)
      return FieldFail(field, "character " + std::to_string(read.size() + 1) + " is above U+00FF");
    return true;
  }

  bool ReadReal(std::string_view field, ondemand::value& value, double& read) {
    if (!IsType(value, ondemand::json_type::number))
      return FieldExpected(field, value, "must be a number");
    if (value.get_double().get(read) != simdjson::SUCCESS)
      return FieldExpected(field, value, "must be a number within the double-precision range");
    return true;
  }

  // The "hex" and "text" forms, decoded in two walks of the string: one to
  // check it and count its bytes, one to write them into the record. Strings
  // of plain characters, as captures mostly hold, take a shorter way.
  bool AddStringBytes(const tPendingValue& value, eForm form, int& index) {
    const std::string_view field = form == eForm::kHex ? "hex" : "text";
    const size_t plain = PlainStringLength(value.raw, contentEnd, form);
    if (plain != kNotPlain) return AddPlainStringBytes(value, form, plain, index);
    size_t characters = 0;
    const eWalk walk = WalkString(value.raw, contentEnd, [&](uint32_t c) {
      if (form == eForm::kHex ? HexDigit(c) < 0 : c > 0xFF) return false;
      ++characters;
      return true;
    });
    if (walk == eWalk::kInvalid) return FieldFail(field, JsonErrorText(simdjson::STRING_ERROR));
    const std::string position = "character " + std::to_string(characters + 1);
    if (walk == eWalk::kStopped)
      return FieldFail(field, position + (form == eForm::kHex ? " is not a hexadecimal digit"
                                                              : " is above U+00FF"));
    if (form == eForm::kHex && characters % 2 != 0)
      return FieldFail(field, "odd number of hexadecimal digits");
    const size_t size = form == eForm::kHex ? characters / 2 : characters;
    if (size > static_cast<size_t>(INT_MAX))
      return FieldFail(field, "more than " + std::to_string(INT_MAX) + " bytes");
    uint8_t* out = building.AddArgStorageNamed(value.name, value.hasName, value.type,
                                               static_cast<int>(size), &index);
    if (!out) return Fail("too many values");
    if (form == eForm::kHex) {
      bool high = true;
      WalkString(value.raw, contentEnd, [&](uint32_t c) {
        const auto digit = static_cast<uint8_t>(HexDigit(c));
        if (high)
          *out = static_cast<uint8_t>(digit << 4);
        else
          *out++ |= digit;
        high = !high;
        return true;
      });
    } else {
      WalkString(value.raw, contentEnd, [&](uint32_t c) {
        *out++ = static_cast<uint8_t>(c);
        return true;
      });
    }
    return true;
  }

  // A string of hexadecimal digits, or of printable ASCII, without escapes:
  // each byte of the line is one character, so that of the checks of the
  // walk only the count of digits and the size are left.
  bool AddPlainStringBytes(const tPendingValue& value, eForm form, size_t length, int& index) {
    const std::string_view field = form == eForm::kHex ? "hex" : "text";
    if (form == eForm::kHex && length % 2 != 0)
      return FieldFail(field, "odd number of hexadecimal digits");
    const size_t size = form == eForm::kHex ? length / 2 : length;
    if (size > static_cast<size_t>(INT_MAX))
      return FieldFail(field, "more than " + std::to_string(INT_MAX) + " bytes");
    uint8_t* out = building.AddArgStorageNamed(value.name, value.hasName, value.type,
                                               static_cast<int>(size), &index);
    if (!out) return Fail("too many values");
    const auto* in = reinterpret_cast<const unsigned char*>(value.raw);
    if (form == eForm::kHex) {
      DecodeHex(in, size, out);
    } else if (size > 0) {
      std::memcpy(out, in, size);
    }
    return true;
  }

  bool ReadByteForm(int formIndex, ondemand::value& value, tPendingValue& pending) {
    const std::string_view field =
        kValueFieldNames[static_cast<size_t>(kFirstByteForm + formIndex)];
    const tByteForm& form = kByteForms[static_cast<size_t>(formIndex)];
    if (pending.form >= 0) {
      return FieldFail(
          field, "a second byte form, after " +
                     Quoted(kValueFieldNames[static_cast<size_t>(kFirstByteForm + pending.form)]));
    }
    pending.form = formIndex;
    uint64_t bits = 0;
    switch (form.form) {
      case eForm::kHex:
      case eForm::kText: {
        ondemand::raw_json_string raw;
        if (!IsType(value, ondemand::json_type::string) ||
            value.get_raw_json_string().get(raw) != simdjson::SUCCESS)
          return FieldExpected(field, value, "must be a string");
        pending.raw = raw.raw();
        return true;
      }
      case eForm::kUnsigned:
      case eForm::kSigned: {
        const tRange range = IntegerFormRange(form);
        if (!ReadInteger(value, range, bits)) return FieldExpected(field, value, RangeText(range));
        break;
      }
      case eForm::kReal: {
        double read = 0;
        if (!ReadReal(field, value, read)) return false;
        if (form.size == 8) {
          bits = std::bit_cast<uint64_t>(read);
        } else {
          if (std::fabs(read) >= kSingleOverflow)
            return FieldFail(field, "beyond the single-precision range");
          bits = std::bit_cast<uint32_t>(static_cast<float>(read));
        }
        break;
      }
    }
    for (size_t i = 0; i < pending.number.size(); ++i)
      pending.number[i] = static_cast<uint8_t>(bits >> (8 * i));
    return true;
  }

  bool ReadValueField(int which, ondemand::value& value, tPendingValue& pending) {
    uint64_t bits = 0;
    switch (which) {
      case kName:
        if (IsType(value, ondemand::json_type::null)) {
          bool isNull = false;
          if (value.is_null().get(isNull) != simdjson::SUCCESS || !isNull)
            return FieldExpected("name", value, "must be a string or null");
          pending.hasName = false;
          return true;
        }
        pending.hasName = true;
        return ReadCString("name", value, pending.name);
      case kType:
        if (!ReadInteger(value, kUInt32Range, bits))
          return FieldExpected("type", value, RangeText(kUInt32Range));
        pending.type = static_cast<uint32_t>(bits);
        return true;
      case kAbbreviated:
        return ReadBool(value, pending.abbreviated) ||
               FieldExpected("abbreviated", value, "must be true or false");
      case kFullSize:
        if (!ReadInteger(value, kFullSizeRange, bits))
          return FieldExpected("fullSize", value, RangeText(kFullSizeRange));
        pending.fullSize = static_cast<int>(bits);
        return true;
      default:
        return ReadByteForm(which - kFirstByteForm, value, pending);
    }
  }

  // One value object, added to the record being built.
  bool ReadValue(ondemand::value& element) {
    ondemand::object object;
    if (!IsType(element, ondemand::json_type::object))
      return Expected(element, "must be an object");
    if (auto error = element.get_object().get(object)) return Fail(JsonErrorText(error));
    tPendingValue& value = pending;
    value.hasName = false;
    value.type = 0;
    value.form = -1;
    value.raw = nullptr;
    value.abbreviated = false;
    value.fullSize = 0;
    value.seen = 0;
    valueUnknown.clear();
    for (auto result : object) {
      ondemand::field field;
      std::string_view key;
      int which = -1;
      if (!FieldOf(std::move(result), field, key, kValueFields, which)) return false;
      if (which < 0) {
        if (!UnknownField(key, field.value(), valueUnknown)) return false;
        continue;
      }
      if (value.seen & (1u << which)) return Fail("duplicate field " + Quoted(key));
      value.seen |= 1u << which;
      if (!ReadValueField(which, field.value(), value)) return false;
    }
    if (!(value.seen & (1u << kType))) return Fail("missing field \"type\"");
    if (value.form < 0) return Fail(std::string(kMissingBytesText));

    int index = -1;
    const tByteForm& form = kByteForms[static_cast<size_t>(value.form)];
    if (form.form == eForm::kHex || form.form == eForm::kText) {
      if (!AddStringBytes(value, form.form, index)) return false;
    } else {
      uint8_t* out =
          building.AddArgStorageNamed(value.name, value.hasName, value.type, form.size, &index);
      if (!out) return Fail("too many values");
      std::memcpy(out, value.number.data(), static_cast<size_t>(form.size));
    }
    if (value.seen & (1u << kAbbreviated)) building.SetArgAbbreviated(index, value.abbreviated);
    if (value.seen & (1u << kFullSize)) building.SetArgFullSize(index, value.fullSize);
    return true;
  }

  bool ReadValues(ondemand::value& value) {
    ondemand::array array;
    if (!IsType(value, ondemand::json_type::array))
      return FieldExpected("values", value, "must be an array");
    if (auto error = value.get_array().get(array)) return FieldFail("values", JsonErrorText(error));
    size_t index = 0;
    for (auto result : array) {
      ondemand::value element;
      if (auto error = std::move(result).get(element))
        return FieldFail("values", JsonErrorText(error));
      if (!ReadValue(element)) {
        message = "value " + std::to_string(index) + ": " + message;
        return false;
      }
      ++index;
    }
    return true;
  }

  // What a record line says besides its values, which go straight into
  // building.
  struct tRecordFields {
    uint64_t call = 0;
    bool output = false;
    bool matching = true;
    unsigned thread = 1;
    int ret = -1;
    unsigned seen = 0;  // bits of eRecordField
  };

  bool ReadRecordField(int which, ondemand::value& value, tRecordFields& fields,
                       CaptureRecord& out) {
    const std::string_view field = kRecordFieldNames[static_cast<size_t>(which)];
    uint64_t bits = 0;
    bool flag = false;
    switch (which) {
      case kCall:
        if (!ReadInteger(value, kCallRange, bits))
          return FieldExpected(field, value, RangeText(kCallRange));
        fields.call = bits;
        return true;
      case kPhase: {
        std::string_view phase;
        if (auto error = value.get_string().get(phase)) {
          if (error != simdjson::INCORRECT_TYPE) return FieldFail(field, JsonErrorText(error));
          return FieldExpected(field, value, "must be \"in\" or \"out\"");
        }
        if (phase != "in" && phase != "out") return FieldFail(field, "must be \"in\" or \"out\"");
        fields.output = phase == "out";
        return true;
      }
      case kThread:
        if (!ReadInteger(value, kUInt32Range, bits))
          return FieldExpected(field, value, RangeText(kUInt32Range));
        fields.thread = static_cast<unsigned>(bits);
        return true;
      case kApi:
        if (!ReadInteger(value, kApiRange, bits))
          return FieldExpected(field, value, RangeText(kApiRange));
        building.SetApiType(static_cast<nQuorlLog210::EQuorlApiType>(bits));
        return true;
      case kId:
        if (!ReadInteger(value, kIdRange, bits))
          return FieldExpected(field, value, RangeText(kIdRange));
        building.SetFunctionId(static_cast<int>(static_cast<int64_t>(bits)));
        return true;
      case kFunction: {
        std::string_view name;
        if (!ReadCString(field, value, name)) return false;
        building.AssignFunctionName(name);
      }
        return true;
      case kRet:
        if (!ReadInteger(value, kRetRange, bits))
          return FieldExpected(field, value, "must be -1 or the index of a value");
        fields.ret = static_cast<int>(static_cast<int64_t>(bits));
        return true;
      case kSuppressMark:
        if (!ReadBool(value, flag)) return FieldExpected(field, value, "must be true or false");
        building.SetExportMarkSuppressed(flag);
        return true;
      case kTime: {
        double seconds = 0;
        if (!ReadReal(field, value, seconds)) return false;
        building.SetTimeStamp(seconds);
        return true;
      }
      case kMatching:
        return ReadBool(value, fields.matching) ||
               FieldExpected(field, value, "must be true or false");
      case kException:
        return ReadByteString(field, value, out.exception);
      default:
        return ReadValues(value);
    }
  }

  // One record line into building; out gets it when the line is good.
  bool ReadRecord(simdjson::padded_string_view content, CaptureRecord& out) {
    recordUnknown.clear();
    ondemand::document document;
    ondemand::object object;
    if (!StartObject(document, content, object)) return false;
    tRecordFields fields;
    for (auto result : object) {
      ondemand::field field;
      std::string_view key;
      int which = -1;
      if (!FieldOf(std::move(result), field, key, kRecordFields, which)) return false;
      if (which < 0) {
        if (!UnknownField(key, field.value(), recordUnknown)) return false;
        continue;
      }
      if (fields.seen & (1u << which)) return Fail("duplicate field " + Quoted(key));
      fields.seen |= 1u << which;
      if (!ReadRecordField(which, field.value(), fields, out)) return false;
    }
    if (!EndObject(document)) return false;

    for (const eRecordField required : kRequiredRecordFields) {
      if (!(fields.seen & (1u << required)))
        return Fail("missing field " + Quoted(kRecordFieldNames[required]));
    }
    if (!fields.output) {
      if (fields.seen & (1u << kMatching))
        return FieldFail("matching", "only output records have it");
      if (fields.seen & (1u << kException))
        return FieldFail("exception", "only output records have it");
    }
    const int count = building.GetArgCount();
    if (fields.ret >= count) {
      return FieldFail("ret", count == 0 ? "must be -1 for a record without values"
                                         : "must be -1 or from 0 to " + std::to_string(count - 1));
    }
    // Pairing with the other record of the call is the reader's, in line
    // order.
    building.SetReturnValueIndex(fields.ret);
    building.SetCallId(static_cast<unsigned>(fields.call));
    building.SetThreadId(fields.thread);
    building.SetOutputRecord(fields.output);
    building.SetMatchingOutput(fields.matching);
    out.call = fields.call;
    out.output = fields.output;
    out.matching = fields.matching;
    out.thread = fields.thread;
    out.capturedBytes = building.GetCapturedByteCount();
    out.record = std::move(building);
    return true;
  }

  // The header, in any field order: "format" and "version" are required.
  enum class eHeader { kGood, kNotCapture, kVersion };
  eHeader ReadHeaderLine(simdjson::padded_string_view content, uint64_t& version,
                         std::vector<std::string>& unknown) {
    ondemand::document document;
    ondemand::object object;
    if (!StartObject(document, content, object)) return eHeader::kNotCapture;
    bool format = false;
    bool hasVersion = false;
    bool versionIsInteger = false;
    recordUnknown.clear();
    for (auto result : object) {
      ondemand::field field;
      std::string_view key;
      if (!FieldOf(std::move(result), field, key)) return eHeader::kNotCapture;
      if (key == "format") {
        std::string_view read;
        if (format || field.value().get_string().get(read) != simdjson::SUCCESS ||
            read != "quorl-capture")
          return eHeader::kNotCapture;
        format = true;
      } else if (key == "version") {
        if (hasVersion) return eHeader::kNotCapture;
        hasVersion = true;
        versionIsInteger = ReadInteger(field.value(), kVersionRange, version);
      } else if (UnknownField(key, field.value(), recordUnknown, false)) {
        unknown.emplace_back(key);
      } else {
        return eHeader::kNotCapture;
      }
    }
    if (!EndObject(document) || !format || !versionIsInteger) return eHeader::kNotCapture;
    return version == 1 ? eHeader::kGood : eHeader::kVersion;
  }

  // One record line; content is its JSON, with zeroed padding after it.
  void ParseLine(simdjson::padded_string_view content, tParsedLine& out) {
    unknownNames = &out.unknownNames;
    contentEnd = content.data() + content.length();
    out.record.record.Reset();
    // Only the few lines that have the field set it.
    out.record.exception.clear();
    building = std::move(out.kept);
    building.Clear();
    try {
      out.good = ReadRecord(content, out.record);
    } catch (const std::bad_alloc&) {
      out.good = false;
      out.outOfMemory = true;
      message = "out of memory";
    } catch (const std::exception& exception) {
      out.good = false;
      message = exception.what();
    }
    // simdjson's own allocation failure comes back as an error text.
    if (!out.good && message == JsonErrorText(simdjson::MEMALLOC)) out.outOfMemory = true;
    if (out.good) {
      out.kept = out.record.record;
    } else {
      out.message = std::move(message);
      out.kept = std::move(building);
    }
    unknownNames = nullptr;
  }
};

static_assert(BlockReader::kPadding >= simdjson::SIMDJSON_PADDING);

// The parser reads up to SIMDJSON_PADDING bytes past the JSON it is given. A
// line is parsed where it lies in its block, the bytes after it zeroed for
// as long as this lasts; they belong to the next line and are put back.
class tPaddedLine {
 public:
  tPaddedLine(char* begin, size_t length) : m_end(begin + length) {
    std::memcpy(m_saved, m_end, sizeof m_saved);
    std::memset(m_end, 0, sizeof m_saved);
    m_content = simdjson::padded_string_view(begin, length, length + sizeof m_saved);
  }
  tPaddedLine(const tPaddedLine&) = delete;
  tPaddedLine& operator=(const tPaddedLine&) = delete;
  ~tPaddedLine() { std::memcpy(m_end, m_saved, sizeof m_saved); }

  simdjson::padded_string_view Content() const { return m_content; }

 private:
  char* m_end;
  char m_saved[simdjson::SIMDJSON_PADDING];
  simdjson::padded_string_view m_content;
};

// A line's JSON: the line without its CR; blank when it holds only blanks
// and tabs.
struct tLineText {
  char* begin;
  size_t length;
  bool blank;
};

tLineText LineText(char* begin, size_t length) {
  if (length > 0 && begin[length - 1] == '\r') --length;
  bool blank = true;
  for (size_t i = 0; i < length && blank; ++i) blank = begin[i] == ' ' || begin[i] == '\t';
  return {begin, length, blank};
}

// A block of lines on its way through the parsing threads.
struct tBatch {
  TextBuffer text;
  size_t begin = 0;  // the first line's offset in text
  size_t end = 0;    // the end of the last line, its line feed included
  size_t lineCount = 0;
  // The lines that are not blank, the first parsedCount of them; the places
  // past those keep their storage for later blocks.
  std::vector<tParsedLine> parsed;
  size_t parsedCount = 0;
  size_t taken = 0;     // parsed lines handed out
  std::string failure;  // why the block could not be read or parsed at all
};

// Lets go of the records of a block handed out, on the thread that handed
// them out, before the block goes back to be filled again: every copy of a
// record lives on that thread, so only there does a sole copy mean that
// nothing reads it any more, and the hand-over orders that before the
// parsing thread reuses its storage.
void ReleaseRecords(tBatch& batch) {
  for (size_t at = 0; at < batch.parsedCount; ++at) {
    tParsedLine& parsed = batch.parsed[at];
    parsed.record.record.Reset();
    if (parsed.kept.IsShared()) parsed.kept.Reset();
  }
}

void ParseBatch(tLineParser& parser, tBatch& batch) {
  if (!batch.failure.empty()) return;
  batch.parsedCount = 0;
  batch.taken = 0;
  batch.lineCount = 0;
  try {
    char* at = batch.text.data() + batch.begin;
    char* const end = batch.text.data() + batch.end;
    while (at < end) {
      auto* feed = static_cast<char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
      char* const lineEnd = feed ? feed : end;
      const tLineText line = LineText(at, static_cast<size_t>(lineEnd - at));
      if (!line.blank) {
        if (batch.parsedCount == batch.parsed.size()) batch.parsed.emplace_back();
        tParsedLine& parsed = batch.parsed[batch.parsedCount++];
        parsed.line = batch.lineCount;
        parsed.message.clear();
        parsed.outOfMemory = false;
        parsed.unknownNames.clear();
        const tPaddedLine padded(line.begin, line.length);
        parser.ParseLine(padded.Content(), parsed);
      }
      ++batch.lineCount;
      at = feed ? feed + 1 : end;
    }
  } catch (const std::bad_alloc&) {
    batch.failure = "out of memory";
  } catch (const std::exception& exception) {
    batch.failure = exception.what();
  }
}

}  // namespace

struct CaptureReader::tImpl {
  tImpl(std::istream& in, std::string name, std::ostream& diagnostics)
      : in(in), name(std::move(name)), diagnostics(diagnostics), source(in) {}
  tImpl(const tImpl&) = delete;
  tImpl& operator=(const tImpl&) = delete;
  ~tImpl() {
    // A reading thread waiting for room or for a block gives up.
    if (spare) spare->Cancel();
    if (parsed) parsed->Cancel();
    if (feeder.joinable()) feeder.join();
  }

  std::istream& in;
  const std::string name;
  std::ostream& diagnostics;

  BlockReader source;
  // Parses the header, and the records of a capture that fits in one block.
  tLineParser parser;
  size_t lineNumber = 0;
  size_t linesBefore = 0;  // the lines of the blocks handed out
  bool headerRead = false;
  int errorCount = 0;
  std::string fatal;
  std::string message;  // why the current line is rejected
  CallPairing calls;
  std::unordered_set<std::string> warnedNames;
  bool warnedNamesFull = false;

  // Blocks are read by a thread of their own and go through the pipeline
  // of parsing threads, which hands them out in their order: the thread
  // that hands out records only waits when parsing falls behind. Blocks
  // handed out come back to the reading thread through a pipeline without
  // workers, so that memory does not grow with the capture: there are at
  // most maxBlocks of them.
  const size_t parserCount = ParserCount();
  const size_t maxBlocks = parserCount * kBlocksPerParser + 2;
  std::optional<Pipeline<std::unique_ptr<tBatch>>> parsed;
  std::optional<Pipeline<std::unique_ptr<tBatch>>> spare;
  std::thread feeder;
  size_t made = 0;                  // blocks made so far, by the reading thread
  std::unique_ptr<tBatch> first;    // a capture's only block, parsed here
  std::unique_ptr<tBatch> current;  // the block being handed out

  std::string Where() const { return name + ":" + std::to_string(lineNumber) + ": "; }

  void ReportError() {
    diagnostics << Where() << "error: " << message << '\n';
    if (errorCount < INT_MAX) ++errorCount;
  }

  void WarnUnknown(std::string_view key) {
    std::string shown = ShownName(key);
    if (warnedNames.count(shown)) return;
    if (warnedNames.size() >= kMaxWarnedNames) {
      if (!warnedNamesFull) {
        diagnostics << Where() << "warning: more than " << kMaxWarnedNames
                    << " unknown field names; no more are reported\n";
        warnedNamesFull = true;
      }
      return;
    }
    diagnostics << Where() << "warning: unknown field " << shown << '\n';
    warnedNames.insert(std::move(shown));
  }

  // Parsing threads: the plug-in's one thread, which takes every record, is
  // what limits a run; a few threads parse faster than it takes records,
  // more only wait on each other.
  static size_t ParserCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<size_t>(cores > 3 ? cores - 2 : 1, 1, kMaxParsers);
  }

  // A block to read into: a new one while fewer than maxBlocks are made,
  // else one given back. Null once the reader stops.
  std::unique_ptr<tBatch> SpareBatch() {
    std::unique_ptr<tBatch> batch;
    if (made < maxBlocks) {
      ++made;
      return std::make_unique<tBatch>();
    }
    if (!spare->Pop(batch)) return nullptr;
    return batch;
  }

  // The reading thread: reads blocks as there is room for them, until the
  // capture ends or the reader stops.
  void Feed() {
    for (;;) {
      std::unique_ptr<tBatch> batch = SpareBatch();
      if (!batch) break;
      batch->begin = 0;
      batch->failure.clear();
      bool read = false;
      try {
        read = source.Read(batch->text, batch->end);
      } catch (const std::bad_alloc&) {
        batch->failure = "out of memory";
      } catch (const std::exception& exception) {
        batch->failure = exception.what();
      }
      // A failed block is handed out as it is, and stops reading.
      if (!read && batch->failure.empty()) break;
      const bool last = !batch->failure.empty() || source.Exhausted();
      if (!parsed->Push(batch) || last) break;
    }
    parsed->Close();
  }

  // The next parsed block in input order, or null at the end of the capture.
  std::unique_ptr<tBatch> NextBatch() {
    if (first) return std::move(first);
    std::unique_ptr<tBatch> batch;
    if (!parsed || !parsed->Pop(batch)) return nullptr;
    return batch;
  }

  void Recycle(std::unique_ptr<tBatch> batch) {
    ReleaseRecords(*batch);
    // A block that grew for a long line gives its memory back now: the
    // reading thread may not want another block.
    if (batch->text.capacity() > 4 * BlockReader::kBlockSize) batch->text.release();
    // Never waits: no more blocks are made than it holds.
    if (spare) spare->Push(batch);
  }

  // Hands the rest of the first block on: a capture whose records all come
  // in it is parsed here, without starting any thread.
  void Start(std::unique_ptr<tBatch> block) {
    if (source.Exhausted()) {
      if (block) {
        block->failure.clear();
        ParseBatch(parser, *block);
        first = std::move(block);
      }
      return;
    }
    spare.emplace(maxBlocks);
    parsed.emplace(maxBlocks, parserCount, [](std::unique_ptr<tBatch>& batch) {
      // Each parsing thread keeps its JSON parser and buffers.
      thread_local tLineParser own;
      ParseBatch(own, *batch);
      // The records hold all they need: the text of a long line goes now,
      // before its records are handed out, rather than with the block.
      if (batch->text.capacity() > 4 * BlockReader::kBlockSize) batch->text.release();
    });
    if (block) {
      block->failure.clear();
      parsed->Push(block);
    }
    feeder = std::thread([this] { Feed(); });
  }

  bool ReadHeader(std::string& fatalMessage) {
    if (in.fail()) {
      fatalMessage = name + ": error: cannot read the file";
      return false;
    }
    ++made;
    auto block = std::make_unique<tBatch>();
    if (!source.Read(block->text, block->end, kMostHeaderBytes)) {
      if (source.TooLong()) {
        lineNumber = 1;
        fatalMessage = Where() + kNotCaptureText;
      } else {
        fatalMessage = source.Failed() ? name + ":1: error: cannot read the file"
                                       : name + ": error: empty file, no capture header";
      }
      return false;
    }
    lineNumber = 1;
    char* const text = block->text.data();
    auto* feed = static_cast<char*>(std::memchr(text, '\n', block->end));
    const size_t lineEnd = feed ? static_cast<size_t>(feed - text) : block->end;
    tLineText line = LineText(text, lineEnd);
    if (std::string_view(line.begin, line.length).starts_with(kByteOrderMark))
      line = LineText(text + kByteOrderMark.size(), line.length - kByteOrderMark.size());
    uint64_t version = 0;
    std::vector<std::string> unknown;
    tLineParser::eHeader header = tLineParser::eHeader::kNotCapture;
    if (!line.blank) {
      parser.contentEnd = line.begin + line.length;
      const tPaddedLine padded(line.begin, line.length);
      header = parser.ReadHeaderLine(padded.Content(), version, unknown);
    }
    if (header == tLineParser::eHeader::kNotCapture) {
      fatalMessage = Where() + kNotCaptureText;
      return false;
    }
    if (header == tLineParser::eHeader::kVersion) {
      fatalMessage = Where() + "error: capture version " + std::to_string(version) +
                     " is not supported; this reader reads version 1";
      return false;
    }
    // Only a header has its unknown fields reported: the first line of a file
    // that is no capture would have many.
    for (const std::string& key : unknown) WarnUnknown(key);
    headerRead = true;
    linesBefore = 1;
    // The rest of the block holds the first records.
    block->begin = feed ? lineEnd + 1 : block->end;
    if (block->begin < block->end) {
      Start(std::move(block));
    } else {
      --made;
      Start(nullptr);
    }
    return true;
  }

  // Hands out one parsed line; false when it is rejected, which is reported
  // here, after the warnings of its unknown fields.
  bool TakeLine(tParsedLine& parsed, CaptureRecord& out) {
    lineNumber = linesBefore + parsed.line + 1;
    for (const std::string& key : parsed.unknownNames) WarnUnknown(key);
    if (parsed.outOfMemory) {
      fatal = Where() + "error: out of memory";
      return false;
    }
    if (!parsed.good) {
      message = std::move(parsed.message);
      ReportError();
      return false;
    }
    try {
      std::string pairing;
      const CaptureRecord& record = parsed.record;
      if (!(record.output ? calls.Close(record.call, pairing) : calls.Open(record.call, pairing))) {
        message = std::move(pairing);
        ReportError();
        return false;
      }
    } catch (const std::bad_alloc&) {
      message = "out of memory";
      ReportError();
      return false;
    } catch (const std::exception& exception) {
      message = exception.what();
      ReportError();
      return false;
    }
    // A swap, which touches no count of shares: the record handed out before
    // goes back with the line, and the thread that parses the next line into
    // its place lets it go.
    std::swap(out, parsed.record);
    out.line = lineNumber;
    return true;
  }

  // The lines a little ahead of the one handed out were written by another
  // thread: fetching them early spares their reader the wait for each miss.
  static void Prefetch(const tBatch& batch) {
    constexpr size_t kLineAhead = 4;
    constexpr size_t kRecordAhead = 2;
    if (batch.taken + kLineAhead < batch.parsedCount) {
      const auto* line = reinterpret_cast<const char*>(&batch.parsed[batch.taken + kLineAhead]);
      for (size_t at = 0; at < sizeof(tParsedLine); at += 64) __builtin_prefetch(line + at);
    }
    if (batch.taken + kRecordAhead < batch.parsedCount)
      batch.parsed[batch.taken + kRecordAhead].record.record.Prefetch();
  }

  bool Next(CaptureRecord& out) {
    if (!headerRead || !fatal.empty()) return false;
    for (;;) {
      if (!current) {
        current = NextBatch();
        if (!current) {
          lineNumber = linesBefore;
          if (source.Failed())
            fatal = name + ":" + std::to_string(lineNumber + 1) + ": error: cannot read the file";
          return false;
        }
        if (!current->failure.empty()) {
          fatal = name + ": error: " + current->failure;
          return false;
        }
      }
      while (current->taken < current->parsedCount) {
        Prefetch(*current);
        tParsedLine& parsed = current->parsed[current->taken++];
        if (TakeLine(parsed, out)) return true;
        if (!fatal.empty()) return false;
      }
      linesBefore += current->lineCount;
      lineNumber = linesBefore;
      Recycle(std::move(current));
    }
  }
};

CaptureReader::CaptureReader(std::istream& in, std::string name, std::ostream& diagnostics)
    : m_impl(std::make_unique<tImpl>(in, std::move(name), diagnostics)) {}

CaptureReader::~CaptureReader() = default;

bool CaptureReader::ReadHeader(std::string& fatalMessage) {
  try {
    return m_impl->ReadHeader(fatalMessage);
  } catch (const std::exception&) {
    fatalMessage = m_impl->name + ": error: out of memory reading the header";
    return false;
  }
}

bool CaptureReader::Next(CaptureRecord& record) {
  return m_impl->Next(record);
}
int CaptureReader::ErrorCount() const {
  return m_impl->errorCount;
}
const std::string& CaptureReader::FatalMessage() const {
  return m_impl->fatal;
}
size_t CaptureReader::OpenCallCount() const {
  return m_impl->calls.OpenCount();
}
size_t CaptureReader::ClosedIntervalCount() const {
  return m_impl->calls.ClosedIntervalCount();
}

}  // namespace quorl
