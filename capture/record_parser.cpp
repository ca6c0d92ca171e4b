#include "capture/record_parser.h"

#include <charconv>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "capture/capture_format.h"
#include "capture/hex_digits.h"
#include "capture/json_error_text.h"
#include "capture/json_scanners.h"
#include "capture/plain_record_line.h"
#include "capture/record_rules.h"

namespace quorl::capture {
namespace {

namespace ondemand = simdjson::ondemand;
using simdjson::error_code;

// Numbers of at most this many characters are read right by simdjson's own
// fast path (up to 19 significant digits), and most are this short.
constexpr size_t kShortestMisread = 17;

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

}  // namespace

struct RecordParser::tImpl {
  explicit tImpl(bool plain) : plainFirst(plain) {}

  const bool plainFirst;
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

  // A string without escapes, as most are, is its own text in the line:
  // no copy to unescape. The value is left unread, for the object's
  // iteration to step over.
  bool PlainString(ondemand::value& value, std::string_view& read) {
    const std::string_view token = value.raw_json_token();
    if (token.empty() || token.front() != '"') return false;
    const char* text = token.data() + 1;
    const char* plainEnd = FindQuoteOrBackslash(text, contentEnd);
    if (plainEnd >= contentEnd || *plainEnd != '"') return false;
    read = std::string_view(text, static_cast<size_t>(plainEnd - text));
    return true;
  }

  // A string field kept as a C string, so without U+0000.
  bool ReadCString(std::string_view field, ondemand::value& value, std::string_view& read) {
    std::string_view string;
    if (PlainString(value, string)) {
      if (string.find('\0') != std::string_view::npos)
        return FieldFail(field, "must not contain U+0000");
      read = string;
      return true;
    }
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
    const size_t plain = PlainStringLength(text, contentEnd, false);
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
    std::string_view token = value.raw_json_token();
    if (value.get_double().get(read) != simdjson::SUCCESS)
      return FieldExpected(field, value, "must be a number within the double-precision range");
    // Debian's simdjson 3.0 misreads some numbers of more digits than a
    // double holds (0.1000000000000000055511151231257827 as 4.1e-16): a long
    // one is read again by from_chars, which rounds as it should. Past the
    // range of normal numbers from_chars gives up, and simdjson's stands.
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\r' ||
                              token.back() == '\n'))
      token.remove_suffix(1);
    if (token.size() > kShortestMisread) {
      double exact = 0;
      const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), exact);
      if (error == std::errc() && end == token.data() + token.size()) read = exact;
    }
    return true;
  }

  // The "hex" and "text" forms, decoded in two walks of the string: one to
  // check it and count its bytes, one to write them into the record. Strings
  // of plain characters, as captures mostly hold, take a shorter way.
  bool AddStringBytes(const tPendingValue& value, eForm form, int& index) {
    const std::string_view field = form == eForm::kHex ? "hex" : "text";
    const size_t plain = PlainStringLength(value.raw, contentEnd, form == eForm::kHex);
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
    // Clearing even an empty set writes its buckets.
    if (!valueUnknown.empty()) valueUnknown.clear();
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
        if (PlainString(value, phase)) {
          if (phase != "in" && phase != "out") return FieldFail(field, "must be \"in\" or \"out\"");
          fields.output = phase == "out";
          return true;
        }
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
    if (!recordUnknown.empty()) recordUnknown.clear();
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
    return FinishRecord(fields, out);
  }

  // A line in the recorders' plain form, read without the JSON parser.
  bool ReadPlainRecord(simdjson::padded_string_view content, CaptureRecord& out) {
    tRecordFields fields;
    return ReadPlainRecordLine(content.data(), content.data() + content.length(), building,
                               fields) &&
           FinishRecord(fields, out);
  }

  // The checks across the fields of a record line, and out filled from it.
  bool FinishRecord(const tRecordFields& fields, CaptureRecord& out) {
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

  eHeader ReadHeaderLine(simdjson::padded_string_view content, uint64_t& version,
                         std::vector<std::string>& unknown) {
    ondemand::document document;
    ondemand::object object;
    if (!StartObject(document, content, object)) return eHeader::kNotCapture;
    bool format = false;
    bool hasVersion = false;
    bool versionIsInteger = false;
    if (!recordUnknown.empty()) recordUnknown.clear();
    for (auto result : object) {
      ondemand::field field;
      std::string_view key;
      if (!FieldOf(std::move(result), field, key)) return eHeader::kNotCapture;
      if (key == "format") {
        std::string_view read;
        if (format || field.value().get_string().get(read) != simdjson::SUCCESS ||
            read != kFormatName)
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
  void ParseLine(simdjson::padded_string_view content, ParsedLine& out) {
    unknownNames = &out.unknownNames;
    contentEnd = content.data() + content.length();
    out.record.record.Reset();
    // Only the few lines that have the field set it.
    out.record.exception.clear();
    building = std::move(out.kept);
    building.Clear();
    try {
      // A line the plain form does not take, good or bad, is read afresh:
      // its record, or its message, is the JSON parser's.
      out.good = plainFirst && ReadPlainRecord(content, out.record);
      if (!out.good) {
        building.Clear();
        out.good = ReadRecord(content, out.record);
      }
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

RecordParser::RecordParser(eLines lines)
    : m_impl(std::make_unique<tImpl>(lines == eLines::kPlainFormFirst)) {}
RecordParser::~RecordParser() = default;

void RecordParser::ParseLine(simdjson::padded_string_view content, ParsedLine& out) {
  m_impl->ParseLine(content, out);
}

RecordParser::eHeader RecordParser::ReadHeaderLine(simdjson::padded_string_view content,
                                                   uint64_t& version,
                                                   std::vector<std::string>& unknown) {
  m_impl->contentEnd = content.data() + content.length();
  return m_impl->ReadHeaderLine(content, version, unknown);
}

}  // namespace quorl::capture
