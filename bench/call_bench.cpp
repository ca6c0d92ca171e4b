// The call object's texts: the description lines of typical calls, the
// status column and the export of a call with a large buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_records.h"
#include "host/app_settings.h"
#include "platform/module_instance.h"
#include "platform/resource_chain.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/res/resource_ids.h"
#include "tests/support/type_codes.h"

namespace {

using nQuorlLog210::CVISACall;
using nQuorlLog210::IQuorlCall;
using nQuorlLog210::IQuorlLoggerImpl;
using quorl_bench::Add;
using quorl_bench::AddBytes;
using quorl_bench::AddText;

using namespace quorl_test::type_codes;

// The string table of the plug-in's module is not linked in; the program's
// own module gives the dump headers here.
const tStringResource kHeaderStrings[] = {
    {IDS_BUFFER_CONTENTS,             "Buffer Contents"              },
    {IDS_BUFFER_CONTENTS_ABBREVIATED, "Buffer Contents (Abbreviated)"},
};
// The 2 is the number of rows in kHeaderStrings and has to change with them.
const tResourceTable kHeaderTable = {kHeaderStrings, 2};

// Must run before a dump is formatted. The module is static because its address is handed on and
// has to outlive this function. Its resources pointer doubles as the mark that the setup is done,
// so a benchmark function entered several times by the library does the work once.
void UseHeaderStrings() {
  static tModuleInstance module;
  if (module.resources) return;
  module.resources = &kHeaderTable;
  AfxSetAppInstance(&module);
  nQuorlLog210::CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents = false;
}

// The part that a call's input and output records have in common. Both are made with the same id,
// name and thread; AddStatus later turns one of them into the output record.
IQuorlLoggerImpl Named(const char* function, int id) {
  IQuorlLoggerImpl record;
  record.SetApiType(static_cast<nQuorlLog210::EQuorlApiType>(3));
  record.SetFunctionId(id);
  record.SetFunctionName(function);
  record.SetThreadId(1);
  return record;
}

// An output record ending with its status, the return value.
void AddStatus(IQuorlLoggerImpl& record, uint32_t status) {
  record.SetOutputRecord(true);
  // The status goes in after the other output values and its Add result becomes the return value's
  // index, so a caller adds those values first.
  record.SetReturnValueIndex(Add<uint32_t>(record, "status", kStatus, status));
}

struct tCallRecords {
  IQuorlLoggerImpl input;
  IQuorlLoggerImpl output;
};

// The address "buf" and the data "*buf" are added one right after the other, because IsPair only
// compares neighbouring values. A value put between them would leave two unrelated arguments.
tCallRecords Write(const std::vector<uint8_t>& data) {
  tCallRecords call{Named("viWrite", 259), Named("viWrite", 259)};
  Add<uint32_t>(call.input, "vi", kSession, 0x1004);
  Add<uint32_t>(call.input, "buf", kPUInt8, 0x0042A1C0);
  AddBytes(call.input, "*buf", kPUInt8, data);
  Add<uint32_t>(call.input, "count", kUInt32, static_cast<uint32_t>(data.size()));
  Add<uint32_t>(call.input, "retCount", kPUInt32, 0x0019FD6C);
  Add<uint32_t>(call.output, "*retCount", kUInt32, static_cast<uint32_t>(data.size()));
  AddStatus(call.output, 0);
  return call;
}

// Unlike in Write, the buffer's address is in the input record and its contents are in the output
// record, as the data exists only once the call has returned.
tCallRecords Read() {
  tCallRecords call{Named("viRead", 258), Named("viRead", 258)};
  Add<uint32_t>(call.input, "vi", kSession, 0x1004);
  Add<uint32_t>(call.input, "buf", kPUInt8, 0x0019F958);
  Add<uint32_t>(call.input, "count", kUInt32, 256);
  Add<uint32_t>(call.input, "retCount", kPUInt32, 0x0019FD6C);
  AddText(call.output, "*buf", kPUInt8, "ACME Test,Model 4200,SN1A2B3C,2.1.7\n");
  // 36 is the length of the text above with its newline; change the two together.
  Add<uint32_t>(call.output, "*retCount", kUInt32, 36);
  AddStatus(call.output, 0x3FFF0005);
  return call;
}

tCallRecords GetAttribute() {
  tCallRecords call{Named("viGetAttribute", 264), Named("viGetAttribute", 264)};
  Add<uint32_t>(call.input, "vi", kObject, 0x1004);
  Add<uint32_t>(call.input, "attribute", kAttribute, 0x3FFF001A);
  Add<uint32_t>(call.input, "attrState", kPAttributeState, 0x0019FD68);
  Add<uint32_t>(call.output, "*attrState", kUInt32, 5000);
  AddStatus(call.output, 0);
  return call;
}

tCallRecords MoveIn32() {
  tCallRecords call{Named("viMoveIn32", 271), Named("viMoveIn32", 271)};
  Add<uint32_t>(call.input, "vi", kSession, 0x1007);
  Add<uint16_t>(call.input, "space", kUInt16, 11);
  Add<uint32_t>(call.input, "offset", kUInt32, 256);
  Add<uint32_t>(call.input, "length", kUInt32, 16);
  Add<uint32_t>(call.input, "buf32", kPUInt32, 0x0019F910);
  // 64 bytes are the 16 elements of 4 bytes that the input's "length" announces.
  AddBytes(call.output, "*buf32", kPUInt32, quorl_bench::PseudoRandomBytes(64));
  AddStatus(call.output, 0);
  return call;
}

// The cases follow the order of kNames in TypicalName, which labels the results; a new call needs
// an entry in both.
tCallRecords Typical(int which) {
  switch (which) {
    case 0:
      return Write({'*', 'I', 'D', 'N', '?', '\n'});
    case 1:
      return Read();
    case 2:
      return GetAttribute();
    default:
      return MoveIn32();
  }
}

const char* TypicalName(int which) {
  static const char* const kNames[] = {"viWrite", "viRead", "viGetAttribute", "viMoveIn32"};
  // No range check here: which must be 0 to 3, although Typical would take any other number as
  // viMoveIn32.
  return kNames[which];
}

// Gives the call its number and then its input record, the first step for each call object here.
// The accepted flag is required by the signature and not looked at.
void Enter(CVISACall& call, IQuorlLoggerImpl& input) {
  bool accepted = false;
  call.SetNumber(1);
  call.ProcessLoggerInput(&input, accepted);
}

// A call object per iteration, as the host makes one per captured call:
// its input line notes the call's buffers, which only a new call forgets.
void BM_DescriptionInput(benchmark::State& state) {
  // Built once outside the timed loop, so that only the work on the call object is measured.
  tCallRecords records = Typical(static_cast<int>(state.range(0)));
  state.SetLabel(TypicalName(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    CVISACall call;
    Enter(call, records.input);
    call.FormatCallDescriptionInput();
    benchmark::DoNotOptimize(call.GetDescription().data());
  }
}
// Both ends of DenseRange are included, so this registers four runs, one for each case of Typical.
BENCHMARK(BM_DescriptionInput)->DenseRange(0, 3);

// Each iteration also takes in the input record, since the output is matched to a call that
// already has one. The time therefore covers both steps and not the output line alone.
void BM_DescriptionOutput(benchmark::State& state) {
  tCallRecords records = Typical(static_cast<int>(state.range(0)));
  state.SetLabel(TypicalName(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    CVISACall call;
    Enter(call, records.input);
    call.ProcessLoggerMatchingOutput(&records.output);
    call.FormatCallDescriptionOutput();
    benchmark::DoNotOptimize(call.GetDescription().data());
  }
}
BENCHMARK(BM_DescriptionOutput)->DenseRange(0, 3);

// The status column of returned calls: success, a warning, an error.
void BM_GetStatus(benchmark::State& state) {
  // All records are in place before the first pointer to one is passed on; a later push_back could
  // move them and leave the calls with stale addresses.
  std::vector<tCallRecords> records;
  records.push_back(GetAttribute());
  records.push_back(Read());
  records.push_back(GetAttribute());
  AddStatus(records.back().output, 0xBFFF0015);
  // GetAttribute already added a status of 0, so this output now holds "*attrState", the old
  // status and the new one. The index becomes 3 - 1 = 2, which selects the error.
  records.back().output.SetReturnValueIndex(records.back().output.GetArgCount() - 1);
  std::vector<CVISACall> calls(records.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    Enter(calls[i], records[i].input);
    calls[i].ProcessLoggerMatchingOutput(&records[i].output);
  }
  for (auto _ : state) {
    for (const CVISACall& call : calls) {
      std::string status = call.FormatColumnText(IQuorlCall::eColumnStatus);
      benchmark::DoNotOptimize(status.data());
    }
  }
  // One iteration formats all three calls, so the rate is per status text and not per pass.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(calls.size()));
}
BENCHMARK(BM_GetStatus);

// Text export of a returned viWrite of 1 MiB: the host's line, the status
// line and the whole dump, into the lines the host gives.
void BM_FormatDataList(benchmark::State& state) {
  // Comes before any formatting, as the dump's headers are looked up in this table.
  UseHeaderStrings();
  const size_t size = static_cast<size_t>(state.range(0));
  tCallRecords records = Write(quorl_bench::PseudoRandomBytes(size));
  CVISACall call;
  Enter(call, records.input);
  // The call goes through the whole sequence once, input line before output line, so that the loop
  // below repeats only the export.
  call.FormatCallDescriptionInput();
  call.ProcessLoggerMatchingOutput(&records.output);
  call.FormatCallDescriptionOutput();
  const auto use = IQuorlCall::eExportToFile;
  for (auto _ : state) {
    const int count = call.GetNumberOfLinesToExport(use);
    // New strings for each iteration, so the measured time includes allocating the lines as well
    // as filling them.
    std::vector<std::string> lines(static_cast<size_t>(count));
    call.FormatForOutput(lines.data(), count, use);
    benchmark::DoNotOptimize(lines.data());
  }
  // Counts the bytes of the buffer being dumped, not the longer text that comes out of it.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_FormatDataList)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
