// The calls a command shows: those its --filter selects.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/conversation_extension.h"
#include "host/zeb_call.h"
#include "quorl/calls/call_stream.h"
#include "quorl/calls/call_timing.h"
#include "quorl/filter/call_filter.h"

namespace quorl {

// What the host knows of a complete call, for a filter. The views point into
// the call and into status, which the caller keeps (filled only when
// needStatus: the plug-in formats it).
CallFacts FactsOf(const nQuorlLog210::CZebCall& call, const CallStream::tOutcome& outcome,
                  const CallTiming& timing, bool needStatus, std::string& status);

// What a filter sees of a call's messages and status name, from the
// plug-in's conversation extension (the stream's reading).
class CallMessages {
 public:
  // Fills facts' messages and statusName, which point into this object
  // until the next call; false (facts as they were) when the call comes
  // from no stream or the plug-in has no conversation extension.
  bool Describe(const nQuorlLog210::CZebCall& call, const CallStream::tOutcome& outcome,
                CallFacts& facts);
  // What the plug-in told of the call Describe was last given.
  const nQuorlLog210::tConversationFacts& Facts() const { return m_facts; }

 private:
  nQuorlLog210::tConversationFacts m_facts;
  std::vector<std::string> m_texts;
};

// A render step that hands on only the calls the filter selects; without a
// filter, render itself. Calls keep their numbers from the whole capture.
CallStream::tRender Selected(const std::optional<CallFilter>& filter, CallStream::tRender render);

}  // namespace quorl
