#include "quorl/io/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "capture/hex_digits.h"

namespace quorl {

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      const char escape[] = {'\\',
                             'u',
                             '0',
                             '0',
                             capture::kUpperHexDigits[byte >> 4],
                             capture::kUpperHexDigits[byte & 0xF]};
      out.append(escape, sizeof escape);
    } else {
      if (byte == '"' || byte == '\\') out += '\\';
      out += c;
    }
  }
  out += '"';
}

void JsonWriter::Separate() {
  if (m_afterKey) {
    m_afterKey = false;
    return;
  }
  if (m_filled.empty()) return;
  if (m_filled.back()) m_out += ", ";
  m_filled.back() = true;
}

JsonWriter& JsonWriter::BeginObject() {
  Separate();
  m_out += '{';
  m_filled.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  m_out += '}';
  m_filled.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  Separate();
  m_out += '[';
  m_filled.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  m_out += ']';
  m_filled.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  Separate();
  AppendJsonString(m_out, key);
  m_out += ": ";
  m_afterKey = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  Separate();
  AppendJsonString(m_out, text);
  return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
  Separate();
  m_out += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Decimal(int64_t units, int decimals) {
  Separate();
  // Magnitude as unsigned, so that the smallest int64_t has one too.
  const uint64_t magnitude =
      units < 0 ? uint64_t{0} - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  // The digits, with zeros before them up to one whole digit: a time of
  // a million calls goes through here, so no string is made on the way.
  char digits[48];
  const size_t places = static_cast<size_t>(std::clamp(decimals, 0, 18));
  std::fill_n(digits, places + 1, '0');
  char* const first = digits + places + 1;
  const auto [last, error] = std::to_chars(first, std::end(digits), magnitude);
  const size_t count = static_cast<size_t>(last - first);
  const char* begin = count > places ? first : first - (places + 1 - count);
  const char* point = last - places;
  const char* end = last;
  while (end > point && end[-1] == '0') --end;
  if (units < 0) m_out += '-';
  m_out.append(begin, point);
  if (end > point) {
    m_out += '.';
    m_out.append(point, end);
  }
  return *this;
}

JsonWriter& JsonWriter::Real(double value, int decimals) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  const double scaled = value * kPowers[std::clamp(decimals, 0, 18)];
  // 2^63: the first value an int64_t cannot hold.
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= kLimit) return Null();
  const int64_t units = std::llround(scaled);
  return Decimal(units, decimals);
}

JsonWriter& JsonWriter::Null() {
  Separate();
  m_out += "null";
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  Separate();
  m_out += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Strings(const std::vector<std::string>& texts) {
  BeginArray();
  for (const std::string& text : texts) String(text);
  return EndArray();
}

}  // namespace quorl
