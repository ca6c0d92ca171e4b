// Turning capture records into call objects, in the host's order.
#pragma once

#include <map>
#include <memory>

#include "capture/capture_reader.h"
#include "host/plugin_library.h"
#include "host/proc_thread_info.h"
#include "host/zeb_call.h"

namespace quorl {

// Makes the plug-in's calls for each record as a tracing host does, on the
// thread that calls it: for an input record a new call object, numbered in
// input order from 1, given its thread, ProcessLoggerInput and then
// FormatCallDescriptionInput; for its output record
// ProcessLogger(Non)MatchingOutput and then FormatCallDescriptionOutput.
// Pairing records with their calls is the caller's: list and export keep
// calls in their output queue, props by number.
class CallDriver {
 public:
  explicit CallDriver(const nQuorlLog210::CPluginLibrary& plugin) : m_plugin(plugin) {}
  CallDriver(const CallDriver&) = delete;
  CallDriver& operator=(const CallDriver&) = delete;

  // The call of an input record, with its input line; null when the plug-in
  // gave no call object. Calls point to their thread's information, which
  // the driver keeps: they go before it does.
  std::unique_ptr<nQuorlLog210::CZebCall> Input(CaptureRecord& record);
  // Gives call its output record and its output line.
  static void Output(nQuorlLog210::CZebCall& call, CaptureRecord& record);
  // The call of an input record as Input makes it, with the number and the
  // thread's information given: a call made again from its records.
  static std::unique_ptr<nQuorlLog210::CZebCall> Input(const nQuorlLog210::CPluginLibrary& plugin,
                                                       CaptureRecord& record, unsigned number,
                                                       nQuorlLog210::CProcThreadInfo& thread);

  // Where a call stands in its thread's nesting: the thread's indentation
  // before its input record and before its output record, as the driver
  // kept it while it made the calls in order.
  struct tNesting {
    int input = 0;
    int output = 0;
  };
  // The indentation a thread's next record meets.
  int Indent(unsigned thread) { return ThreadInfo(thread)->GetIndent(); }
  // A call made again from its records alone, as it was made in order: its
  // thread (thread, which the call points to) stands where nesting says
  // before each record. output may be null: a call that has not returned.
  static std::unique_ptr<nQuorlLog210::CZebCall> Remake(const nQuorlLog210::CPluginLibrary& plugin,
                                                        CaptureRecord& input, CaptureRecord* output,
                                                        unsigned number, const tNesting& nesting,
                                                        nQuorlLog210::CProcThreadInfo& thread);

  // The calls made so far.
  unsigned CallCount() const { return m_nextNumber - 1; }

 private:
  nQuorlLog210::CProcThreadInfo* ThreadInfo(unsigned thread);

  const nQuorlLog210::CPluginLibrary& m_plugin;
  unsigned m_nextNumber = 1;
  std::map<unsigned, std::unique_ptr<nQuorlLog210::CProcThreadInfo>> m_threads;
  // The thread of the latest input record: runs of calls come from one.
  unsigned m_latestThread = 0;
  nQuorlLog210::CProcThreadInfo* m_latestThreadInfo = nullptr;
};

}  // namespace quorl
