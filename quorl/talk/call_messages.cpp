#include "quorl/talk/call_messages.h"

#include "quorl/talk/message_text.h"

namespace quorl {

void AppendCallMessages(std::string& out, const nQuorlLog210::tConversationFacts& facts,
                        size_t width) {
  using eDirection = nQuorlLog210::tConversationFacts::eDirection;
  for (const auto& message : facts.messages) {
    out += message.direction == eDirection::kSent ? "  -> " : "  <- ";
    const std::string_view bytes(message.bytes);
    std::string text;
    const MessageBlock block = message.whole ? FindBlock(bytes) : MessageBlock();
    if (block.found) {
      AppendMessageText(text, bytes.substr(0, block.start));
      AppendBlockText(text, block);
    } else {
      AppendMessageText(text, WithoutFinalLineEnd(bytes));
    }
    if (text.size() > width) {
      // An escape is not cut in two: \xNN is four characters, \n two.
      size_t cut = 0;
      for (;;) {
        const size_t step = text[cut] != '\\' ? 1 : text[cut + 1] == 'x' ? 4 : 2;
        if (cut + step > width) break;
        cut += step;
      }
      text.resize(cut);
      text += "...";
    }
    out += text;
  }
}

}  // namespace quorl
