// The recording library's matcher against the table of matching cases that
// the PyVISA replay's matcher is held to as well (test_replay_matching.py).
#include "recorders/native/replay_matching.h"

#include <gtest/gtest.h>
#include <simdjson.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorl_record {
namespace {

// Turns each case of a JSON table into a capture file, loads it, and puts the case's calls to one
// Matcher in their order. Value, Values and WriteCapture build the capture's lines from the
// compact rows, with JsonText quoting the names. Each result of Take becomes a line of text,
// either the number of the recorded call that answered or the message of the departure, and the
// list of lines must equal the one the table expects. Files go to a temporary folder that is
// removed at the end.
std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A value of the table, [name, type, value], as a capture writes it.
std::string Value(simdjson::dom::array value) {
  auto at = value.begin();
  const std::string_view name = (*at).get_string().value();
  ++at;
  const int64_t type = (*at).get_int64().value();
  ++at;
  std::string out = "{\"name\": " + JsonText(name) + ", \"type\": " + std::to_string(type) + ", ";
  // An integer is complete here; only a text can have a fourth item.
  if ((*at).is_int64()) return out + "\"u32\": " + std::to_string((*at).get_int64().value()) + "}";
  // minify gives the text back as JSON, already quoted and escaped, so passing it through JsonText
  // would escape it twice.
  const std::string text = simdjson::minify(*at);
  // A fourth item is the size before abbreviation: ["*buf", 10, "ABIJ", 10] gets "abbreviated":
  // true and "fullSize": 10 ahead of its text.
  if (++at != value.end()) {
    out += "\"abbreviated\": true, \"fullSize\": " + std::to_string((*at).get_int64().value()) + ", ";
  }
  return out + "\"text\": " + text + "}";
}

// Joins the values with commas but adds no brackets; an empty array gives an empty text.
std::string Values(simdjson::dom::array values) {
  std::string out;
  for (simdjson::dom::element value : values) {
    const simdjson::dom::array array = value.get_array().value();
    out += (out.empty() ? "" : ", ") + Value(array);
  }
  return out;
}

// A row is [call, thread, function, inputs, outputs] and becomes up to two lines after the header.
// The stream closes on return, so the file is complete before LoadCapture reads it.
void WriteCapture(const std::string& path, simdjson::dom::array rows) {
  std::ofstream out(path);
  out << "{\"format\": \"quorl-capture\", \"version\": 1}\n";
  for (simdjson::dom::element row : rows) {
    std::vector<simdjson::dom::element> fields;
    const simdjson::dom::array array = row.get_array().value();
    for (simdjson::dom::element field : array) fields.push_back(field);
    const std::string base =
        "{\"call\": " + std::to_string(fields[0].get_int64().value()) +
        ", \"thread\": " + std::to_string(fields[1].get_int64().value()) +
        ", \"api\": 3, \"id\": 0, \"function\": " + simdjson::minify(fields[2]);
    // null leaves the whole line out, as for a call with no such phase, while an empty array still
    // writes a line with no values.
    if (!fields[3].is_null()) {
      out << base << ", \"phase\": \"in\", \"values\": [" << Values(fields[3].get_array().value())
          << "]}\n";
    }
    if (!fields[4].is_null()) {
      const simdjson::dom::array outputs = fields[4].get_array().value();
      // ret is the index of the last output, 2 for three of them, so a row's outputs need at least
      // one value and must end with the one ret points to.
      out << base << ", \"phase\": \"out\", \"ret\": " << outputs.size() - 1 << ", \"values\": ["
          << Values(outputs) << "]}\n";
    }
  }
}

// A text of the table as bytes: each character U+0000 to U+00FF one byte.
std::string Bytes(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0 && i + 1 < utf8.size()) {
      // Joins the two UTF-8 bytes of a character from U+0080 to U+00FF: C3 A9 gives (3 << 6) | 29
      // hex, the byte E9. The increment steps over the second byte.
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

TEST(ReplayMatching, EveryCaseOfTheTable) {
  // The elements used below point into memory the parser owns, so it must outlive them and parse
  // nothing else meanwhile.
  simdjson::dom::parser parser;
  const simdjson::dom::element table =
      parser.load(std::string(QUORL_SOURCE_DIR) + "/tests/recorders/replay_cases.json").value();
  // The process number keeps test runs that go on at the same time out of each other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("replay-cases-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::size_t number = 0;
  const simdjson::dom::array cases = table["cases"].get_array().value();
  for (simdjson::dom::element row : cases) {
    const std::string name(row["case"].get_string().value());
    const std::string path = (folder / (std::to_string(++number) + ".jsonl")).string();
    WriteCapture(path, row["capture"].get_array().value());
    RecordedCapture capture;
    std::string problem;
    // A capture that does not load ends the whole test here, before the folder is removed, so its
    // file stays for a look.
    ASSERT_TRUE(LoadCapture(path, capture, problem)) << name << ": " << problem;
    Matcher matcher(capture);
    std::vector<std::string> got;
    const simdjson::dom::array calls = row["calls"].get_array().value();
    for (simdjson::dom::element entry : calls) {
      // A call is [function, session, resource, written, scalars]; a null session or resource
      // leaves that member as ProgramCall sets it up.
      std::vector<simdjson::dom::element> fields;
      const simdjson::dom::array array = entry.get_array().value();
      for (simdjson::dom::element field : array) fields.push_back(field);
      ProgramCall call;
      call.function = std::string(fields[0].get_string().value());
      if (!fields[1].is_null())
        call.session = static_cast<std::uint64_t>(fields[1].get_int64().value());
      if (!fields[2].is_null()) call.resource = std::string(fields[2].get_string().value());
      const simdjson::dom::object written = fields[3].get_object().value();
      const simdjson::dom::object scalars = fields[4].get_object().value();
      // Bytes lets the table, which is UTF-8 text, stand for written data with bytes of 80 hex and
      // above.
      for (auto [key, text] : written)
        call.written.emplace_back(std::string(key), Bytes(text.get_string().value()));
      for (auto [key, scalar] : scalars)
        call.scalars.emplace_back(std::string(key),
                                  static_cast<std::uint64_t>(scalar.get_int64().value()));
      Departure departure;
      const RecordedCall* recorded = matcher.Take(call, departure);
      got.push_back(recorded != nullptr ? "answered " + std::to_string(recorded->number)
                                        : "diverged: " + departure.message);
    }
    std::vector<std::string> expected;
    const simdjson::dom::array expect = row["expect"].get_array().value();
    for (simdjson::dom::element text : expect) {
      std::string line(text.get_string().value());
      // The path is known only at run time, so the table writes {capture}, nine characters, where
      // a message names the file; the first one in a line is replaced.
      if (const std::size_t at = line.find("{capture}"); at != std::string::npos)
        line.replace(at, 9, path);
      expected.push_back(Bytes(line));
    }
    EXPECT_EQ(got, expected) << name;
  }
  EXPECT_EQ(number, cases.size());
  // Keeps an emptied or badly shortened table from passing with nothing compared.
  EXPECT_GE(number, 10u);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorl_record
