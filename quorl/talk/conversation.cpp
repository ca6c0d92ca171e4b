/*
 * Turns calls, given to Add in order, into numbered lines of who said what on each channel, and
 * writes such a line as text, JSON or a hex dump. Writes and failures go out through Emit at once,
 * while received parts gather in the channel's reply until EndReply matches it with a waiting
 * query and emits it. What a channel remembers between calls (waiting, query, known, reading)
 * decides the marks for replies out of step and queries without an answer. Finish has to follow
 * the last Add, or a reply still being read is never emitted.
 */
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

// With other outcomes the status of a sent or received line stays empty, and the text form then
// prints none.
bool ShowsStatus(eOutcome outcome) {
  return outcome == eOutcome::kWarning || outcome == eOutcome::kFailed;
}

// The text of a query as a mark names it: its first bytes, without its line end.
std::string QueryText(std::string_view bytes) {
  // The cut counts bytes before they are turned into text: of 41 bytes the first 40 are shown,
  // then "...".
  constexpr size_t kShown = 40;
  const std::string_view text = WithoutFinalLineEnd(bytes);
  std::string shown;
  AppendMessageText(shown, text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return shown;
}

// A negative time means unknown. A start of 2.0 with a duration of 0.5 ends at 2.5, without a
// duration at 2.0, and without a start the end is -1.
double EndOf(const TalkCall& call) {
  if (call.start < 0) return -1;
  return call.duration >= 0 ? call.start + call.duration : call.start;
}

}  // namespace

// Fills in what the lines of a call have in common. For a reply this is only its first part: Add
// moves lastCall and end on as more parts come.
TalkLine Conversation::LineOf(TalkLine::eKind kind, const TalkCall& call,
                              const tChannel& channel) const {
  TalkLine line;
  line.kind = kind;
  line.firstCall = line.lastCall = call.number;
  line.channel = channel.number;
  line.resource = channel.resource;
  line.start = call.start;
  line.end = EndOf(call);
  return line;
}

// Numbers follow the first line shown on a channel, not the order of opening. The first request
// for an id may itself emit the line that names the channel, so callers ask for the channel before
// they emit their own line.
Conversation::tChannel& Conversation::Channel(uint64_t id) {
  const auto [entry, added] = m_channels.try_emplace(id);
  tChannel& channel = entry->second;
  if (!added) return channel;
  channel.number = m_nextChannel++;
  // Named where it first appears, by the call that opened it.
  const auto opening = m_openings.find(id);
  // A channel whose opening was not among the calls still gets a number, but no resource and no
  // line of its own. The entry is used up here, so an opening is shown once.
  if (opening != m_openings.end()) {
    channel.resource = std::move(opening->second.name);
    TalkLine line;
    line.kind = TalkLine::eKind::kOpened;
    line.firstCall = line.lastCall = opening->second.call;
    line.channel = channel.number;
    line.resource = channel.resource;
    line.start = line.end = opening->second.start;
    m_openings.erase(opening);
    Emit(line);
  }
  return channel;
}

// Only notes the opening; Channel emits its line when the channel is first used, so one that is
// opened and never used gives no line.
void Conversation::Open(const TalkCall& call) {
  const auto& opened = call.facts.opened;
  // The run's name of a channel that was closed names the new one now.
  const auto old = m_channels.find(opened.channel);
  if (old != m_channels.end()) {
    // The old reply has to go out before its channel is erased. The next use of the id then gets a
    // new number and starts with no waiting queries.
    if (old->second.reading) EndReply(old->second);
    m_channels.erase(old);
  }
  m_openings[opened.channel] = tOpening{call.number, call.start, opened.name};
}

// Sent and received lines get their block here, when bytes, size and tail are final. A line that
// lacks bytes is left without one, as its length could not be checked against them.
void Conversation::Emit(TalkLine& line) {
  if (line.whole &&
      (line.kind == TalkLine::eKind::kSent || line.kind == TalkLine::eKind::kReceived))
    line.block = FindBlock(line.bytes, line.size, line.tail);
  m_line(line);
}

