/*
 * Makes the plug-in's calls for input and output records and keeps one information object for each
 * thread. The member Input finds the record's thread information and passes it, with the next
 * number, to the static Input, which creates the call object and feeds it the record. Remake goes
 * through the same static Input and Output, but with a number, thread and indentation that its
 * caller supplies.
 */
#include "quorl/calls/call_driver.h"

#include <cstdlib>
#include <string_view>

namespace quorl {

using nQuorlLog210::CProcThreadInfo;
using nQuorlLog210::CZebCall;

bool PlainCalls() {
  const char* plain = std::getenv("QUORL_PLAIN_CALLS");
  // Only the exact text "1" counts: unset, empty or "true" all leave it off.
  return plain && std::string_view(plain) == "1";
}

CallWork PlainOr(CallWork work) {
  // A default CallWork asks for both descriptions and carries no filter, so nothing is left out.
  return PlainCalls() ? CallWork{} : work;
}

CProcThreadInfo* CallDriver::ThreadInfo(unsigned thread) {
  // The pointer is tested too, because m_latestThread starts at 0, which a record's thread could
  // equal.
  if (m_latestThreadInfo && thread == m_latestThread) return m_latestThreadInfo;
  auto& info = m_threads[thread];
  if (!info) info = std::make_unique<CProcThreadInfo>(thread);
  m_latestThread = thread;
  m_latestThreadInfo = info.get();
  return info.get();
}

std::unique_ptr<CZebCall> CallDriver::Input(CaptureRecord& record, bool describe) {
  std::unique_ptr<CZebCall> call =
      Input(m_plugin, record, m_nextNumber, *ThreadInfo(record.thread), describe);
  // A number is used up only when a call object was made, so CallCount stays m_nextNumber - 1.
  if (call) ++m_nextNumber;
  return call;
}

std::unique_ptr<CZebCall> CallDriver::Input(const nQuorlLog210::CPluginLibrary& plugin,
                                            CaptureRecord& record, unsigned number,
                                            CProcThreadInfo& thread, bool describe) {
  std::unique_ptr<CZebCall> call(plugin.NewCall());
  if (!call) return nullptr;
  call->SetNumber(number);
  call->InitProcThreadInfo(&thread);
  bool accepted = false;
  call->ProcessLoggerInput(&record.record, accepted);
  if (describe) call->FormatCallDescriptionInput();
  return call;
}

std::unique_ptr<CZebCall> CallDriver::Remake(const nQuorlLog210::CPluginLibrary& plugin,
                                             CaptureRecord& input, CaptureRecord* output,
                                             unsigned number, const tNesting& nesting,
                                             CProcThreadInfo& thread) {
  // Assigned in place: state left from an earlier use goes, while the address that the call will
  // point to stays the same.
  thread = CProcThreadInfo(input.thread);
  thread.IncrementIndent(nesting.input);
  std::unique_ptr<CZebCall> call = Input(plugin, input, number, thread);
  if (!call || !output) return call;
  // The input record may have moved the indentation, so it is taken down to zero first: 4 after
  // the input with nesting.output 3 goes 4, 0, 3.
  thread.DecrementIndent(thread.GetIndent());
  thread.IncrementIndent(nesting.output);
  Output(*call, *output);
  return call;
}

void CallDriver::Output(CZebCall& call, CaptureRecord& record, bool describe) {
  if (record.matching) {
    call.ProcessLoggerMatchingOutput(&record.record);
  } else {
    bool accepted = false;
    call.ProcessLoggerNonMatchingOutput(&record.record, accepted);
  }
  if (describe) call.FormatCallDescriptionOutput();
}

}  // namespace quorl
