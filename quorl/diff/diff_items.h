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
  int Status(std::ostream& diagnostics) const { return m_source.Status(diagnostics); }

 private:
  void FromCall(const TalkCall& call, DiffItem& item) const;

  TalkCallSource m_source;
  bool m_talk = false;
  TalkCall m_call;
  // The talk lines known and not yet handed out.
  std::unique_ptr<Conversation> m_conversation;
  std::deque<DiffItem> m_lines;
  bool m_finished = false;
};

}  // namespace quorl
