// Feeds the fuzzer's bytes to the capture reader as a whole capture file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <streambuf>
#include <string>

#include "capture/capture_reader.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
