#include "quorl/talk/conversation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "capture/control_bytes.h"
#include "capture/hex_digits.h"
#include "quorl/io/json_writer.h"

namespace quorl {

namespace {

using nQuorlLog210::tConversationFacts;
using eOutcome = tConversationFacts::eOutcome;

bool ShowsStatus(eOutcome outcome) {
  return outcome == eOutcome::kWarning || outcome == eOutcome::kFailed;
}

TalkLine LineOf(TalkLine::eKind kind, unsigned call, unsigned channel) {
  TalkLine line;
  line.kind = kind;
  line.firstCall = line.lastCall = call;
  line.channel = channel;
  return line;
}

}  // namespace

Conversation::tChannel& Conversation::Channel(uint64_t id) {
  const auto [entry, added] = m_channels.try_emplace(id);
  if (added) entry->second.number = m_nextChannel++;
  return entry->second;
}

void Conversation::Emit(TalkLine& line) {
  if (line.whole && line.kind != TalkLine::eKind::kFailure)
    line.block = FindBlock(line.bytes, line.size, line.tail);
  m_line(line);
}

void Conversation::EndReply(tChannel& channel) {
  TalkLine& reply = channel.reply;
  reply.unasked = channel.known && channel.query == 0 && reply.whole && !reply.bytes.empty();
  channel.query = 0;
  // Formatted I/O may go on in nested calls: what follows it is not judged.
  channel.known = reply.whole;
  channel.reading = false;
  Emit(reply);
}

void Conversation::Add(const TalkCall& call) {
  const tConversationFacts& facts = call.facts;
  if (!facts.hasChannel) return;
  if (facts.messages.empty()) {
    if (facts.outcome != eOutcome::kFailed) return;
    // What came in parts before the failure is shown before it.
    tChannel& channel = Channel(facts.channel);
    if (channel.reading) EndReply(channel);
    TalkLine line = LineOf(TalkLine::eKind::kFailure, call.number, channel.number);
    line.function = call.function;
    line.status = facts.status;
    line.duration = call.duration;
    Emit(line);
    return;
  }
  for (size_t k = 0; k < facts.messages.size(); ++k) {
    const auto& message = facts.messages[k];
    const bool last = k + 1 == facts.messages.size();
    tChannel& channel = Channel(facts.channel);
    if (message.direction == tConversationFacts::eDirection::kSent) {
      // A write ends a reply that was still coming in parts.
      if (channel.reading) EndReply(channel);
      TalkLine line = LineOf(TalkLine::eKind::kSent, call.number, channel.number);
      line.bytes = message.bytes;
      line.size = line.bytes.size();
      line.bytesHash = HashBytes(line.bytes, kHashBasis);
      line.whole = message.whole;
      line.note = message.note;
      if (last && ShowsStatus(facts.outcome)) line.status = facts.status;
      if (channel.known) line.unansweredQuery = channel.query;
      channel.query = message.whole && IsQuery(message.bytes) ? call.number : 0;
      channel.known = message.whole;
      Emit(line);
      continue;
    }
    if (!channel.reading) {
      channel.reply = LineOf(TalkLine::eKind::kReceived, call.number, channel.number);
      channel.reading = true;
    }
    TalkLine& reply = channel.reply;
    reply.lastCall = call.number;
    const std::string_view bytes(message.bytes);
    if (reply.bytes.size() < kKeptBytes)
      reply.bytes += bytes.substr(0, kKeptBytes - reply.bytes.size());
    reply.size += bytes.size();
    reply.bytesHash = HashBytes(bytes, reply.bytesHash);
    reply.tail += bytes.substr(bytes.size() < 2 ? 0 : bytes.size() - 2);
    if (reply.tail.size() > 2) reply.tail.erase(0, reply.tail.size() - 2);
    if (!message.whole) {
      reply.whole = false;
      reply.note = message.note;
    }
    if (ShowsStatus(facts.outcome)) reply.status = facts.status;
    if (facts.outcome == eOutcome::kFailed) {
      EndReply(channel);
    } else if (message.ends) {
      // A block whose data held the termination character is read on by
      // programs that know its length: it ends when it is complete, or
      // when the channel goes on without the rest.
      const MessageBlock block =
          reply.whole ? FindBlock(reply.bytes, reply.size, reply.tail) : MessageBlock();
      const bool incomplete =
          block.found && (block.problem == MessageBlock::eProblem::kShort ||
                          block.problem == MessageBlock::eProblem::kEndedAtLineFeed);
      if (!incomplete) EndReply(channel);
    }
  }
}

void Conversation::Finish() {
  std::vector<tChannel*> open;
  for (auto& [id, channel] : m_channels)
    if (channel.reading) open.push_back(&channel);
  std::sort(open.begin(), open.end(),
            [](const tChannel* a, const tChannel* b) { return a->number < b->number; });
  for (tChannel* channel : open) {
    channel->reply.ended = false;
    EndReply(*channel);
  }
}

void AppendTalkBody(std::string& out, const TalkLine& line) {
  out += 'S';
  out += std::to_string(line.channel);
  switch (line.kind) {
    case TalkLine::eKind::kSent:
      out += " -> ";
      break;
    case TalkLine::eKind::kReceived:
      out += " <- ";
      break;
    case TalkLine::eKind::kFailure:
      out += " !! ";
      break;
  }
  if (line.kind == TalkLine::eKind::kFailure) {
    AppendEscaped(out, line.function);
    out += ' ';
    AppendEscaped(out, line.status);
    if (line.duration >= 0) {
      char text[64];
      std::snprintf(text, sizeof text, " after %.1f ms", line.duration * 1000.0);
      out += text;
    }
    return;
  }
  const std::string_view bytes(line.bytes);
  if (line.block.found) {
    AppendMessageText(out, bytes.substr(0, line.block.start));
    AppendBlockText(out, line.block);
  } else if (line.size > bytes.size()) {
    AppendMessageText(out, bytes);
    out += "... (" + std::to_string(line.size) + " bytes in all)";
  } else {
    AppendMessageText(out, WithoutFinalLineEnd(bytes));
  }
  if (!line.whole) {
    if (!bytes.empty()) out += ' ';
    out += '(';
    AppendEscaped(out, line.note);
    out += ')';
  }
  if (!line.ended) out += "  (the capture ends inside it)";
  if (!line.status.empty()) {
    out += "  ";
    AppendEscaped(out, line.status);
  }
  if (line.unasked) out += "  ! a reply with no query before it";
  if (line.unansweredQuery)
    out += "  ! the query of call " + std::to_string(line.unansweredQuery) + " got no answer";
}

void AppendTalkLine(std::string& out, const TalkLine& line) {
  std::string number = std::to_string(line.firstCall);
  if (line.lastCall != line.firstCall) {
    number += '-';
    number += std::to_string(line.lastCall);
  }
  if (number.size() < 6) out.append(6 - number.size(), ' ');
  out += number;
  out += "  ";
  AppendTalkBody(out, line);
}

void AppendTalkJson(std::string& out, const TalkLine& line, bool blockData) {
  JsonWriter json(out);
  json.BeginObject().Key("call").Number(line.firstCall);
  if (line.lastCall != line.firstCall) json.Key("last_call").Number(line.lastCall);
  std::string channel = "S";
  channel += std::to_string(line.channel);
  json.Key("channel").String(channel);
  switch (line.kind) {
    case TalkLine::eKind::kSent:
      json.Key("direction").String("sent");
      break;
    case TalkLine::eKind::kReceived:
      json.Key("direction").String("received");
      break;
    case TalkLine::eKind::kFailure:
      json.Key("direction").String("failure");
      break;
  }
  if (line.kind == TalkLine::eKind::kFailure) {
    json.Key("function").String(line.function);
    json.Key("status").String(line.status);
    if (line.duration >= 0)
      json.Key("duration_us").Number(static_cast<int64_t>(std::llround(line.duration * 1e6)));
    json.EndObject();
    return;
  }
  if (line.block.found && !blockData) {
    // The block's data only on request, as in the text form.
    const std::string_view bytes(line.bytes);
    std::string text(bytes.substr(0, line.block.start));
    text += bytes.substr(line.block.start, line.block.dataStart - line.block.start);
    const uint64_t after = line.block.dataStart + line.block.received;
    if (after < bytes.size()) text += bytes.substr(static_cast<size_t>(after));
    json.Key("text").String(text);
  } else {
    json.Key("text").String(line.bytes);
  }
  if (line.size > line.bytes.size()) json.Key("size").Number(static_cast<int64_t>(line.size));
  json.Key("status").String(line.status);
  if (!line.whole) json.Key("whole").Bool(false).Key("note").String(line.note);
  if (!line.ended) json.Key("ended").Bool(false);
  if (line.block.found) {
    json.Key("block").BeginObject();
    if (line.block.problem != MessageBlock::eProblem::kIndefinite &&
        line.block.problem != MessageBlock::eProblem::kBadLength)
      json.Key("declared").Number(static_cast<int64_t>(line.block.declared));
    json.Key("received").Number(static_cast<int64_t>(line.block.received));
    json.Key("problem").String(ProblemName(line.block.problem));
    json.EndObject();
  }
  if (line.unasked) json.Key("out_of_step").String("no query before it");
  if (line.unansweredQuery)
    json.Key("out_of_step")
        .String("query unanswered")
        .Key("unanswered_query")
        .Number(line.unansweredQuery);
  json.EndObject();
}

void AppendBlockDump(std::string& out, const TalkLine& line) {
  if (!line.block.found || line.block.problem == MessageBlock::eProblem::kBadLength) return;
  const std::string_view bytes(line.bytes);
  const std::string_view data = bytes.substr(std::min(line.block.dataStart, bytes.size()),
                                             static_cast<size_t>(line.block.received));
  for (size_t at = 0; at < data.size(); at += 16) {
    char offset[32];
    std::snprintf(offset, sizeof offset, "        %08zX: ", at);
    out += offset;
    for (size_t k = at; k < std::min(data.size(), at + 16); ++k) {
      const auto byte = static_cast<unsigned char>(data[k]);
      out += ' ';
      out += capture::kUpperHexDigits[byte >> 4];
      out += capture::kUpperHexDigits[byte & 0xF];
    }
    out += '\n';
  }
}

}  // namespace quorl
