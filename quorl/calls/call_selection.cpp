/*
 * Gathers what a filter can test about a complete call and wraps a render step so that only
 * matching calls reach it. For each call the wrapper builds the facts from the call, its outcome
 * and its timing, adds message texts when the filter uses them, and then lets the filter decide.
 */
#include "quorl/calls/call_selection.h"

#include <memory>
#include <utility>

#include "quorl/talk/message_text.h"

namespace quorl {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;

CallFacts FactsOf(const CZebCall& call, const CallStream::tOutcome& outcome,
                  const CallTiming& timing, bool needStatus, std::string& status) {
  CallFacts facts;
  const auto* input = call.GetInputLogger();
  facts.number = call.GetNumber();
  facts.thread = input ? input->GetThreadId() : 0;
  facts.function = input ? input->GetFunctionName() : "";
  facts.description = call.GetDescription();
  // Without needStatus the text is left as the caller passed it, and facts.status views that.
  if (needStatus) status = call.FormatColumnText(IQuorlCall::eColumnStatus);
  facts.status = status;
  facts.returned = outcome.returned;
  facts.error = call.ErrorReturned();
  facts.start = timing.start;
  facts.duration = timing.duration;
  return facts;
}

bool CallMessages::Describe(const CZebCall& call, const CallStream::tOutcome& outcome,
                            CallFacts& facts) {
  nQuorlLog210::IConversationReading* reading =
      outcome.stream ? outcome.stream->ConversationReading() : nullptr;
  if (!reading) {
    // Cleared so that Facts() does not go on showing the call described before this one.
    m_facts.Clear();
    return false;
  }
  // Messages and the status are all that their readers take.
  reading->DescribeParts(call, m_facts,
                         PlainCalls() ? nQuorlLog210::kFactsAll
                                      : nQuorlLog210::kFactsMessages | nQuorlLog210::kFactsStatus);
  MessageTexts(m_facts, m_texts);
  // A pointer, not a copy: the next Describe refills m_texts, so facts must be used before then.
  facts.messages = &m_texts;
  facts.statusName = m_facts.status;
  return true;
}

CallStream::tRender Selected(const std::optional<CallFilter>& filter, CallStream::tRender render) {
  if (!filter) return render;
  // Shared, so that the render step stays copyable.
  auto messages = filter->UsesMessages() ? std::make_shared<CallMessages>() : nullptr;
  // The step holds its own copy of the filter, so the caller's optional may go. It is mutable
  // because status is refilled for each call.
  return [filter = *filter, render = std::move(render), status = std::string(), messages](
             CZebCall& call, const CallStream::tOutcome& outcome,
             const CallStream::tEmit& emit) mutable {
    CallFacts facts =
        FactsOf(call, outcome, TimingOf(call, outcome), filter.UsesStatusColumn(), status);
    // When Describe returns false, the filter still decides, on facts without messages.
    if (messages) messages->Describe(call, outcome, facts);
    if (filter.Matches(facts)) render(call, outcome, emit);
  };
}

}  // namespace quorl
