#include "quorl/talk/talk_call_source.h"

#include <cstring>
#include <ostream>
#include <utility>

#include "quorl/calls/call_selection.h"
#include "quorl/calls/call_timing.h"
#include "quorl/io/packed_fields.h"
#include "quorl/talk/message_text.h"

namespace quorl {

namespace {

using nQuorlLog210::tConversationFacts;

// The encoding of a call between the stream and its reader, packed, the
// whole after its own length so that pieces can be put together.
void Encode(std::string& out, const TalkCall& call, const tConversationFacts& facts) {
  out.clear();
  PutPacked(out, uint64_t{0});  // the length, filled in last
  PutPacked(out, static_cast<uint32_t>(call.number));
  PutPacked(out, call.duration);
  PutPacked(out, call.start);
  PutPacked(out, static_cast<uint8_t>(call.nestedMessages));
  PutPackedText(out, call.function);
  PutPacked(out, static_cast<uint8_t>(facts.hasChannel));
  PutPacked(out, facts.channel);
  PutPacked(out, static_cast<uint8_t>(facts.opens));
  PutPacked(out, facts.opened.channel);
  PutPackedText(out, facts.opened.name);
  PutPacked(out, static_cast<uint8_t>(facts.opened.byteStream));
  PutPacked(out, static_cast<uint8_t>(facts.outcome));
  PutPackedText(out, facts.status);
  PutPackedText(out, facts.description);
  PutPacked(out, static_cast<uint64_t>(facts.messages.size()));
  for (const auto& message : facts.messages) {
    PutPacked(out, static_cast<uint8_t>(message.direction));
    PutPacked(out, static_cast<uint8_t>(message.whole));
    PutPacked(out, static_cast<uint8_t>(message.ends));
    PutPackedText(out, message.bytes);
    PutPackedText(out, message.note);
  }
  PutPacked(out, static_cast<uint64_t>(facts.buffers.size()));
  for (const auto& buffer : facts.buffers) {
    PutPackedText(out, buffer.name);
    PutPackedText(out, buffer.bytes);
  }
  const uint64_t length = out.size();
  std::memcpy(out.data(), &length, sizeof length);
}

void Decode(std::string_view data, TalkCall& call) {
  PackedReader in(data);
  in.Get<uint64_t>();
  call.number = in.Get<uint32_t>();
  call.duration = in.Get<double>();
  call.start = in.Get<double>();
  call.nestedMessages = in.Get<uint8_t>() != 0;
  in.GetText(call.function);
  auto& facts = call.facts;
  facts.hasChannel = in.Get<uint8_t>() != 0;
  facts.channel = in.Get<uint64_t>();
  facts.opens = in.Get<uint8_t>() != 0;
  facts.opened.channel = in.Get<uint64_t>();
  in.GetText(facts.opened.name);
  facts.opened.byteStream = in.Get<uint8_t>() != 0;
  facts.outcome = static_cast<tConversationFacts::eOutcome>(in.Get<uint8_t>());
  in.GetText(facts.status);
  in.GetText(facts.description);
  facts.messages.resize(static_cast<size_t>(in.Get<uint64_t>()));
  for (auto& message : facts.messages) {
    message.direction = static_cast<tConversationFacts::eDirection>(in.Get<uint8_t>());
    message.whole = in.Get<uint8_t>() != 0;
    message.ends = in.Get<uint8_t>() != 0;
    in.GetText(message.bytes);
    in.GetText(message.note);
  }
  facts.buffers.resize(static_cast<size_t>(in.Get<uint64_t>()));
  for (auto& buffer : facts.buffers) {
    in.GetText(buffer.name);
    in.GetText(buffer.bytes);
  }
}

// Exchanges two calls' facts member by member, each keeping the other's
// storage: a move through a third would take three of every string and
// vector. A member added to the facts goes here too.
void SwapFacts(tConversationFacts& a, tConversationFacts& b) noexcept {
  using std::swap;
  swap(a.hasChannel, b.hasChannel);
  swap(a.channel, b.channel);
  swap(a.opens, b.opens);
  swap(a.opened.channel, b.opened.channel);
  a.opened.name.swap(b.opened.name);
  swap(a.opened.byteStream, b.opened.byteStream);
  a.messages.swap(b.messages);
  swap(a.outcome, b.outcome);
  a.status.swap(b.status);
  a.description.swap(b.description);
  a.buffers.swap(b.buffers);
}

// The same for a call (as TalkCall declares its members).
void SwapCalls(TalkCall& a, TalkCall& b) noexcept {
  using std::swap;
  swap(a.number, b.number);
  a.function.swap(b.function);
  swap(a.duration, b.duration);
  swap(a.start, b.start);
  swap(a.nestedMessages, b.nestedMessages);
  SwapFacts(a.facts, b.facts);
}

}  // namespace

TalkCallSource::~TalkCallSource() {
  // The calls go before the reading, and both before the plug-in.
  m_stream.reset();
  m_reading.reset();
}

int TalkCallSource::Open(const SessionOptions& options, std::string_view command,
                         std::ostream& diagnostics, const TalkCallSource* sharing,
                         const CallFilter* filter, TalkFacts facts) {
  // A plug-in is loaded once: starting it twice would register it twice.
  const nQuorlLog210::CPluginLibrary* plugin = sharing ? &sharing->m_session.Plugin() : nullptr;
  if (const int status = m_session.Open(options, diagnostics, {}, plugin); status != kExitOk)
    return status;
  nQuorlLog210::IConversationExtension* extension = m_session.Plugin().ConversationExtension();
  if (!extension) {
    diagnostics << "quorl: " << command
                << ": the format plug-in does not offer conversations (it has no entry \""
                << nQuorlLog210::kConversationEntryName << "\")\n";
    return kExitFatal;
  }
  // The plain path reads and encodes everything, as a check on both.
  m_handsOver = !PlainCalls();
  if (PlainCalls()) facts = TalkFacts::kAll;
  m_parts = facts == TalkFacts::kAll ? nQuorlLog210::kFactsAll
                                     : nQuorlLog210::kFactsMessages | nQuorlLog210::kFactsStatus |
                                           nQuorlLog210::kFactsOpening;
  m_reading = extension->NewReading();
  m_filter = filter;
  CallStream::tRender render = [this](nQuorlLog210::CZebCall& call,
                                      const CallStream::tOutcome& outcome,
                                      const CallStream::tEmit& emit) {
    if (!Render(call, outcome)) return;
    // A call that goes straight out, with none waiting to be taken, is
    // handed over as it is: encoding it would only copy it twice.
    if (m_handsOver && outcome.straight && !m_hasReady && m_taken == m_pending.size()) {
      SwapFacts(m_rendered.facts, m_scratch);
      SwapCalls(m_ready, m_rendered);
      m_hasReady = true;
      return;
    }
    Encode(m_encoded, m_rendered, m_scratch);
    emit(m_encoded);
  };
  // The conversation reads the records alone; text~ reads the description
  // the list shows. Every call is made, even one the filter rejects: the
  // channel it opens is named all the same.
  const CallWork work{
      filter && filter->UsesDescription() ? Descriptions::kShown : Descriptions::kNone, nullptr};
  m_stream = std::make_unique<CallStream>(
      m_session.Plugin(), std::move(render), [this](std::string_view text) { m_pending += text; },
      PlainOr(work));
  return kExitOk;
}

bool TalkCallSource::NestedMessages(unsigned thread, int indent, const tConversationFacts& facts) {
  // Calls complete inner first, so the levels deeper than this call are of
  // calls nested in it, and they sit at the end of the thread's stack.
  std::vector<tNestedLevel>& levels = m_nested[thread];
  bool nested = false;
  while (!levels.empty() && levels.back().indent > indent) {
    nested = nested || (facts.hasChannel && levels.back().channels.count(facts.channel) != 0);
    levels.pop_back();
  }
  // No call is outside the outermost level: what it exchanged is never asked.
  if (indent > 0 && facts.hasChannel && !facts.messages.empty()) {
    if (levels.empty() || levels.back().indent != indent)
      levels.push_back(tNestedLevel{indent, {}});
    levels.back().channels.insert(facts.channel);
  }
  return nested;
}

bool TalkCallSource::Render(nQuorlLog210::CZebCall& call, const CallStream::tOutcome& outcome) {
  m_reading->DescribeParts(call, m_scratch, m_parts);
  const auto* input = call.GetInputLogger();
  const unsigned thread = input ? input->GetThreadId() : 0;
  const CallTiming timing = TimingOf(call, outcome);
  TalkCall& talk = m_rendered;
  talk.number = call.GetNumber();
  const char* name = call.GetCallName();
  talk.function = name ? name : "";
  talk.duration = call.GetDuration();
  talk.start = timing.start.value_or(-1);
  talk.nestedMessages = NestedMessages(thread, call.GetIndent(), m_scratch);
  if (m_filter) {
    MessageTexts(m_scratch, m_messageTexts);
    CallFacts facts = FactsOf(call, outcome, timing, m_filter->UsesStatusColumn(), m_status);
    facts.messages = &m_messageTexts;
    facts.statusName = m_scratch.status;
    if (!m_filter->Matches(facts)) {
      // A channel's opening still names it, whether the call is shown or not.
      if (!m_scratch.opens) return false;
      m_scratch.hasChannel = false;
      m_scratch.messages.clear();
      m_scratch.outcome = tConversationFacts::eOutcome::kSucceeded;
    }
  }
  return true;
}

bool TalkCallSource::TakePending(TalkCall& call) {
  // The call handed over as it is came before any encoded after it.
  if (m_hasReady) {
    SwapCalls(call, m_ready);
    m_hasReady = false;
    return true;
  }
  const size_t available = m_pending.size() - m_taken;
  if (available < sizeof(uint64_t)) return false;
  uint64_t length = 0;
  std::memcpy(&length, m_pending.data() + m_taken, sizeof length);
  if (available < length) return false;
  Decode(std::string_view(m_pending).substr(m_taken, static_cast<size_t>(length)), call);
  m_taken += static_cast<size_t>(length);
  // What was taken goes once it is most of the text.
  if (m_taken == m_pending.size()) {
    m_pending.clear();
    m_taken = 0;
  } else if (m_taken > (size_t{1} << 20) && m_taken * 2 > m_pending.size()) {
    m_pending.erase(0, m_taken);
    m_taken = 0;
  }
  return true;
}

bool TalkCallSource::Next(TalkCall& call) {
  if (!m_stream) return false;
  while (!TakePending(call)) {
    if (m_ended || m_failed) return false;
    if (!m_session.Next(m_record)) {
      m_stream->Finish();
      m_ended = true;
      continue;
    }
    if (!m_stream->Add(m_record)) {
      m_failed = true;
      return false;
    }
  }
  return true;
}

int TalkCallSource::Status(std::ostream& diagnostics) const {
  if (m_failed) {
    diagnostics << "quorl: the plug-in created no call object\n";
    return kExitFatal;
  }
  return m_session.ReadStatus(diagnostics);
}

}  // namespace quorl
