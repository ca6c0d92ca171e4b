// Turning capture records into call objects, in the host's order.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "capture/capture_reader.h"
#include "host/plugin_library.h"
#include "host/proc_thread_info.h"
#include "host/zeb_call.h"

namespace quorl {

class CallFilter;

// Which descriptions a command asks the plug-in for. The plug-in's calls come
// in its contract's order whichever it is; a command only leaves out those
// whose text nothing shows.
enum class Descriptions {
  // Both, input then output: what export and props need, whose buffers and
  // attribute names the plug-in notes while it describes.
  kBoth,
  // The one the call will show: the input description only when the call's
  // output record is not the next record, since the output's replaces it.
  kShown,
  // None: the command shows no description.
  kNone,
};

// What a command asks of each call beyond its records.
struct CallWork {
  Descriptions descriptions = Descriptions::kBoth;
  // The command's --filter: a call whose input record alone decides that
  // the filter rejects it gets no description and is not rendered. The
  // render step must still apply the filter to the others.
  const CallFilter* filter = nullptr;
};

// Every call made in full, whatever the command shows, when the environment
// sets QUORL_PLAIN_CALLS=1: for checking that the work left out changes no
// output.
CallWork PlainOr(CallWork work);
// Whether the environment asks for that plain way.
bool PlainCalls();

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
  // Without describe, FormatCallDescriptionInput is left to the caller
  // (DescribeInput), or out.
  std::unique_ptr<nQuorlLog210::CZebCall> Input(CaptureRecord& record, bool describe = true);
  // Gives call its output record and its output line; without describe,
  // FormatCallDescriptionOutput is left out.
  static void Output(nQuorlLog210::CZebCall& call, CaptureRecord& record, bool describe = true);
  static void DescribeInput(nQuorlLog210::CZebCall& call) { call.FormatCallDescriptionInput(); }
  // The call of an input record as Input makes it, with the number and the
  // thread's information given: a call made again from its records.
  static std::unique_ptr<nQuorlLog210::CZebCall> Input(const nQuorlLog210::CPluginLibrary& plugin,
                                                       CaptureRecord& record, unsigned number,
                                                       nQuorlLog210::CProcThreadInfo& thread,
                                                       bool describe = true);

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