// Replies are matched with queries in the order these were sent. With the queries of calls 5 and 7
// waiting, the next reply is given to 5 and marked behind; the one after it is given to 7 and is
// not.
void Conversation::EndReply(tChannel& channel) {
  TalkLine& reply = channel.reply;
  // Nothing is judged unless the message before it was whole, as a query may be hidden in what is
  // lacking. A reply without bytes takes no query from the queue.
  if (channel.known && reply.whole && !reply.bytes.empty()) {
    if (channel.waiting.empty()) {
      reply.unasked = true;
    } else {
      tQuery& query = channel.waiting.front();
      reply.query = query.call;
      reply.querySent = query.sent;
      // Another query went after it: this reply is one behind.
      if (channel.waiting.size() > 1) {
        reply.behind = true;
        reply.queryText = std::move(query.text);
      }
      channel.waiting.pop_front();
    }
  }
  // Formatted I/O may go on in nested calls: what follows it is not judged.
  if (!reply.whole) channel.waiting.clear();
  // Any reply, matched or not, keeps the next write from reporting an unanswered query.
  channel.query = 0;
  channel.known = reply.whole;
  channel.reading = false;
  Emit(reply);
}

// Shows a call's failure on a line of its own, with read telling whether it was a read that got
// nothing. After other failures the waiting queries stay, as their replies may still come.
void Conversation::Fail(tChannel& channel, const TalkCall& call, bool read) {
  // What came in parts before the failure is shown before it.
  if (channel.reading) EndReply(channel);
  TalkLine line = LineOf(TalkLine::eKind::kFailure, call, channel);
  line.function = call.function;
  line.status = call.facts.status;
  line.duration = call.duration;
  // A read that failed with nothing: the instrument had nothing more to say.
  if (read) {
    // The queries count as given up: a later reply is not matched with them, and the next write
    // does not report them again as unanswered.
    channel.waiting.clear();
    channel.query = 0;
  }
  Emit(line);
}

