#include "quorl/calls/call_stream.h"

#include <utility>

namespace quorl {

using nQuorlLog210::CZebCall;

CallStream::CallStream(const nQuorlLog210::CPluginLibrary& plugin, tRender render, tEmit emit)
    : m_driver(plugin), m_plugin(plugin), m_render(std::move(render)), m_emit(std::move(emit)) {}

// Call objects belong to the plug-in's code: they go before it is unloaded,
// which the owner of the stream does after destroying it.
CallStream::~CallStream() = default;

bool CallStream::Add(CaptureRecord& record) {
  if (double time = 0; record.record.GetTimeStamp(time)) {
    if (!m_firstTime) m_firstTime = time;
    if (!m_lastTime || time > *m_lastTime) m_lastTime = time;
  }
  if (!record.output) {
    std::unique_ptr<CZebCall> call = m_driver.Input(record);
    if (!call) return false;
    // A new call takes over its id from any older call still open.
    if (m_hasLatestOpen) m_open[m_latestOpen->id] = m_latestOpen;
    if (!m_open.empty()) m_open.erase(record.call);
    m_queue.push_back(tEntry{std::move(call), {}, record.call});
    m_latestOpen = std::prev(m_queue.end());
    m_hasLatestOpen = true;
    return true;
  }
  AddOutput(record);
  return true;
}

void CallStream::AddOutput(CaptureRecord& record) {
  // The reader pairs records; an output without its call cannot reach here.
  tQueue::iterator found;
  if (m_hasLatestOpen && m_latestOpen->id == record.call) {
    found = m_latestOpen;
    m_hasLatestOpen = false;
  } else {
    auto open = m_open.find(record.call);
    if (open == m_open.end()) return;
    found = open->second;
    m_open.erase(open);
  }
  CallDriver::Output(*found->call, record);
  Complete(found, OutcomeOf(&record, {}, {}));
  EmitReady();
}

void CallStream::Complete(tQueue::iterator entry, tOutcome outcome) {
  outcome.firstTime = m_firstTime;
  outcome.lastTime = m_lastTime;
  outcome.stream = this;
  if (entry == m_queue.begin()) {
    m_render(*entry->call, outcome, m_emit);
    entry->call.reset();
    return;
  }
  // Into the text queued before it, when that is a text: the calls after a
  // call that waits make one text, not one entry each.
  const auto before = std::prev(entry);
  const auto into = before->call ? entry : before;
  QueuedText& text = into->text;
  m_render(*entry->call, outcome,
           [this, &text](std::string_view piece) { text.Append(piece, m_store); });
  entry->call.reset();
  if (into != entry) m_queue.erase(entry);
  // And the text after it joins.
  const auto after = std::next(into);
  if (after != m_queue.end() && !after->call) {
    into->text.Splice(after->text);
    m_queue.erase(after);
  }
}

void CallStream::EmitReady() {
  while (!m_queue.empty() && !m_queue.front().call) {
    m_queue.front().text.EmitTo(m_emit, m_store);
    m_queue.pop_front();
  }
}

nQuorlLog210::IConversationReading* CallStream::ConversationReading() {
  if (!m_conversationAsked) {
    m_conversationAsked = true;
    if (nQuorlLog210::IConversationExtension* extension = m_plugin.ConversationExtension())
      m_conversation = extension->NewReading();
  }
  return m_conversation.get();
}

void CallStream::Finish() {
  // In order, so that each call goes out as soon as it is the first.
  while (!m_queue.empty()) {
    if (m_queue.front().call) Complete(m_queue.begin(), OutcomeOf(nullptr, {}, {}));
    EmitReady();
  }
  m_hasLatestOpen = false;
  m_open.clear();
}

}  // namespace quorl
