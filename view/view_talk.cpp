/*
 * Turns calls into the finished lines of a conversation and writes a range of them as JSON. Each
 * call is described as facts and passed to the conversation, which hands lines back through a
 * callback that stores them and works out reply times. That callback reads the number, channel and
 * end time of the current call from members, so these must be set before the conversation runs.
 */
#include "view/view_talk.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quorl {

namespace {

std::string ChannelName(unsigned number) {
  return "S" + std::to_string(number);
}

}  // namespace

// The callback holds this, so the object must stay at one address.
ViewTalk::ViewTalk(std::unique_ptr<nQuorlLog210::IConversationReading> reading)
    : m_reading(std::move(reading)), m_conversation([this](const TalkLine& line) { Take(line); }) {}

void ViewTalk::Add(const nQuorlLog210::CZebCall* call, double end, bool nestedMessages) {
  using eDirection = nQuorlLog210::tConversationFacts::eDirection;
  // Counted even when there is no call object, so later numbers still match the capture.
  const unsigned number = m_next++;
  if (!call) return;
  m_facts.Clear();
  m_reading->Describe(*call, m_facts);
  if (m_facts.opens) m_resources[m_facts.opened.channel] = m_facts.opened.name;
  TalkCall talk;
  talk.number = number;
  const char* name = call->GetCallName();
  talk.function = name ? name : "";
  talk.duration = call->GetDuration();
  talk.nestedMessages = nestedMessages;
  talk.facts = std::move(m_facts);
  m_call = number;
  m_channel = talk.facts.channel;
  m_end = end;
  // The channel's receive time is updated only afterwards: a line that ended with an earlier call
  // still finds that call's end.
  m_conversation.Add(talk);
  if (talk.facts.hasChannel &&
      std::any_of(talk.facts.messages.begin(), talk.facts.messages.end(),
                  [](const auto& message) { return message.direction == eDirection::kReceived; }))
    m_received[talk.facts.channel] = end;
  m_call = 0;
  // Moved back so that the next call can reuse its storage.
  m_facts = std::move(talk.facts);
}

void ViewTalk::Finish() {
  if (m_finished) return;
  m_finished = true;
  m_conversation.Finish();
}

void ViewTalk::Take(const TalkLine& line) {
  // Lines of the call being added are on its channel; the rest (at the end)
  // on channels that had lines before.
  uint64_t id = m_channel;
  bool known = m_call != 0;
  if (known) {
    m_channels.emplace(line.channel, id);
  } else if (const auto found = m_channels.find(line.channel); found != m_channels.end()) {
    id = found->second;
    known = true;
  }
  tLine& taken = m_lines.emplace_back();
  taken.first = line.firstCall;
  taken.last = line.lastCall;
  taken.channel = line.channel;
  taken.kind = line.kind;
  AppendTalkBody(taken.text, line);
  if (!known) return;
  if (line.kind == TalkLine::eKind::kSent) {
    if (line.whole && IsQuery(line.bytes))
      m_querySent[id] = m_end;
    else
      m_querySent.erase(id);
  } else if (line.kind == TalkLine::eKind::kReceived) {
    // A line that this call closes may have ended earlier, hence the stored time; -1 leaves the
    // latency unknown.
    const double end = line.lastCall == m_call ? m_end : m_received.count(id) ? m_received[id] : -1;
    if (const auto sent = m_querySent.find(id); sent != m_querySent.end()) {
      if (sent->second >= 0 && end >= 0) taken.latency = end - sent->second;
      // Only the first received line after a query gets a latency: sent at 2.0, received by 2.25,
      // gives 0.25.
      m_querySent.erase(sent);
    }
  }
}

void ViewTalk::WriteJson(JsonWriter& json, size_t from, size_t count) const {
  json.BeginObject().Key("lines").BeginArray();
  for (size_t at = std::max<size_t>(from, 1); at < from + count && at <= m_lines.size(); ++at) {
    const tLine& line = m_lines[at - 1];
    json.BeginObject()
        .Key("first")
        .Number(line.first)
        .Key("last")
        .Number(line.last)
        .Key("channel")
        .String(ChannelName(line.channel))
        .Key("direction")
        .String(DirectionName(line.kind))
        .Key("text")
        .String(line.text);
    if (line.latency >= 0)
      json.Key("latency_us").Number(static_cast<int64_t>(std::llround(line.latency * 1e6)));
    json.EndObject();
  }
  json.EndArray().Key("total").Number(static_cast<int64_t>(m_lines.size()));
  json.Key("channels").BeginArray();
  // Sorted by channel number, as the hash map has no order.
  std::map<unsigned, uint64_t> ordered(m_channels.begin(), m_channels.end());
  for (const auto& [number, id] : ordered) {
    json.BeginObject().Key("channel").String(ChannelName(number));
    const auto resource = m_resources.find(id);
    json.Key("resource").String(resource != m_resources.end() ? resource->second : "");
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace quorl
