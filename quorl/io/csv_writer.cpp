/*
 * Turns one JSON object at a time into a CSV record with a fixed set of columns. AppendRow copies
 * the text into a padded buffer, lets Flattener walk the object and put each member's text in its
 * column's slot, and writes the slots in column order only once the whole walk has succeeded. The
 * parser, the buffer and the slots are kept between rows to reuse their memory, so one CsvFromJson
 * must not make rows on two threads at once.
 */
#include "quorl/io/csv_writer.h"

#include <simdjson.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quorl {

namespace ondemand = simdjson::ondemand;

void AppendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of("\",\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  // Quotes inside are doubled as they are copied: say "hi" becomes "say ""hi""".
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

struct CsvFromJson::tParser {
  ondemand::parser parser;
  std::string padded;
};

// Copies the views but not the characters behind them, so the column names must outlive this
// object.
CsvFromJson::CsvFromJson(std::span<const std::string_view> columns)
    : m_columns(columns.begin(), columns.end()),
      m_values(columns.size()),
      m_set(columns.size()),
      m_parser(std::make_unique<tParser>()) {}

// Stands here because unique_ptr needs the complete tParser to delete it.
CsvFromJson::~CsvFromJson() = default;

void CsvFromJson::AppendHeader(std::string& out) const {
  for (size_t k = 0; k < m_columns.size(); ++k) {
    if (k > 0) out += ',';
    AppendCsvField(out, m_columns[k]);
  }
  out += kCsvLineEnd;
}

namespace {

// A raw token can run on to the start of the next one, so a 12 followed by a space and a brace
// comes in as "12 " and leaves as "12".
std::string_view Trimmed(std::string_view token) {
  while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r'))
    token.remove_suffix(1);
  return token;
}

// Each member's text into the column its key (with the keys of the objects
// around it, dotted) names.
class Flattener {
 public:
  Flattener(const std::vector<std::string_view>& columns, std::vector<std::string>& values,
            std::vector<bool>& set)
      : m_columns(columns), m_values(values), m_set(set) {}

  // Recurses into nested objects with a dotted prefix: {"a": {"b": 1}} fills column a.b. On
  // failure the values stored so far stay behind, so the caller must drop the row.
  bool Object(ondemand::object object, const std::string& prefix) {
    for (auto result : object) {
      ondemand::field field;
      if (std::move(result).get(field)) return false;
      std::string_view key;
      if (field.unescaped_key().get(key)) return false;
      const std::string name = prefix + std::string(key);
      ondemand::value value = field.value();
      ondemand::json_type type;
      if (value.type().get(type)) return false;
      if (type == ondemand::json_type::object) {
        ondemand::object inner;
        if (value.get_object().get(inner) || !Object(inner, name + ".")) return false;
        continue;
      }
      const auto column = std::find(m_columns.begin(), m_columns.end(), name);
      if (column == m_columns.end()) return false;
      const auto index = static_cast<size_t>(column - m_columns.begin());
      std::string& text = m_values[index];
      m_set[index] = true;
      switch (type) {
        case ondemand::json_type::string: {
          std::string_view string;
          if (value.get_string().get(string)) return false;
          text.assign(string);
          break;
        }
        case ondemand::json_type::null: {
          bool null = false;
          // The type is judged from the first character alone; is_null confirms the whole word.
          if (value.is_null().get(null) || !null) return false;
          text.clear();
          break;
        }
        default: {
          // Numbers, true and false as --json writes them; an array as its JSON.
          std::string_view token;
          if (type == ondemand::json_type::array) {
            ondemand::array array;
            if (value.get_array().get(array) || array.raw_json().get(token)) return false;
          } else {
            token = value.raw_json_token();
          }
          text.assign(Trimmed(token));
          break;
        }
      }
    }
    return true;
  }

 private:
  const std::vector<std::string_view>& m_columns;
  std::vector<std::string>& m_values;
  std::vector<bool>& m_set;
};

}  // namespace

bool CsvFromJson::AppendRow(std::string& out, std::string_view json) {
  // Old texts stay in m_values, so clearing the flags is what keeps a previous row's value out of
  // this one.
  std::fill(m_set.begin(), m_set.end(), false);
  std::string& padded = m_parser->padded;
  padded.assign(json);
  // simdjson may read this far past the end of the JSON, so the buffer must have the room; the
  // length passed to iterate is still json.size().
  padded.append(simdjson::SIMDJSON_PADDING, '\0');
  ondemand::document document;
  if (m_parser->parser.iterate(padded.data(), json.size(), padded.size()).get(document))
    return false;
  ondemand::object object;
  if (document.get_object().get(object)) return false;
  if (!Flattener(m_columns, m_values, m_set).Object(object, "")) return false;
  for (size_t k = 0; k < m_columns.size(); ++k) {
    if (k > 0) out += ',';
    if (m_set[k]) AppendCsvField(out, m_values[k]);
  }
  out += kCsvLineEnd;
  return true;
}

void CsvFromJson::AppendRowOrThrow(std::string& out, std::string_view json) {
  if (!AppendRow(out, json))
    throw std::runtime_error("--csv: no column for a field of " + std::string(json));
}

}  // namespace quorl
