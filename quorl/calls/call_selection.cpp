#include "quorl/calls/call_selection.h"

#include <utility>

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
  if (needStatus) status = call.FormatColumnText(IQuorlCall::eColumnStatus);
  facts.status = status;
  facts.returned = outcome.returned;
  facts.error = call.ErrorReturned();
  facts.start = timing.start;
  facts.duration = timing.duration;
  return facts;
}

CallStream::tRender Selected(const std::optional<CallFilter>& filter, CallStream::tRender render) {
  if (!filter) return render;
  return [filter = *filter, render = std::move(render), status = std::string()](
             CZebCall& call, const CallStream::tOutcome& outcome,
             const CallStream::tEmit& emit) mutable {
    const CallFacts facts =
        FactsOf(call, outcome, TimingOf(call, outcome), filter.UsesStatusColumn(), status);
    if (filter.Matches(facts)) render(call, outcome, emit);
  };
}

}  // namespace quorl
