// The capture reader on its own: records of a typical session, and one
// record whose buffer is a long string of hexadecimal digits.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>

#include "capture/capture_format.h"
#include "capture/capture_reader.h"
#include "capture/hex_digits.h"

namespace {

const std::string kHeader = quorl::capture::kHeaderLine;

// An input and an output record of a viWrite, pairs of them with their own
// call ids, as the generated captures of bench/compare.sh hold them.
std::string SessionCapture(int calls) {
  std::string capture = kHeader;
  for (int call = 1; call <= calls; ++call) {
    const std::string id = std::to_string(call);
    capture += "{\"call\": " + id +
               ", \"phase\": \"in\", \"thread\": 1, \"time\": 0.0712, \"api\": 3, \"id\": 300, "
               "\"function\": \"viWrite\", \"ret\": -1, \"values\": [{\"name\": \"vi\", "
               "\"type\": 33, \"u32\": 4098}, {\"name\": \"buf\", \"type\": 10, \"hex\": "
               "\"70FC1900\"}, {\"name\": \"*buf\", \"type\": 10, \"text\": \"*IDN?\\n\"}, "
               "{\"name\": \"count\", \"type\": 2, \"u32\": 6}, {\"name\": \"retCount\", "
               "\"type\": 7, \"hex\": \"6CFD1900\"}]}\n";
    capture += "{\"call\": " + id +
               ", \"phase\": \"out\", \"thread\": 1, \"time\": 0.0731, \"api\": 3, \"id\": 300, "
               "\"function\": \"viWrite\", \"ret\": 1, \"values\": [{\"name\": \"*retCount\", "
               "\"type\": 7, \"u32\": 6}, {\"name\": \"status\", \"type\": 23, \"u32\": 0}]}\n";
  }
  return capture;
}

std::string LongHexCapture(size_t bytes) {
  std::string capture = kHeader;
  capture +=
      "{\"call\": 1, \"phase\": \"in\", \"api\": 3, \"id\": 300, \"function\": "
      "\"viWrite\", \"values\": [{\"name\": \"buf\", \"type\": 10, \"hex\": \"";
  uint32_t state = 1;
  for (size_t i = 0; i < bytes; ++i) {
    state = state * 1664525u + 1013904223u;
    capture += quorl::capture::kUpperHexDigits[state >> 28];
    capture += quorl::capture::kUpperHexDigits[(state >> 24) & 0xF];
  }
  capture += "\"}]}\n";
  return capture;
}

// Reads a text in place, so that the benchmark measures no copy of it.
class tTextBuffer : public std::streambuf {
 public:
  explicit tTextBuffer(const std::string& text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

void ReadAll(benchmark::State& state, const std::string& capture) {
  std::ostringstream diagnostics;
  for (auto _ : state) {
    tTextBuffer text(capture);
    std::istream in(&text);
    quorl::CaptureReader reader(in, "bench", diagnostics);
    std::string fatal;
    if (!reader.ReadHeader(fatal)) state.SkipWithError(fatal.c_str());
    quorl::CaptureRecord record;
    long long bytes = 0;
    while (reader.Next(record)) bytes += record.capturedBytes;
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * capture.size()));
}

void BM_ReadSessionRecords(benchmark::State& state) {
  static const std::string capture = SessionCapture(100000);
  ReadAll(state, capture);
}
BENCHMARK(BM_ReadSessionRecords)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadLongHexRecord(benchmark::State& state) {
  static const std::string capture = LongHexCapture(32 << 20);
  ReadAll(state, capture);
}
BENCHMARK(BM_ReadLongHexRecord)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