// An opening is handled before the test for a channel, since a call may open one without talking
// on any. Messages are then taken in order, the last one shown standing for the outcome of the
// call.
void Conversation::Add(const TalkCall& call) {
  const tConversationFacts& facts = call.facts;
  if (facts.opens) Open(call);
  if (!facts.hasChannel) return;
  // Formatted I/O whose bytes the nested calls carry: they show them.
  const auto shown = [&call](const tConversationFacts::tMessage& message) {
    return !call.nestedMessages || message.whole;
  };
  // The number of messages serves as "none shown"; any smaller value is the index of the last one
  // shown.
  size_t lastShown = facts.messages.size();
  for (size_t k = 0; k < facts.messages.size(); ++k)
    if (shown(facts.messages[k])) lastShown = k;
  if (lastShown == facts.messages.size()) {
    // A failed call whose messages are all left to its nested calls gives no line here. Returning
    // before Channel also keeps it from using up a channel number.
    if (!facts.messages.empty() || facts.outcome != eOutcome::kFailed) return;
    Fail(Channel(facts.channel), call, false);
    return;
  }
  // A read that failed with nothing read is a failure, not a message.
  const auto& final = facts.messages[lastShown];
  const bool failedRead = facts.outcome == eOutcome::kFailed &&
                          final.direction == tConversationFacts::eDirection::kReceived &&
                          final.bytes.empty();
  for (size_t k = 0; k <= lastShown; ++k) {
    const auto& message = facts.messages[k];
    if (!shown(message)) continue;
    const bool last = k == lastShown;
    tChannel& channel = Channel(facts.channel);
    if (message.direction == tConversationFacts::eDirection::kSent) {
      // A write ends a reply that was still coming in parts.
      if (channel.reading) EndReply(channel);
      TalkLine line = LineOf(TalkLine::eKind::kSent, call, channel);
      line.bytes = message.bytes;
      line.size = line.bytes.size();
      line.bytesHash = HashBytes(line.bytes, kHashBasis);
      line.whole = message.whole;
      line.note = message.note;
      if (last && ShowsStatus(facts.outcome)) line.status = facts.status;
      // Read before channel.query is replaced below. A query in call 5 followed by a write in call
      // 7 with no reply between marks the line of call 7 with 5. The query stays in waiting, so a
      // late reply is still matched with it.
      if (channel.known) line.unansweredQuery = channel.query;
      const bool query = message.whole && IsQuery(message.bytes);
      channel.query = query ? call.number : 0;
      channel.known = message.whole;
      if (!message.whole) channel.waiting.clear();
      if (query) {
        // The oldest query is forgotten when the queue is full, so a channel that is written to
        // and never read does not grow it without end.
        if (channel.waiting.size() == kWaitingQueries) channel.waiting.pop_front();
        channel.waiting.push_back({call.number, EndOf(call), QueryText(message.bytes)});
      }
      Emit(line);
      continue;
    }
    if (last && failedRead) {
      Fail(channel, call, true);
      continue;
    }
    // Only the first part sets the start and first call; parts from later calls are added to the
    // same line.
    if (!channel.reading) {
      channel.reply = LineOf(TalkLine::eKind::kReceived, call, channel);
      channel.reading = true;
    }
    TalkLine& reply = channel.reply;
    reply.lastCall = call.number;
    // A part without a time leaves the end at the last one known.
    if (const double end = EndOf(call); end >= 0) reply.end = end;
    const std::string_view bytes(message.bytes);
    // Only the first kKeptBytes bytes are stored, while size, hash and tail go on over all of
    // them, so a long reply can still be measured and its end examined.
    if (reply.bytes.size() < kKeptBytes)
      reply.bytes += bytes.substr(0, kKeptBytes - reply.bytes.size());
    reply.size += bytes.size();
    reply.bytesHash = HashBytes(bytes, reply.bytesHash);
    // The last two bytes are kept across parts: after "ab\r" the tail is "b\r", and a part "\n"
    // makes it "\r\n".
    reply.tail += bytes.substr(bytes.size() < 2 ? 0 : bytes.size() - 2);
    if (reply.tail.size() > 2) reply.tail.erase(0, reply.tail.size() - 2);
    // One part that lacks bytes makes the whole reply incomplete, however whole the others are.
    if (!message.whole) {
      reply.whole = false;
      reply.note = message.note;
    }
    if (ShowsStatus(facts.outcome)) reply.status = facts.status;
    // A failure ends the reply even when the message was not marked as ended. Without either, the
    // reply stays open for the next read.
    if (facts.outcome == eOutcome::kFailed) {
      EndReply(channel);
    } else if (message.ends) {
      // A block whose data held the termination character is read on by
      // programs that know its length: it ends when it is complete, or
      // when the channel goes on without the rest.
      const MessageBlock block =
          reply.whole ? FindBlock(reply.bytes, reply.size, reply.tail) : MessageBlock();
      // If a read stops at a line feed after 100 of the 400 data bytes of "#3400", the reply stays
      // open and the next read adds to it.
      const bool incomplete =
          block.found && (block.problem == MessageBlock::eProblem::kShort ||
                          block.problem == MessageBlock::eProblem::kEndedAtLineFeed);
      if (!incomplete) EndReply(channel);
    }
  }
}

// Emits the replies still open after the last call, marked as not ended. Sorting by number makes
// their order independent of the map's.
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

