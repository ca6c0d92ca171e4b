// Hands a call object an input and an output record built from the fuzzer's
// bytes, then asks it for everything the host and the property pages show:
// the description lines, every column, the export in each use (into as many
// lines as it counts and into fewer), the dumps of its buffers in both
// widths with and without a limit, and the pages' data. No operation may
// write past the lines it is given, nor read past a value's bytes.
//
//   input := flags:1 limit:1 number:2 input-record output-record
//     flags   bit 0: the output matches the input (else it is a non-matching
//             one); bit 1: exports leave buffer contents out; bit 2: the call
//             gets no output record
//     limit   the lines of the limited dumps, modulo 40
//     number  the call's number
//   (records: see fuzz_record.h)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_record.h"
#include "host/app_settings.h"
#include "host/help_launcher.h"
#include "host/proc_thread_info.h"
#include "host/quorl_logger_impl.h"
#include "host/quorl_utility.h"
#include "platform/registry.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/format/visa_format.h"
#include "tests/plugins/visa/call/visa_call_test_peer.h"

namespace {

using nQuorlLog210::CHelpLauncher;
using nQuorlLog210::CProcThreadInfo;
using nQuorlLog210::CQuorlCallBaseImpl;
using nQuorlLog210::CQuorlUtility;
using nQuorlLog210::CVISACall;
using nQuorlLog210::CVISACallTestPeer;
using nQuorlLog210::CVisaFormat;
using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;
using nQuorlLog210::IQuorlLogger;
using nQuorlLog210::IQuorlLoggerImpl;

// The call as the host makes it, but reading its records through views in
// which every value's bytes lie in a block of their own, so that a read past
// them is caught (see CSeparateValues).
class CSeparatedCall : public CVISACall {
 public:
  void ProcessLoggerInput(IQuorlLoggerImpl* logger, bool& accepted) override {
    CVISACall::ProcessLoggerInput(logger, accepted);
    Separate();
  }
  void ProcessLoggerMatchingOutput(IQuorlLoggerImpl* logger) override {
    CVISACall::ProcessLoggerMatchingOutput(logger);
    Separate();
  }
  void ProcessLoggerNonMatchingOutput(IQuorlLoggerImpl* logger, bool& accepted) override {
    CVISACall::ProcessLoggerNonMatchingOutput(logger, accepted);
    Separate();
  }
  const IQuorlLogger* GetInputLogger() const override { return m_input.get(); }
  const IQuorlLogger* GetOutputLogger() const override { return m_output.get(); }

 private:
  static std::unique_ptr<quorl_fuzz::CSeparateValues> View(const IQuorlLogger* record) {
    return record ? std::make_unique<quorl_fuzz::CSeparateValues>(*record) : nullptr;
  }
  void Separate() {
    m_input = View(CVISACall::GetInputLogger());
    m_output = View(CVISACall::GetOutputLogger());
  }

