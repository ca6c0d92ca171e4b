// Turning the calls of a capture into the conversation on each channel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "quorl/talk/message_text.h"
#include "quorl/talk/talk_call_source.h"

namespace quorl {

// One line of the conversation: a message, or a call on a channel that
// failed without one.
struct TalkLine {
  enum class eKind : uint8_t { kSent, kReceived, kFailure };
  eKind kind = eKind::kSent;
  unsigned firstCall = 0;
  unsigned lastCall = 0;  // a message read in parts spans calls
  unsigned channel = 0;   // S1, S2, ... in the order of their first line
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
  MessageBlock block;
  // Out of step: a reply that came with no query before it, or, on a write,
  // the earlier query (its call number) that got no answer before it.
  bool unasked = false;
  unsigned unansweredQuery = 0;
};

// Takes the calls in input order and hands out the lines as each is known:
// a message read in parts when its last part comes, everything still open
// when the capture ends.
class Conversation {
 public:
  // What is kept of the bytes of a reply that comes in parts.
  static constexpr size_t kKeptBytes = size_t{16} << 20;

  using tLine = std::function<void(const TalkLine& line)>;
  explicit Conversation(tLine line) : m_line(std::move(line)) {}

  void Add(const TalkCall& call);
  void Finish();

 private:
  struct tChannel {
    unsigned number = 0;
    bool reading = false;  // a reply is coming in parts
    TalkLine reply;
    unsigned query = 0;  // the call of the last query while it has no answer
    bool known = true;   // false after a message whose bytes are not captured
  };

  tChannel& Channel(uint64_t id);
  void EndReply(tChannel& channel);
  void Emit(TalkLine& line);

  tLine m_line;
  std::unordered_map<uint64_t, tChannel> m_channels;
  unsigned m_nextChannel = 1;
};

// The text line of talk: the call number (or first-last) right-aligned in 6
// columns, two blanks, "S1 -> ", "S1 <- " or "S1 !! ", and the rest.
void AppendTalkLine(std::string& out, const TalkLine& line);
// The same without the call numbers, as diff --talk compares lines.
void AppendTalkBody(std::string& out, const TalkLine& line);
// One JSON object; a block's data is in its text only when blockData says so.
void AppendTalkJson(std::string& out, const TalkLine& line, bool blockData);
// The block's data as hexadecimal dump lines, 16 bytes each, indented.
void AppendBlockDump(std::string& out, const TalkLine& line);

}  // namespace quorl
