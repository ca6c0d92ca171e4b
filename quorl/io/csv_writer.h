// --csv: quorl's JSON output as RFC 4180 CSV, for spreadsheets and pandas.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// Appends a field, in double quotes (each quote doubled) when it holds a
// quote, a comma, a carriage return or a line feed.
void AppendCsvField(std::string& out, std::string_view text);

// A record's line end: CRLF, as RFC 4180 writes it.
inline constexpr std::string_view kCsvLineEnd = "\r\n";

// Rows made from the JSON objects a command writes with --json, one a line,
// so that --csv has the fields of --json: a column each, in the order given;
// a member of a nested object is "key.member"; strings as their text (in
// UTF-8), numbers as --json writes them, true and false, an empty field
// for null and for a member the object does not have.
class CsvFromJson {
 public:
  explicit CsvFromJson(std::span<const std::string_view> columns);
  ~CsvFromJson();
  CsvFromJson(const CsvFromJson&) = delete;
  CsvFromJson& operator=(const CsvFromJson&) = delete;

  void AppendHeader(std::string& out) const;
  // The row of one object; false, and nothing appended, when json is not an
  // object of quorl's output or has a member that no column names.
  bool AppendRow(std::string& out, std::string_view json);
  // The same, or an exception (std::runtime_error): the columns miss a field.
  void AppendRowOrThrow(std::string& out, std::string_view json);

 private:
  struct tParser;
  std::vector<std::string_view> m_columns;
  std::vector<std::string> m_values;
  std::vector<bool> m_set;
  std::unique_ptr<tParser> m_parser;
};

}  // namespace quorl