  std::unique_ptr<quorl_fuzz::CSeparateValues> m_input;
  std::unique_ptr<quorl_fuzz::CSeparateValues> m_output;
};

const std::string kUntouched = "untouched";
constexpr size_t kSentinels = 2;

// count lines and the sentinels behind them.
std::vector<std::string> LinesWithSentinels(int count) {
  std::vector<std::string> lines(static_cast<size_t>(count));
  lines.insert(lines.end(), kSentinels, kUntouched);
  return lines;
}

void CheckSentinels(const std::vector<std::string>& lines, int count) {
  for (size_t i = static_cast<size_t>(count); i < lines.size(); ++i)
    if (lines[i] != kUntouched) std::abort();
}

void Export(const CVISACall& call, IQuorlCall::eCallExportUse use) {
  const int counted = call.GetNumberOfLinesToExport(use);
  if (counted < 1) std::abort();
  for (const int count : {counted, counted - 1, counted / 2, 1, 0}) {
    std::vector<std::string> lines = LinesWithSentinels(count);
    call.FormatForOutput(lines.data(), count, use);
    CheckSentinels(lines, count);
  }
}

// The dump of a buffer, in both widths, into as many lines as the formatter
// counts and into limit lines.
void DumpBuffer(const CVISACall& call, const CVISACall::tBufferInfo& buffer, int limit) {
  const IQuorlLogger* record =
      buffer.selector == CVISACall::kInputRecord ? call.GetInputLogger() : call.GetOutputLogger();
  for (const bool narrow : {true, false}) {
    const int counted = record ? CVisaFormat::GetSingletonVisaFormatter()->CalcNumberOfDataLines(
                                     record, buffer.index, narrow)
                               : 0;
    for (const int maxLines : {-1, limit}) {
      const int given = maxLines == -1 ? counted : maxLines;
      std::vector<std::string> lines = LinesWithSentinels(given);
      std::string header;
      CVISACallTestPeer::DataList(call, lines.data(), header, &buffer, narrow, maxLines);
      CheckSentinels(lines, given);
    }
  }
}

void ShowPages(const CVISACall& call) {
  std::vector<std::string> names;
  std::vector<std::string> values;
  call.SetPageInputParamData(names, values);
  if (names.size() != values.size()) std::abort();
  CVISACall::eButtonState attribute = CVISACall::eButtonHidden;
  CVISACall::eButtonState event = CVISACall::eButtonHidden;
  call.SetPageInputButtonData(attribute, event);
  call.SetPageOutputParamData(names, values);
  if (names.size() != values.size()) std::abort();
  std::string returned;
  std::string description;
  call.SetPageOutputRetvalData(returned, description);
  // Without settings there is no description of any status.
  if (!description.empty()) std::abort();
  call.SetPageBufferBufferData(names);
  const int buffers = static_cast<int>(CVISACallTestPeer::Buffers(call).size());
  if (static_cast<int>(names.size()) != buffers) std::abort();
  for (int buffer = -1; buffer <= buffers; ++buffer) {
    std::string heading;
    std::vector<std::string> lines;
    call.SetPageBufferParamData(buffer, heading, lines);
    if ((buffer < 0 || buffer == buffers) && (!heading.empty() || !lines.empty())) std::abort();
  }
  call.OpenAttributeHelp();
  call.OpenEventHelp();
  CHelpLauncher::ClearRequests();
  CQuorlUtility::ClearShownMessages();
}

void ShowEverything(const CVISACall& call, int limit) {
  for (const int column : {0, 1, 2, 3})
    call.FormatColumnText(static_cast<IQuorlCall::eColumnId>(column));
  if (call.FormatColumnText(IQuorlCall::eColumnNumber) != std::to_string(call.GetNumber()))
    std::abort();
  for (const int use : {1, 2, 3, 7}) Export(call, static_cast<IQuorlCall::eCallExportUse>(use));

  // The noted buffers, and every value of both records taken as one.
  const CVISACallTestPeer::tBuffers noted = CVISACallTestPeer::Buffers(call);
  for (size_t i = 0; i < noted.size(); ++i) {
    const CVISACall::tBufferInfo* buffer = CVISACallTestPeer::Buffer(call, i);
    if (!buffer) std::abort();
    DumpBuffer(call, *buffer, limit);
  }
  for (const int selector : {CVISACall::kInputRecord, CVISACall::kOutputRecord}) {
    const IQuorlLogger* record =
        selector == CVISACall::kInputRecord ? call.GetInputLogger() : call.GetOutputLogger();
    const int count = record ? record->GetArgCount() : 0;
    for (int index = -1; index <= count; ++index) {
      const CVISACall::tBufferInfo buffer{"value", selector, index};
      DumpBuffer(call, buffer, limit);
    }
  }
  ShowPages(call);
}

// Two calls of the same records: the same columns and the same export.
void CheckSame(const CVISACall& one, const CVISACall& other) {
  for (const int column : {0, 1, 2, 3}) {
    const auto id = static_cast<IQuorlCall::eColumnId>(column);
    if (one.FormatColumnText(id) != other.FormatColumnText(id)) std::abort();
  }
  for (const int use : {1, 2, 3}) {
    const auto how = static_cast<IQuorlCall::eCallExportUse>(use);
    const int count = one.GetNumberOfLinesToExport(how);
    if (count != other.GetNumberOfLinesToExport(how)) std::abort();
    std::vector<std::string> lines(static_cast<size_t>(count));
    std::vector<std::string> otherLines(static_cast<size_t>(count));
    one.FormatForOutput(lines.data(), count, how);
    other.FormatForOutput(otherLines.data(), count, how);
    if (lines != otherLines) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The call reads the host's settings: there are none.
  RegClear();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorl_fuzz::CByteReader in(data, size);
  const uint8_t flags = in.Byte();
  const int limit = in.Byte() % 40;
  const unsigned number = in.Number(2);
  IQuorlLoggerImpl input = quorl_fuzz::ReadRecord(in);
  IQuorlLoggerImpl output = quorl_fuzz::ReadRecord(in);
  input.SetOutputRecord(false);
  output.SetOutputRecord(true);
  output.SetMatchingOutput((flags & 1) != 0);
  CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents = (flags & 2) != 0;

  // The same records handed to a call that reads the host's records
  // themselves: it must show the same.
  CProcThreadInfo thread(1);
  CProcThreadInfo plainThread(1);
  CSeparatedCall call;
  CVISACall plain;
  call.InitProcThreadInfo(&thread);
  plain.InitProcThreadInfo(&plainThread);
  call.SetNumber(number);
  plain.SetNumber(number);
  bool accepted = false;
  call.ProcessLoggerInput(&input, accepted);
  if (!accepted) std::abort();
  plain.ProcessLoggerInput(&input, accepted);
  call.FormatCallDescriptionInput();
  plain.FormatCallDescriptionInput();
  ShowEverything(call, limit);
  CheckSame(call, plain);

  if ((flags & 4) == 0) {
    if (flags & 1) {
      call.ProcessLoggerMatchingOutput(&output);
      plain.ProcessLoggerMatchingOutput(&output);
    } else {
      call.ProcessLoggerNonMatchingOutput(&output, accepted);
      if (!accepted) std::abort();
      plain.ProcessLoggerNonMatchingOutput(&output, accepted);
    }
    call.FormatCallDescriptionOutput();
    plain.FormatCallDescriptionOutput();
    ShowEverything(call, limit);
    CheckSame(call, plain);
  }
  if (thread.GetIndent() < 0 || thread.GetIndent() != plainThread.GetIndent()) std::abort();

  // An assigned call shows the same.
  CVISACall assigned;
  assigned = plain;
  CheckSame(assigned, plain);
  // A copy shows the same.
  const std::unique_ptr<CZebCall> clone(plain.Clone());
  const auto* copy = dynamic_cast<const CVISACall*>(clone.get());
  if (!copy) std::abort();
  CheckSame(*copy, plain);
  return 0;
}
