// Parsing one line of a capture into a record, by JSON's rules and the
// capture's (capture/record_rules.h), with the exact message of the
// first rule a line breaks.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "host/quorl_logger_impl.h"

namespace quorl::capture {

// What parsing one line gives: a record, or why the line is rejected; and
// the unknown field names met on the way, in their order, which the reader
// warns about once per name.
struct ParsedLine {
  size_t line = 0;  // the line's place in its block, from 0
  uint64_t offset = 0;  // in the capture's text, as CaptureRecord::offset
  size_t length = 0;
  bool good = false;
  // The line was not read for want of memory: that stops reading, as it
  // says nothing about the line.
  bool outOfMemory = false;
  std::string message;
  std::vector<std::string> unknownNames;
  CaptureRecord record;
  // A share of the record's contents, held for as long as the line: the
  // record is freed by the thread that parsed it, whichever thread the
  // copies handed out go to, or, once no copy is left, filled again with
  // the record of the line parsed next into this place.
  nQuorlLog210::IQuorlLoggerImpl kept;
};

// Turns lines into records. Every thread that parses has its own, and keeps
// its JSON parser and its buffers from line to line. The JSON given is
// followed by at least simdjson::SIMDJSON_PADDING bytes of zeros, which are
// read.
class RecordParser {
 public:
  // How lines are read: lines in the recorders' plain form without the JSON
  // parser, or every line by the JSON parser, which tests hold the plain
  // reading to.
  enum class eLines { kPlainFormFirst, kJsonParserOnly };
  explicit RecordParser(eLines lines = eLines::kPlainFormFirst);
  ~RecordParser();
  RecordParser(const RecordParser&) = delete;
  RecordParser& operator=(const RecordParser&) = delete;

  // One record line into out; out.line is the caller's.
  void ParseLine(simdjson::padded_string_view content, ParsedLine& out);

  // The header, in any field order: "format" and "version" are required.
  // Its unknown field names go to unknown; version is set when it is an
  // integer.
  enum class eHeader { kGood, kNotCapture, kVersion };
  eHeader ReadHeaderLine(simdjson::padded_string_view content, uint64_t& version,
                         std::vector<std::string>& unknown);

 private:
  struct tImpl;
  std::unique_ptr<tImpl> m_impl;
};

}  // namespace quorl::capture
