// Feeds the fuzzer's bytes to the capture reader as a whole capture file,
// and each of its lines to the record parser both ways: the plain-form
// reader must give what the JSON parser gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <streambuf>
#include <string>

#include "capture/capture_reader.h"
#include "capture/record_parser.h"
#include "tests/capture/parsed_line_text.h"

namespace {

// Diagnostics go nowhere: the fuzzer looks for crashes, hangs and leaks.
class tNullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// What every record handed out must satisfy, whatever the input.
void CheckRecord(const quorl::CaptureRecord& record) {
  const nQuorlLog210::IQuorlLoggerImpl& logger = record.record;
  const int ret = logger.GetReturnValueIndex();
  if (ret < -1 || ret >= logger.GetArgCount()) std::abort();
  if (!nQuorlLog210::IsValidApiType(logger.GetApiType())) std::abort();
  if (record.call == 0 || logger.GetCallId() != static_cast<unsigned>(record.call)) std::abort();
  if (logger.IsOutputRecord() != record.output) std::abort();
  if (!record.output && !record.matching) std::abort();
  for (int i = 0; i < logger.GetArgCount(); ++i) {
    int size = -1;
    if (!logger.GetArgSize(i, size) || size < 0) std::abort();
  }
}

// Parsers kept from input to input, as the reader's threads keep theirs.
void CheckBothWays(const uint8_t* data, size_t size) {
  static quorl::capture::RecordParser plain;
  static quorl::capture::RecordParser json(quorl::capture::RecordParser::eLines::kJsonParserOnly);
  static quorl::capture::ParsedLine plainParsed;
  static quorl::capture::ParsedLine jsonParsed;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const simdjson::padded_string content(text.data() + start, end - start);
    for (quorl::capture::ParsedLine* parsed : {&plainParsed, &jsonParsed}) {
      parsed->message.clear();
      parsed->outOfMemory = false;
      parsed->unknownNames.clear();
    }
    plain.ParseLine(content, plainParsed);
    json.ParseLine(content, jsonParsed);
    if (ParsedLineText(plainParsed) != ParsedLineText(jsonParsed)) std::abort();
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckBothWays(data, size);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  tNullBuffer nullBuffer;
  std::ostream diagnostics(&nullBuffer);
  quorl::CaptureReader reader(in, "fuzz", diagnostics);
  std::string fatal;
  if (!reader.ReadHeader(fatal)) {
    if (fatal.empty() || fatal.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  quorl::CaptureRecord record;
  size_t lastLine = 0;
  while (reader.Next(record)) {
    CheckRecord(record);
    if (record.line <= lastLine) std::abort();
    lastLine = record.line;
  }
  if (reader.ErrorCount() < 0) std::abort();
  return 0;
}
