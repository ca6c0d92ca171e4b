// The host's pipeline from capture records to call objects.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "capture/capture_reader.h"
#include "host/conversation_extension.h"
#include "host/plugin_library.h"
#include "host/zeb_call.h"
#include "quorl/calls/call_driver.h"
#include "quorl/io/queued_text.h"

namespace quorl {

// Drives one call object per captured call, as the host does while it
// traces: the input record creates the call and gives it its input line, the
// output record (when it comes) gives it its output line. Each call is
// rendered once it is complete (returned, or the capture ended first) and the
// renderings are handed on in input order, so only the calls still waiting
// for their output, and the renderings queued behind them, are kept. The
// renderings queued behind one call merge into one text, which goes to a
// temporary file past a bound: a call that never returns does not make
// memory grow with the calls after it.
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
    // The capture's first time stamp, in line order, and its latest (the
    // largest read so far; at the end of the capture, its last time). Empty
    // while the capture has none.
    std::optional<double> firstTime;
    std::optional<double> lastTime;
    // The stream the call came out of, when there is one.
    CallStream* stream = nullptr;
    // The rendering goes straight on to the emit step given at the
    // stream's making: no call before it is still waiting.
    bool straight = false;
  };
  // The outcome of a call whose output record, if it came, is output.
  static tOutcome OutcomeOf(const CaptureRecord* output, std::optional<double> firstTime,
                            std::optional<double> lastTime) {
    return tOutcome{output != nullptr, output ? std::string_view(output->exception) : "", firstTime,
                    lastTime};
  }
  // Renders a complete call by handing its text to the emit step given,
  // piece by piece: a call that no earlier call waits before goes straight
  // out, others are kept until their turn.
  using tRender =
      std::function<void(nQuorlLog210::CZebCall& call, const tOutcome& outcome, const tEmit& emit)>;

  // work: the descriptions the render step shows, and the filter it applies.
  CallStream(const nQuorlLog210::CPluginLibrary& plugin, tRender render, tEmit emit,
             CallWork work = {});
  ~CallStream();

  // False when the plug-in gave no call object for an input record.
  bool Add(CaptureRecord& record);
  // Renders every call still waiting, as not returned, and hands everything on.
  void Finish();

  // The plug-in's conversation reading of this capture, made when first
  // asked for, which goes with the stream; null when the plug-in has no
  // conversation extension.
  nQuorlLog210::IConversationReading* ConversationReading();

 private:
  // A call still waiting for its output, or the renderings of the calls
  // after the call before it, up to the next that waits; no two of those
  // follow each other.
  struct tEntry {
    std::unique_ptr<nQuorlLog210::CZebCall> call;  // null once rendered
    QueuedText text;
    uint64_t id = 0;        // the capture's call id
    bool rejected = false;  // by the filter, from its input record: never rendered
  };
  using tQueue = std::list<tEntry>;

  void AddOutput(CaptureRecord& record);
  bool RejectedByInput(const CaptureRecord& record, std::optional<double> time);
  // The input description put off for the latest call is made, before the
  // plug-in sees another record.
  void DescribePutOff();
  void Complete(tQueue::iterator entry, tOutcome outcome);
  void EmitReady();
  // An entry that went out, with neither call nor text, kept for a later
  // call: most calls would otherwise make and free a node each.
  void Recycle(tQueue::iterator entry);
  // Calls point to the driver's thread information: it goes after them.
  CallDriver m_driver;
  const nQuorlLog210::CPluginLibrary& m_plugin;
  std::unique_ptr<nQuorlLog210::IConversationReading> m_conversation;
  bool m_conversationAsked = false;
  tRender m_render;
  tEmit m_emit;
  CallWork m_work;
  // The latest call's input description is put off until the next record
  // shows whether its output follows (Descriptions::kShown).
  bool m_inputPutOff = false;
  std::optional<double> m_firstTime;
  std::optional<double> m_lastTime;
  // Renderings queued in memory, at most this many bytes in all.
  static constexpr size_t kQueuedInMemory = size_t{16} << 20;
  QueueStore m_store{kQueuedInMemory};
  tQueue m_queue;
  tQueue m_spare;
  static constexpr size_t kMostSpare = 64;
  // The open calls by capture id; list elements stay put while others come
  // and go. The latest call, while it is open, is kept apart: most outputs
  // follow their input at once, and so spare the map an insertion and a
  // removal.
  tQueue::iterator m_latestOpen{};
  bool m_hasLatestOpen = false;
  std::unordered_map<uint64_t, tQueue::iterator> m_open;
};

}  // namespace quorl
