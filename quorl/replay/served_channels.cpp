#include "quorl/replay/served_channels.h"

#include <algorithm>
#include <array>
#include <limits>

#include "quorl/replay/message_splitter.h"

namespace quorl {

namespace {

using nQuorlLog210::tConversationFacts;

// The last byte that most whole writes end with; a line feed among the
// most common wins, else the lowest.
template <typename tPieces>
char Terminator(const tPieces& pieces) {
  std::array<size_t, 256> ends{};
  for (const auto& piece : pieces)
    if (piece.sent && piece.whole && !piece.bytes.empty())
      ++ends[static_cast<unsigned char>(piece.bytes.back())];
  const size_t most = *std::max_element(ends.begin(), ends.end());
  if (ends['\n'] == most) return '\n';
  return static_cast<char>(std::find(ends.begin(), ends.end(), most) - ends.begin());
}

void AddReplies(RecordedExchange& exchange, std::string_view bytes, bool whole,
                std::string_view note) {
  exchange.replies += bytes;
  if (whole) return;
  if (exchange.repliesWhole) exchange.note = note;
  exchange.repliesWhole = false;
}

}  // namespace

void ServedChannelsBuilder::Add(const TalkCall& call) {
  const tConversationFacts& facts = call.facts;
  if (facts.opens && facts.opened.byteStream) {
    tChannel& opened = m_channels[facts.opened.channel];
    if (!opened.byteStream) {
      opened.byteStream = true;
      opened.name = facts.opened.name;
      opened.opening = m_nextOpening++;
    }
  }
  if (!facts.hasChannel) return;
  // A channel has its number from its first line in talk: a message, or a
  // failure without one.
  if (facts.messages.empty() && facts.outcome != tConversationFacts::eOutcome::kFailed) return;
  tChannel& channel = m_channels[facts.channel];
  if (channel.number == 0) channel.number = m_nextNumber++;
  if (!channel.byteStream) return;
  for (const auto& message : facts.messages) {
    // A read that failed with nothing captured received nothing.
    if (facts.outcome == tConversationFacts::eOutcome::kFailed && message.bytes.empty() &&
        message.direction == tConversationFacts::eDirection::kReceived)
      continue;
    tPiece piece;
    piece.sent = message.direction == tConversationFacts::eDirection::kSent;
    piece.whole = message.whole;
    piece.call = call.number;
    piece.bytes = message.bytes;
    piece.note = message.note;
    channel.pieces.push_back(std::move(piece));
  }
}

ServedChannel ServedChannelsBuilder::Served(tChannel& channel) {
  ServedChannel served;
  served.number = channel.number;
  served.name = channel.name;
  served.terminator = Terminator(channel.pieces);
  MessageSplitter splitter(served.terminator, std::numeric_limits<size_t>::max());
  // The replies read while a message had not ended yet are its replies.
  RecordedExchange unfinished;
  // After a message whose bytes the capture lacks, what is read answers
  // it, and no message that can be matched.
  bool lost = false;
  unsigned lastCall = 0;
  for (tPiece& piece : channel.pieces) {
    lastCall = piece.call;
    if (!piece.sent) {
      RecordedExchange* target = nullptr;
      if (!splitter.Unfinished().empty()) {
        target = &unfinished;
      } else if (!lost) {
        target = served.exchanges.empty() ? &served.greeting : &served.exchanges.back();
      }
      if (target) AddReplies(*target, piece.bytes, piece.whole, piece.note);
    } else if (!piece.whole) {
      splitter.Reset();
      unfinished = {};
      lost = true;
    } else {
      std::string_view rest(piece.bytes);
      for (size_t taken = 0; !rest.empty(); rest.remove_prefix(taken)) {
        if (splitter.Take(rest, taken) != MessageSplitter::eEvent::kMessage) continue;
        RecordedExchange exchange = std::move(unfinished);
        unfinished = {};
        exchange.message = splitter.Message();
        exchange.call = piece.call;
        served.exchanges.push_back(std::move(exchange));
        lost = false;
      }
    }
    piece = {};
  }
  if (!splitter.Unfinished().empty()) {
    // The capture ends inside a message: a client that sends it whole
    // still gets what followed.
    unfinished.message = splitter.Unfinished();
    unfinished.call = lastCall;
    served.exchanges.push_back(std::move(unfinished));
  }
  for (const RecordedExchange& exchange : served.exchanges)
    served.longestMessage = std::max(served.longestMessage, exchange.message.size());
  return served;
}

std::vector<ServedChannel> ServedChannelsBuilder::Finish() {
  std::vector<tChannel*> streams;
  for (auto& [id, channel] : m_channels)
    if (channel.byteStream) streams.push_back(&channel);
  // Those talk never numbers, silent ones, follow in the order they were opened.
  std::sort(streams.begin(), streams.end(), [](const tChannel* a, const tChannel* b) {
    if ((a->number == 0) != (b->number == 0)) return b->number == 0;
    return a->number != 0 ? a->number < b->number : a->opening < b->opening;
  });
  std::vector<ServedChannel> served;
  for (tChannel* channel : streams) {
    if (channel->number == 0) channel->number = m_nextNumber++;
    served.push_back(Served(*channel));
  }
  m_channels.clear();
  return served;
}

int ReadServedChannels(const SessionOptions& session, std::vector<ServedChannel>& channels,
                       std::ostream& diagnostics) {
  TalkCallSource source;
  if (const int status =
          source.Open(session, "replay", diagnostics, nullptr, nullptr, TalkFacts::kConversation);
      status != kExitOk)
    return status;
  ServedChannelsBuilder builder;
  TalkCall call;
  while (source.Next(call)) builder.Add(call);
  const int status = source.Status(diagnostics);
  if (status != kExitFatal) channels = builder.Finish();
  return status;
}

}  // namespace quorl
