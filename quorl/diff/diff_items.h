// What diff compares, item after item: the calls of a capture (their
// descriptions with run-specific values replaced, statuses and buffers), or
// the lines of its conversation.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>

#include "quorl/talk/conversation.h"
#include "quorl/talk/talk_call_source.h"

namespace quorl {

struct DiffItem {
  std::string number;  // the call number, or the first-last calls of a message
  std::string text;    // what the line shows
  std::string detail;  // what a changed line adds: the buffers' bytes
  uint64_t hash = 0;   // of everything compared, the buffers' whole bytes included
  // Of a call: its messages as talk shows them, for a context line.
  std::string messages;
  // Of a message, kept only when asked for: where two differ is looked for
  // in them. Its calls, its direction, the bytes talk keeps and their size.
  bool message = false;
  bool received = false;
  unsigned firstCall = 0;
  unsigned lastCall = 0;
  std::string bytes;
  uint64_t size = 0;
  bool hidesBytes = false;  // text shows a block by its length, or only the start
};

class DiffItems {
 public:
  DiffItems() = default;
  DiffItems(const DiffItems&) = delete;
  DiffItems& operator=(const DiffItems&) = delete;

  // As TalkCallSource::Open; sharing's plug-in serves when it is given.
  int Open(const SessionOptions& options, bool talk, std::ostream& diagnostics,
           const DiffItems* sharing = nullptr);
  // The next item; false at the end or after a failure.
  bool Next(DiffItem& item);
  // The next items keep their messages' bytes.
  void KeepBytes() { m_keepBytes = true; }
  const TalkCallSource& Source() const { return m_source; }
  int Status(std::ostream& diagnostics) const { return m_source.Status(diagnostics); }

 private:
  void FromCall(const TalkCall& call, DiffItem& item) const;

  TalkCallSource m_source;
  bool m_talk = false;
  bool m_keepBytes = false;
  TalkCall m_call;
  // The talk lines known and not yet handed out.
  std::unique_ptr<Conversation> m_conversation;
  std::deque<DiffItem> m_lines;
  bool m_finished = false;
};

}  // namespace quorl
