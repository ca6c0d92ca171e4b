// The messages of one call on one line, as talk shows them: what list-like
// outputs (diff's context lines, timeline's events) add to a call.
#pragma once

#include <cstddef>
#include <string>

#include "host/conversation_extension.h"

namespace quorl {

// "  -> *IDN?  <- ACME,4200": two blanks, then the messages as list
// --messages shows them (AppendMessagesSummary), each cut after width
// characters; nothing for a call without messages.
void AppendCallMessages(std::string& out, const nQuorlLog210::tConversationFacts& facts,
                        size_t width);

}  // namespace quorl
