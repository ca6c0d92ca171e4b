/*
 * Sets a call's messages off by two blanks, testing for messages first so that no stray blanks are
 * left.
 */
#include "quorl/talk/call_messages.h"

#include "quorl/talk/message_text.h"

namespace quorl {

void AppendCallMessages(std::string& out, const nQuorlLog210::tConversationFacts& facts,
                        size_t width) {
  if (facts.messages.empty()) return;
  out += "  ";
  AppendMessagesSummary(out, facts, width);
}

}  // namespace quorl
