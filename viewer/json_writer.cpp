/*
 * Builds JSON text in a string as the calls come in, with nothing kept but that text and the state
 * its commas need. That state is a stack with one flag for each open object or array, and a mark
 * left by a key for the value after it. Begin and end calls must pair up, since each end pops one
 * flag.
 */
#include "viewer/json_writer.h"

#include <cmath>

#include "viewer/capture/hex_digits.h"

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

// Key("n"), Number(1), Key("a") gives "n": 1, "a": with one comma, because a value right after its
// key adds none.
void JsonWriter::Separate() {
  if (m_afterKey) {
    m_afterKey = false;
    return;
  }
  // A value outside any container has no neighbour to be parted from.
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

// Writes units / 10^decimals without going through floating point: 1250 with 3 decimals is 1.25.
JsonWriter& JsonWriter::Decimal(int64_t units, int decimals) {
  Separate();
  const bool negative = units < 0;
  // Magnitude as unsigned, so that the smallest int64_t has one too.
  const uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::string digits = std::to_string(magnitude);
  const size_t places = static_cast<size_t>(decimals);
  // Leaves at least one digit before the point: 5 with 3 decimals becomes 0005, then 0.005.
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - places);
  std::string fraction = digits.substr(digits.size() - places);
  // For a fraction of zeros only, npos + 1 wraps to 0 and the whole fraction goes.
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (negative && (magnitude != 0)) m_out += '-';
  m_out += whole;
  if (!fraction.empty()) m_out += '.' + fraction;
  return *this;
}

JsonWriter& JsonWriter::Real(double value, int decimals) {
  double scaled = value;
  for (int i = 0; i < decimals; ++i) scaled *= 10;
  // 2^63: the first value an int64_t cannot hold.
  constexpr double kLimit = 9223372036854775808.0;
  // JSON has no infinity or NaN, and llround has no usable result beyond int64_t, so both become
  // null.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= kLimit) return Null();
  return Decimal(std::llround(scaled), decimals);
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
