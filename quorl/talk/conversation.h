// Turning the calls of a capture into the conversation on each channel.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

#include "quorl/talk/message_text.h"
#include "quorl/talk/talk_call_source.h"

namespace quorl {

// One line of the conversation: a message, a call on a channel that failed
// without one, or the channel's name where it first appears.
struct TalkLine {
  enum class eKind : uint8_t { kSent, kReceived, kFailure, kOpened };
  eKind kind = eKind::kSent;
  unsigned firstCall = 0;
  unsigned lastCall = 0;  // a message read in parts spans calls
  unsigned channel = 0;   // S1, S2, ... in the order of their first line
  std::string resource;   // the name the channel was opened by, or empty
  // The message's bytes (what the capture holds), the first kKeptBytes of a
  // reply in parts that runs longer; its size and its last two bytes.
  std::string bytes;
  uint64_t size = 0;
  uint64_t bytesHash = kHashBasis;  // HashBytes of all of them, kept or not
  std::string tail;
  bool whole = true;
  std::string note;      // why the bytes are not whole
  bool ended = true;     // false: the capture ended inside the message
  std::string status;    // shown for a warning or an error, else empty
  std::string function;  // of a failure
  double duration = -1;  // of a failure, in seconds
  // Seconds since the capture's first time stamp: the start of the first
  // call and the end of the last; -1 where the capture has no time.
  double start = -1;
  double end = -1;
  MessageBlock block;
  // A reply: the query it answers (its call) and when that query's call
  // ended; 0 and -1 when it answers none that is known.
  unsigned query = 0;
  double querySent = -1;
  // Out of step: a reply that came with no query before it; a reply that
  // answers an earlier query than the last one sent (behind, the query's
  // text in queryText); on a write, the earlier query (its call number)
  // that got no answer before it.
  bool unasked = false;
  bool behind = false;
  std::string queryText;
  unsigned unansweredQuery = 0;
};

// Takes the calls in input order and hands out the lines as each is known:
// a message read in parts when its last part comes, everything still open
// when the capture ends. Replies are paired with the queries sent before
// them in order, as IEEE 488.2 instruments answer.
class Conversation {
 public:
  // What is kept of the bytes of a reply that comes in parts.
  static constexpr size_t kKeptBytes = size_t{16} << 20;
  // Queries waiting for their replies on a channel, at most; past it the
  // oldest is forgotten.
  static constexpr size_t kWaitingQueries = 1024;

  using tLine = std::function<void(const TalkLine& line)>;
  explicit Conversation(tLine line) : m_line(std::move(line)) {}

  void Add(const TalkCall& call);
  void Finish();

 private:
  struct tQuery {
    unsigned call = 0;
    double sent = -1;
    std::string text;  // as a mark names it
  };
  struct tOpening {
    unsigned call = 0;
    double start = -1;
    std::string name;
  };
  struct tChannel {
    unsigned number = 0;
    std::string resource;
    bool reading = false;  // a reply is coming in parts
    TalkLine reply;
    unsigned query = 0;          // the call of the last query while it has no answer
    bool known = true;           // false after a message whose bytes are not captured
    std::deque<tQuery> waiting;  // queries sent and not answered yet, oldest first
  };

  tChannel& Channel(uint64_t id);
  void Open(const TalkCall& call);
  void EndReply(tChannel& channel);
  void Fail(tChannel& channel, const TalkCall& call, bool read);
  void Emit(TalkLine& line);
  TalkLine LineOf(TalkLine::eKind kind, const TalkCall& call, const tChannel& channel) const;

  tLine m_line;
  std::unordered_map<uint64_t, tChannel> m_channels;
  // Channels opened and not seen since, by the run's name of them.
  std::unordered_map<uint64_t, tOpening> m_openings;
  unsigned m_nextChannel = 1;
};

// The text line of talk: the call number (or first-last) right-aligned in 6
// columns, two blanks, "S1 -> ", "S1 <- ", "S1 !! " or "S1 = ", and the rest.
void AppendTalkLine(std::string& out, const TalkLine& line);
// The same without the call numbers, as diff --talk compares lines.
void AppendTalkBody(std::string& out, const TalkLine& line);
// "sent", "received", "failure" or "opened", as --json names the kind.
std::string_view DirectionName(TalkLine::eKind kind);
// The columns of talk --csv: every field of talk --json (a block's as
// block.declared, ...).
inline constexpr std::string_view kTalkCsvColumns[] = {
    "call",           "last_call",       "channel",       "resource", "direction",
    "time",           "duration",        "function",      "text",     "size",
    "status",         "duration_us",     "whole",         "note",     "ended",
    "block.declared", "block.received",  "block.problem", "query",    "latency",
    "out_of_step",    "unanswered_query"};
// One JSON object; a block's data is in its text only when blockData says so.
void AppendTalkJson(std::string& out, const TalkLine& line, bool blockData);
// The block's data as hexadecimal dump lines, 16 bytes each, indented.
void AppendBlockDump(std::string& out, const TalkLine& line);

}  // namespace quorl
