#include "capture/parse_record_line.h"

#include "capture/record_rules.h"

namespace quorl::capture {

tLineText LineText(char* begin, size_t length) {
  if (length > 0 && begin[length - 1] == '\r') --length;
  bool blank = true;
  for (size_t i = 0; i < length && blank; ++i) blank = begin[i] == ' ' || begin[i] == '\t';
  return {begin, length, blank};
}

std::string TooLongText() {
  return "longer than " + std::to_string(kMostRecordLineBytes) +
         " bytes, the longest record line taken";
}

void ParseRecordLine(RecordParser& parser, const tLineText& line, ParsedLine& out) {
  out.message.clear();
  out.outOfMemory = false;
  out.unknownNames.clear();
  // A line that ended just past the longest taken, in the fill that took it
  // there, is rejected as one that went on would be.
  if (line.length > kMostRecordLineBytes) {
    out.good = false;
    out.message = TooLongText();
    return;
  }
  const tPaddedLine padded(line.begin, line.length);
  parser.ParseLine(padded.Content(), out);
}

bool ParseRecordLineAgain(RecordParser& parser, std::string& text, ParsedLine& out) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const size_t length = text.size();
  text.append(simdjson::SIMDJSON_PADDING, '\0');
  const tLineText line = LineText(text.data(), length);
  if (line.blank) {
    out.good = false;
    out.message = "the line is blank";
    return false;
  }
  ParseRecordLine(parser, line, out);
  return out.good;
}

}  // namespace quorl::capture
