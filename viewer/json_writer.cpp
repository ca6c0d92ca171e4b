#include "viewer/json_writer.h"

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
