// The conversation and the diff's alignment on arbitrary bytes: messages
// cut from the input (each byte before a piece says its direction, whether
// it ends and whether the call failed), every line rendered in every form,
// and two sequences cut from the input aligned, the changes checked to turn
// the one into the other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/diff/myers_diff.h"
#include "quorl/talk/conversation.h"
#include "tests/support/edit_script.h"

namespace {

using nQuorlLog210::tConversationFacts;

void Talk(std::string_view input) {
  std::string text;
  quorl::Conversation conversation([&text](const quorl::TalkLine& line) {
    text.clear();
    quorl::AppendTalkLine(text, line);
    quorl::AppendTalkJson(text, line, true);
    quorl::AppendTalkJson(text, line, false);
    quorl::AppendBlockDump(text, line);
  });
  quorl::TalkCall call;
  unsigned number = 0;
  while (!input.empty()) {
    const auto flags = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    const size_t length = std::min<size_t>(input.size(), flags >> 3);
    call.number = ++number;
    call.function = "f";
    call.duration = (flags & 1) ? -1 : 0.5;
    call.start = (flags & 1) ? -1 : number;
    // Some calls have nested calls that carry their bytes, some open a
    // channel (which may be in use).
    call.nestedMessages = (number & 4) != 0;
    auto& facts = call.facts;
    facts.Clear();
    facts.opens = number % 3 == 0;
    facts.opened.channel = flags & 2;
    facts.opened.name.assign(input.substr(0, std::min<size_t>(input.size(), 3)));
    facts.hasChannel = (flags & 0x80) == 0 || (flags & 2);
    facts.channel = flags & 2;
    facts.outcome = (flags & 4) ? tConversationFacts::eOutcome::kFailed
                                : tConversationFacts::eOutcome::kSucceeded;
    facts.status = (flags & 4) ? "E" : "";
    if (length > 0 || (flags & 0x40)) {
      tConversationFacts::tMessage message;
      message.direction = (flags & 0x20) ? tConversationFacts::eDirection::kReceived
                                         : tConversationFacts::eDirection::kSent;
      message.ends = (flags & 0x10) == 0;
      message.whole = (flags & 8) == 0;
      message.bytes.assign(input.substr(0, length));
      facts.messages.push_back(message);
    }
    input.remove_prefix(length);
    conversation.Add(call);
  }
  conversation.Finish();
}

void Align(std::string_view input) {
  const size_t half = input.size() / 2;
  std::vector<uint64_t> a, b;
  for (size_t k = 0; k < input.size(); ++k)
    (k < half ? a : b).push_back(static_cast<unsigned char>(input[k]) & 7);
  const size_t limit = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
  const quorl::DiffResult result = quorl::DiffSequences(a, b, limit);
  const quorl_test::AppliedScript applied = quorl_test::ApplyChanges(a, b, result);
  if (!applied.inOrder || applied.edits > limit) std::abort();
  if (!result.stopped && applied.rebuilt != b) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Talk(input);
  Align(input);
  return 0;
}
