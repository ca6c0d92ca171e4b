// The calls of a capture with what the plug-in's conversation extension
// tells of each, one after the other in input order: what talk and diff read.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/conversation_extension.h"
#include "quorl/calls/call_stream.h"
#include "quorl/calls/capture_session.h"
#include "quorl/filter/call_filter.h"

namespace quorl {

// talk_call_source.cpp exchanges calls member by member: a new member goes
// there too.
struct TalkCall {
  unsigned number = 0;  // as list numbers it
  std::string function;
  double duration = -1;  // seconds from input to output; -1 unknown
  double start = -1;     // seconds since the capture's first time stamp; -1 unknown
  // Calls nested in this one, on its thread, exchanged messages on its
  // channel: they carry its bytes (formatted I/O made of plain writes and reads).
  bool nestedMessages = false;
  nQuorlLog210::tConversationFacts facts;
};

// What each call's facts hold: all of them, or the conversation alone (no
// description, no buffers), which costs the plug-in less to tell.
enum class TalkFacts { kAll, kConversation };

// Reads a capture through the plug-in as list does, and hands out its calls
// as they come out of the stream, in input order. The facts of each call are
// taken when it is complete and kept only until they are handed out.
class TalkCallSource {
 public:
  TalkCallSource() = default;
  TalkCallSource(const TalkCallSource&) = delete;
  TalkCallSource& operator=(const TalkCallSource&) = delete;
  ~TalkCallSource();

  // kExitOk, or kExitFatal once the reason went to diagnostics; a plug-in
  // without the extension is such a reason ("quorl: COMMAND: ..."). With
  // sharing, an open source that outlives this one, its plug-in serves.
  // With filter, only the calls it selects are handed out.
  int Open(const SessionOptions& options, std::string_view command, std::ostream& diagnostics,
           const TalkCallSource* sharing = nullptr, const CallFilter* filter = nullptr,
           TalkFacts facts = TalkFacts::kAll);
  // The next call; false at the end of the capture, or when the plug-in gave
  // no call object (Failed() then).
  bool Next(TalkCall& call);
  bool Failed() const { return m_failed; }
  // The exit status of the reading, as list's: kExitFatal after a failure
  // (reported), kExitBadLines when lines were rejected, else kExitOk.
  int Status(std::ostream& diagnostics) const;

 private:
  // Fills m_rendered, and m_scratch with its facts; false when the filter
  // leaves the call out.
  bool Render(nQuorlLog210::CZebCall& call, const CallStream::tOutcome& outcome);
  bool NestedMessages(unsigned thread, int indent, const nQuorlLog210::tConversationFacts& facts);
  bool TakePending(TalkCall& call);

  CaptureSession m_session;
  std::unique_ptr<nQuorlLog210::IConversationReading> m_reading;
  std::unique_ptr<CallStream> m_stream;
  CaptureRecord m_record;  // its storage serves record after record
  // Complete calls in input order, encoded, from m_taken on.
  std::string m_pending;
  size_t m_taken = 0;
  bool m_ended = false;
  bool m_failed = false;
  nQuorlLog210::tConversationFacts m_scratch;
  TalkCall m_rendered;
  // The next call to hand out, when it went straight out of the stream
  // with nothing encoded before it.
  TalkCall m_ready;
  bool m_hasReady = false;
  bool m_handsOver = true;                     // m_ready is used
  uint32_t m_parts = nQuorlLog210::kFactsAll;  // of each call's facts
  std::string m_encoded;
  const CallFilter* m_filter = nullptr;
  std::vector<std::string> m_messageTexts;  // for the filter
  std::string m_status;
  // Per thread, deepest last: the channels on which completed calls at each
  // depth exchanged messages, until the call they are nested in completes.
  struct tNestedLevel {
    int indent = 0;
    std::unordered_set<uint64_t> channels;
  };
  std::unordered_map<unsigned, std::vector<tNestedLevel>> m_nested;
};

}  // namespace quorl