// Appends no line end. Openings and failures return early, so what follows the failure part is for
// sent and received messages only.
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
    case TalkLine::eKind::kOpened:
      out += " = ";
      AppendEscaped(out, line.resource);
      return;
  }
  if (line.kind == TalkLine::eKind::kFailure) {
    AppendEscaped(out, line.function);
    out += ' ';
    AppendEscaped(out, line.status);
    if (line.duration >= 0) {
      char text[64];
      // Durations are in seconds: 0.0253 is shown as "25.3 ms".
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
    // The kept bytes stop short of the message's end, so a line end among them is data and is not
    // stripped.
    AppendMessageText(out, bytes);
    out += "... (" + std::to_string(line.size) + " bytes in all)";
  } else {
    AppendMessageText(out, WithoutFinalLineEnd(bytes));
  }
  if (!line.whole) {
    // The arrow already ends in a blank; another is needed only when text stands before the note.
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
  if (line.behind)
    out += "  ! out of step: answers the query of call " + std::to_string(line.query) + " (" +
           line.queryText + ")";
  if (line.unansweredQuery)
    out += "  ! the query of call " + std::to_string(line.unansweredQuery) + " got no answer";
}

// Call numbers are aligned to the right in six places: 12 gets four blanks before it, "12-15" one.
// Longer ranges are not cut and push the text to the right.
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

std::string_view DirectionName(TalkLine::eKind kind) {
  switch (kind) {
    case TalkLine::eKind::kSent:
      return "sent";
    case TalkLine::eKind::kReceived:
      return "received";
    case TalkLine::eKind::kFailure:
      return "failure";
    case TalkLine::eKind::kOpened:
      return "opened";
  }
  // Reached only by a value outside the four kinds, since the switch returns for each of them.
  return "sent";
}

// Writes one object without a line end. Openings and failures close theirs early, and fields that
// hold nothing unusual, such as whole or ended when true, are left out.
void AppendTalkJson(std::string& out, const TalkLine& line, bool blockData) {
  JsonWriter json(out);
  json.BeginObject().Key("call").Number(line.firstCall);
  if (line.lastCall != line.firstCall) json.Key("last_call").Number(line.lastCall);
  std::string channel = "S";
  channel += std::to_string(line.channel);
  json.Key("channel").String(channel);
  if (!line.resource.empty()) json.Key("resource").String(line.resource);
  json.Key("direction").String(DirectionName(line.kind));
  // Seconds since the capture's first time stamp, as list --json gives them.
  if (line.start >= 0) json.Key("time").Real(line.start, 9);
  if (line.kind == TalkLine::eKind::kOpened) {
    json.EndObject();
    return;
  }
  // A reply whose first part had no time can still have an end from a later part; it gets no
  // duration.
  if (line.start >= 0 && line.end >= line.start)
    json.Key("duration").Real(line.end - line.start, 9);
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
    // Keeps what surrounds the data: "CURV #14abcd\n" has its block at 5, its data at 8 and 4
    // bytes received, so bytes 8 to 11 are left out and the text is "CURV #14\n".
    std::string text(bytes.substr(0, line.block.start));
    text += bytes.substr(line.block.start, line.block.dataStart - line.block.start);
    const uint64_t after = line.block.dataStart + line.block.received;
    // The data received may reach past the bytes kept of a long message; then nothing is left to
    // add.
    if (after < bytes.size()) text += bytes.substr(static_cast<size_t>(after));
    json.Key("text").String(text);
  } else {
    json.Key("text").String(line.bytes);
  }
  // Present only when the bytes were cut, so a reader can tell a shortened text from a full one.
  if (line.size > line.bytes.size()) json.Key("size").Number(static_cast<int64_t>(line.size));
  json.Key("status").String(line.status);
  if (!line.whole) json.Key("whole").Bool(false).Key("note").String(line.note);
  if (!line.ended) json.Key("ended").Bool(false);
  if (line.block.found) {
    json.Key("block").BeginObject();
    // With these two problems there is no usable length to give.
    if (line.block.problem != MessageBlock::eProblem::kIndefinite &&
        line.block.problem != MessageBlock::eProblem::kBadLength)
      json.Key("declared").Number(static_cast<int64_t>(line.block.declared));
    json.Key("received").Number(static_cast<int64_t>(line.block.received));
    json.Key("problem").String(ProblemName(line.block.problem));
    json.EndObject();
  }
  if (line.query) {
    json.Key("query").Number(line.query);
    // Runs from the end of the query's call to the end of the last part of the reply: 1.0 to 1.25
    // gives 0.25.
    if (line.querySent >= 0 && line.end >= 0)
      json.Key("latency").Real(line.end - line.querySent, 9);
  }
  // The three marks share a key but do not meet on one line: EndReply sets either unasked or
  // behind on a reply, and Add sets unansweredQuery on a write.
  if (line.unasked) json.Key("out_of_step").String("no query before it");
  if (line.behind) json.Key("out_of_step").String("answers an earlier query");
  if (line.unansweredQuery)
    json.Key("out_of_step")
        .String("query unanswered")
        .Key("unanswered_query")
        .Number(line.unansweredQuery);
  json.EndObject();
}

// Writes rows of 16 bytes, with offsets counted from the start of the data: 20 bytes give rows at
// 00000000 and 00000010. Of a message cut at kKeptBytes only the kept data is shown.
void AppendBlockDump(std::string& out, const TalkLine& line) {
  if (!line.block.found || line.block.problem == MessageBlock::eProblem::kBadLength) return;
  const std::string_view bytes(line.bytes);
  // substr throws when its start is past the end, so the start is held to the size; a count that
  // is too long is simply cut.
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
