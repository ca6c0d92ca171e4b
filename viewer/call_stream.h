// The host's pipeline from capture records to call objects.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/plugin_library.h"
#include "host/proc_thread_info.h"
#include "host/zeb_call.h"
#include "viewer/capture_reader.h"

namespace quorl {

// Drives one call object per captured call, as the host does while it
// traces: the input record creates the call and gives it its input line, the
// output record (when it comes) gives it its output line. Each call is
// rendered once it is complete (returned, or the capture ended first) and the
// renderings are handed on in input order, so only the calls still waiting
// for their output, and the renderings queued behind them, are kept.
class CallStream {
 public:
  // Receives renderings in input order, in as many pieces as they come.
  using tEmit = std::function<void(std::string_view text)>;
  // How a complete call ended, besides what its call object holds.
  struct tOutcome {
    bool returned = false;  // its output record came
    // What it raised instead of returning, from its output record; empty for
    // none. Valid while the call is rendered.
    std::string_view exception;
  };
  // Renders a complete call by handing its text to the emit step given,
  // piece by piece: a call that no earlier call waits before goes straight
  // out, others are kept until their turn.
  using tRender =
      std::function<void(nQuorlLog210::CZebCall& call, const tOutcome& outcome, const tEmit& emit)>;

  CallStream(const nQuorlLog210::CPluginLibrary& plugin, tRender render, tEmit emit);
  ~CallStream();

  // False when the plug-in gave no call object for an input record.
  bool Add(CaptureRecord& record);
  // Renders every call still waiting, as not returned, and hands everything on.
  void Finish();

 private:
  struct tEntry {
    std::unique_ptr<nQuorlLog210::CZebCall> call;  // null once rendered
    std::string text;
    uint64_t id = 0;  // the capture's call id
  };

  void AddOutput(CaptureRecord& record);
  void Complete(tEntry& entry, const tOutcome& outcome);
  void EmitReady();
  nQuorlLog210::CProcThreadInfo* ThreadInfo(unsigned thread);

  const nQuorlLog210::CPluginLibrary& m_plugin;
  tRender m_render;
  tEmit m_emit;
  unsigned m_nextNumber = 1;
  std::deque<tEntry> m_queue;
  // The open calls by capture id; deque elements stay put while others are
  // pushed at the back and popped at the front. The latest call, while it
  // is open, is kept apart: most outputs follow their input at once, and so
  // spare the map an insertion and a removal.
  tEntry* m_latestOpen = nullptr;
  std::unordered_map<uint64_t, tEntry*> m_open;
  std::map<unsigned, std::unique_ptr<nQuorlLog210::CProcThreadInfo>> m_threads;
  // The thread of the latest input record: runs of calls come from one.
  unsigned m_latestThread = 0;
  nQuorlLog210::CProcThreadInfo* m_latestThreadInfo = nullptr;
};

}  // namespace quorl
