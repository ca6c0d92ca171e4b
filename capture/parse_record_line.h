// One record line as the reader parses it, whether it reads the line in its
// block or a command reads it again by its place.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "capture/record_parser.h"

namespace quorl::capture {

// The parser reads up to SIMDJSON_PADDING bytes past the JSON it is given. A
// line is parsed where it lies, the bytes after it zeroed for as long as
// this lasts; they may belong to the next line and are put back.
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
tLineText LineText(char* begin, size_t length);

// Why a line longer than the longest record line taken is rejected.
std::string TooLongText();

// Parses a line that is not blank into out, by every rule of a record line;
// the SIMDJSON_PADDING bytes after it must be there to be borrowed.
void ParseRecordLine(RecordParser& parser, const tLineText& line, ParsedLine& out);

// A record's line read again by its place (CaptureRecord::offset and
// length, the line end perhaps after it): parsed as the reader parsed it.
// text gains the padding the parser needs. False, with out.message, when
// the line is no good record any more.
bool ParseRecordLineAgain(RecordParser& parser, std::string& text, ParsedLine& out);

}  // namespace quorl::capture
