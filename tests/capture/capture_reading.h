// What the capture reader's tests share: reading a whole capture into what
// it gives, the lines they build records from, and an independent hex form
// of a value's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "tests/support/capture_lines.h"

namespace quorl::capture_test {

using nQuorlLog210::IQuorlLoggerImpl;

inline const std::string& kHeader = quorl_test::kCaptureHeader;
inline const std::string kNotCapture =
    "c.jsonl:1: error: not a quorl capture: the first line must be "
    "{\"format\": \"quorl-capture\", \"version\": 1}";

// An input record of call 1 with these values; extra fields go first.
inline std::string InputLine(const std::string& values, const std::string& extra = "") {
  return "{" + extra + R"("call": 1, "phase": "in", "api": 3, "id": 259, "function": "f", )" +
         R"("values": [)" + values + "]}";
}

// A line that reads well, to show that reading goes on after a bad one.
inline const std::string kGoodLine =
    R"({"call": 99, "phase": "in", "api": 1, "id": 7, "function": "g", "values": []})";

// Everything that reading a whole capture gives.
struct tRead {
  bool header = false;
  std::string fatal;
  std::vector<CaptureRecord> records;
  size_t count = 0;  // the records read, kept or not
  std::string diagnostics;
  int errors = 0;
  size_t openCalls = 0;
  size_t closedIntervals = 0;
};

// Each record goes to visit when one is given (and is not kept, for
// captures too long to keep), else into records.
inline tRead ReadFrom(std::istream& in,
                      const std::function<void(const CaptureRecord&)>& visit = nullptr) {
  std::ostringstream diagnostics;
  CaptureReader reader(in, "c.jsonl", diagnostics);
  tRead read;
  read.header = reader.ReadHeader(read.fatal);
  CaptureRecord record;
  while (reader.Next(record)) {
    ++read.count;
    if (visit) {
      visit(record);
    } else {
      read.records.push_back(record);
    }
  }
  if (read.fatal.empty()) read.fatal = reader.FatalMessage();
  read.diagnostics = diagnostics.str();
  read.errors = reader.ErrorCount();
  read.openCalls = reader.OpenCallCount();
  read.closedIntervals = reader.ClosedIntervalCount();
  return read;
}

inline tRead Read(const std::string& capture,
                  const std::function<void(const CaptureRecord&)>& visit = nullptr) {
  std::istringstream in(capture);
  return ReadFrom(in, visit);
}

// The captured bytes of a value in upper-case hexadecimal, written
// independently of the reader's decoding.
inline std::string Bytes(const IQuorlLoggerImpl& record, int index) {
  int size = -1;
  if (!record.GetArgSize(index, size)) return "<no value>";
  const void* data = nullptr;
  record.GetArgData(index, data, 1, size);
  std::string hex;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < size; ++i) {
    const uint8_t byte = static_cast<const uint8_t*>(data)[i];
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// An output record of call 1 without values; extra fields go first.
inline std::string OutputLine(const std::string& extra) {
  return "{" + extra + R"("call": 1, "phase": "out", "api": 3, "id": 258, "function": "viRead", )" +
         R"("ret": -1, "values": []})";
}

}  // namespace quorl::capture_test
