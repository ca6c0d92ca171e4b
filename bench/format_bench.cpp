// The formatter's operations on their own: one argument's short or full
// text, one argument's array form, one dump line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_records.h"
#include "plugins/visa/format/output_bounds.h"
#include "plugins/visa/format/visa_format.h"

namespace {

using nQuorlLog210::COutputBounds;
using nQuorlLog210::CVisaFormat;
using nQuorlLog210::IQuorlLoggerImpl;
using quorl_bench::Add;
using quorl_bench::AddText;
using quorl_bench::PseudoRandomBytes;

// One value of every scalar class the VISA calls use, as a capture records
// them.
IQuorlLoggerImpl ScalarMix() {
  IQuorlLoggerImpl record;
  Add<uint32_t>(record, "count", 1, 256);
  Add<uint32_t>(record, "retCount", 2, 0x0019FD6C);
  Add<int32_t>(record, "offset", 3, -1);
  Add<uint16_t>(record, "space", 5, 11);
  Add<int16_t>(record, "val16", 7, -2);
  Add<uint8_t>(record, "val8", 9, 255);
  Add<uint8_t>(record, "termChar", 13, 'A');
  Add<float>(record, "level", 17, 1.5f);
  Add<double>(record, "volts", 19, 0.1);
  Add<uint16_t>(record, "state", 21, 1);
  Add<uint32_t>(record, "status", 23, 0xBFFF0015);
  Add<uint32_t>(record, "version", 25, 0x00500100);
  Add<uint32_t>(record, "eventType", 27, 0x3FFF200B);
  Add<uint32_t>(record, "attribute", 29, 0x3FFF001A);
  Add<uint32_t>(record, "vi", 33, 0x00001004);
  AddText(record, "expr", 45, "?*INSTR");
  AddText(record, "rsrcName", 46, "TCPIP0::127.0.0.1::inst0::INSTR");
  Add<uint64_t>(record, "val64", 95, 2000000003648ull);
  Add<int64_t>(record, "val64s", 97, -1);
  return record;
}

// The data of every array class: what a buffer pair shows in a line.
IQuorlLoggerImpl ArrayMix() {
  IQuorlLoggerImpl record;
  const std::vector<uint8_t> bytes = PseudoRandomBytes(64);
  const std::vector<uint8_t> reals = quorl_bench::Reals({1.5, 0.1, -2.25e-7, 3e12});
  quorl_bench::AddBytes(record, "*buf32", 2, bytes);
  quorl_bench::AddBytes(record, "*buf16", 6, bytes);
  AddText(record, "*buf", 10, "*IDN?\n");
  AddText(record, "*instrDesc", 14, "TCPIP0::127.0.0.1::inst0::INSTR");
  Add<uint32_t>(record, "*address", 15, 0x0012FF00);
  Add<float>(record, "*real32", 18, 3.5f);
  quorl_bench::AddBytes(record, "*real64", 20, reals);
  AddText(record, "*string", 45, "ACME Test,Model 4200,SN1A2B3C,2.1.7");
  quorl_bench::AddBytes(record, "*buf64", 96, bytes);
  return record;
}

// Every value of the mix per iteration, in its short (arg 1) or full form.
void BM_FormatCallArgScalar(benchmark::State& state) {
  const CVisaFormat* formatter = CVisaFormat::GetSingletonVisaFormatter();
  const IQuorlLoggerImpl record = ScalarMix();
  const int count = record.GetArgCount();
  const bool compact = state.range(0) != 0;
  char text[512];
  COutputBounds bounds(text, sizeof text);
  unsigned long remembered = 0;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      benchmark::DoNotOptimize(
          formatter->FormatCallArgScalar(&record, i, text, compact, &remembered));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FormatCallArgScalar)->ArgName("compact")->Arg(1)->Arg(0);

void BM_FormatCallArgArray(benchmark::State& state) {
  const CVisaFormat* formatter = CVisaFormat::GetSingletonVisaFormatter();
  const IQuorlLoggerImpl record = ArrayMix();
  const int count = record.GetArgCount();
  char text[512];
  COutputBounds bounds(text, sizeof text);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      benchmark::DoNotOptimize(formatter->FormatCallArgArray(&record, i, text, true));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FormatCallArgArray);

// One dump line behind its offset column, of the layout of the type code
// (arg 0) at the given bytes a line (arg 1): 16 in export, 8 on the page.
void BM_FormatDataLine(benchmark::State& state) {
  const CVisaFormat* formatter = CVisaFormat::GetSingletonVisaFormatter();
  const auto type = static_cast<int>(state.range(0));
  const auto bytesPerLine = static_cast<int>(state.range(1));
  const std::vector<uint8_t> data = PseudoRandomBytes(64);
  constexpr char kOffset[] = "00000000:  ";
  char line[128];
  COutputBounds bounds(line, sizeof line);
  int bytesShown = 0;
  int elementsShown = 0;
  for (auto _ : state) {
    std::memcpy(line, kOffset, sizeof kOffset);
    formatter->FormatDataLine(type, data.data(), line + sizeof kOffset - 1,
                              static_cast<int>(data.size()), bytesPerLine, bytesShown,
                              elementsShown);
    benchmark::DoNotOptimize(line);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytesShown);
}
// Type codes of the layouts: 32-bit, 16-bit, 8-bit, 64-bit cells, 32-bit
// and 64-bit reals.
const std::vector<std::string> kDataLineArgs = {"type", "bytesPerLine"};
const std::vector<std::vector<int64_t>> kDataLineValues = {
    {2,   6,  10, 96, 18, 20},
    {16, 8},
};
BENCHMARK(BM_FormatDataLine)->ArgNames(kDataLineArgs)->ArgsProduct(kDataLineValues);

}  // namespace
