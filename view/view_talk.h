// `quorl view`: the conversation on each channel as the page's Talk view
// shows it, made as talk makes it, a call at a time in input order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/conversation_extension.h"
#include "host/zeb_call.h"
#include "quorl/io/json_writer.h"
#include "quorl/talk/conversation.h"

namespace quorl {

class ViewTalk {
 public:
  // One line of the view: its calls, its channel, its text as talk shows
  // it (without the call numbers) and, for a reply, the time from the end of
  // the query's call to the end of the reply's last call.
  struct tLine {
    unsigned first = 0;
    unsigned last = 0;
    unsigned channel = 0;
    TalkLine::eKind kind = TalkLine::eKind::kSent;
    std::string text;
    double latency = -1;  // seconds; -1 where it is not known
  };

  explicit ViewTalk(std::unique_ptr<nQuorlLog210::IConversationReading> reading);
  ViewTalk(const ViewTalk&) = delete;
  ViewTalk& operator=(const ViewTalk&) = delete;

  // The call the view takes next.
  unsigned Next() const { return m_next; }
  // Call Next(), complete (or the capture ended without its output), with
  // its end in seconds since the capture's first time stamp (-1 unknown);
  // without call when the plug-in made none for it. nestedMessages: calls
  // nested in it exchanged messages on its channel (formatted I/O whose
  // bytes the library's own writes and reads carry), as talk tells it.
  void Add(const nQuorlLog210::CZebCall* call, double end, bool nestedMessages = false);
  // Once the capture is read: the messages still open end.
  void Finish();
  bool Finished() const { return m_finished; }
  size_t Size() const { return m_lines.size(); }

  // {"lines": [...], "total": T, "channels": [...]}, without the closing
  // brace, the lines from..from+count-1 that are there (from 1).
  void WriteJson(JsonWriter& json, size_t from, size_t count) const;

 private:
  void Take(const TalkLine& line);

  std::unique_ptr<nQuorlLog210::IConversationReading> m_reading;
  Conversation m_conversation;
  nQuorlLog210::tConversationFacts m_facts;
  std::vector<tLine> m_lines;
  unsigned m_next = 1;
  bool m_finished = false;
  // The call being added, and the channel it is on: every line that comes
  // of it is on that channel.
  unsigned m_call = 0;
  uint64_t m_channel = 0;
  double m_end = -1;
  // By the run's name of a channel: the resource it was opened by, when the
  // query waiting for its reply ended, and when a reply's last part came.
  std::unordered_map<uint64_t, std::string> m_resources;
  std::unordered_map<uint64_t, double> m_querySent;
  std::unordered_map<uint64_t, double> m_received;
  // Channels by number (S1 is 1), as run's names.
  std::unordered_map<unsigned, uint64_t> m_channels;
};

}  // namespace quorl
