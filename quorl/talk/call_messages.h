// The messages of one call on one line, as talk shows them: what list-like
// outputs (diff's context lines, timeline's events) add to a call.
#pragma once

#include <cstddef>
#include <string>

#include "host/conversation_extension.h"

namespace quorl {

// "  -> *IDN?  <- ACME,4200": two blanks, "->" (sent) or "<-" (received), a
// blank and the message's text as talk shows it (without its closing line
// end, a block by its length), cut at width characters with "..." and
// without cutting an escape in two; nothing for a call without messages.
void AppendCallMessages(std::string& out, const nQuorlLog210::tConversationFacts& facts,
                        size_t width);

}  // namespace quorl
