#include "quorl/calls/call_stream.h"

#include <utility>

#include "quorl/filter/call_filter.h"

namespace quorl {

using nQuorlLog210::CZebCall;

CallStream::CallStream(const nQuorlLog210::CPluginLibrary& plugin, tRender render, tEmit emit,
                       CallWork work)
    : m_driver(plugin),
      m_plugin(plugin),
      m_render(std::move(render)),
      m_emit(std::move(emit)),
      m_work(work) {}

// Call objects belong to the plug-in's code: they go before it is unloaded,
// which the owner of the stream does after destroying it.
CallStream::~CallStream() = default;

bool CallStream::Add(CaptureRecord& record) {
  std::optional<double> time;
  if (double stamp = 0; record.record.GetTimeStamp(stamp)) {
    time = stamp;
    if (!m_firstTime) m_firstTime = stamp;
    if (!m_lastTime || stamp > *m_lastTime) m_lastTime = stamp;
  }
  if (m_inputPutOff && !(record.output && m_hasLatestOpen && m_latestOpen->id == record.call))
    DescribePutOff();
  if (!record.output) {
    const bool rejected = RejectedByInput(record, time);
    const bool describe = !rejected && m_work.descriptions != Descriptions::kNone;
    const bool putOff = describe && m_work.descriptions == Descriptions::kShown;
    std::unique_ptr<CZebCall> call = m_driver.Input(record, describe && !putOff);
    if (!call) return false;
    // A new call takes over its id from any older call still open.
    if (m_hasLatestOpen) m_open[m_latestOpen->id] = m_latestOpen;
    if (!m_open.empty()) m_open.erase(record.call);
    if (m_spare.empty()) {
      m_queue.push_back(tEntry{std::move(call), {}, record.call, rejected});
    } else {
      m_queue.splice(m_queue.end(), m_spare, m_spare.begin());
      tEntry& entry = m_queue.back();
      entry.call = std::move(call);
      entry.id = record.call;
      entry.rejected = rejected;
    }
    m_latestOpen = std::prev(m_queue.end());
    m_hasLatestOpen = true;
    m_inputPutOff = putOff;
    return true;
  }
  AddOutput(record);
  return true;
}

bool CallStream::RejectedByInput(const CaptureRecord& record, std::optional<double> time) {
  if (!m_work.filter) return false;
  CallFacts input;
  input.number = m_driver.CallCount() + 1;
  input.thread = record.thread;
  input.function = record.record.GetFunctionName();
  if (time) input.start = *time - *m_firstTime;
  return !m_work.filter->MayMatchInput(input);
}

void CallStream::DescribePutOff() {
  m_inputPutOff = false;
  CallDriver::DescribeInput(*m_latestOpen->call);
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
  // The output description replaces the input's: one put off is not made.
  m_inputPutOff = false;
  CallDriver::Output(*found->call, record,
                     !found->rejected && m_work.descriptions != Descriptions::kNone);
  Complete(found, OutcomeOf(&record, {}, {}));
  EmitReady();
}

void CallStream::Complete(tQueue::iterator entry, tOutcome outcome) {
  outcome.firstTime = m_firstTime;
  outcome.lastTime = m_lastTime;
  outcome.stream = this;
  if (entry == m_queue.begin()) {
    outcome.straight = true;
    if (!entry->rejected) m_render(*entry->call, outcome, m_emit);
    entry->call.reset();
    return;
  }
  // Into the text queued before it, when that is a text: the calls after a
  // call that waits make one text, not one entry each.
  const auto before = std::prev(entry);
  const auto into = before->call ? entry : before;
  QueuedText& text = into->text;
  if (!entry->rejected)
    m_render(*entry->call, outcome,
             [this, &text](std::string_view piece) { text.Append(piece, m_store); });
  entry->call.reset();
  if (into != entry) Recycle(entry);
  // And the text after it joins.
  const auto after = std::next(into);
  if (after != m_queue.end() && !after->call) {
    into->text.Splice(after->text);
    Recycle(after);
  }
}

void CallStream::Recycle(tQueue::iterator entry) {
  if (m_spare.size() >= kMostSpare) {
    m_queue.erase(entry);
    return;
  }
  m_spare.splice(m_spare.end(), m_queue, entry);
}

void CallStream::EmitReady() {
  while (!m_queue.empty() && !m_queue.front().call) {
    m_queue.front().text.EmitTo(m_emit, m_store);
    Recycle(m_queue.begin());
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
  if (m_inputPutOff) DescribePutOff();
  // In order, so that each call goes out as soon as it is the first.
  while (!m_queue.empty()) {
    if (m_queue.front().call) Complete(m_queue.begin(), OutcomeOf(nullptr, {}, {}));
    EmitReady();
  }
  m_hasLatestOpen = false;
  m_open.clear();
}

}  // namespace quorl
