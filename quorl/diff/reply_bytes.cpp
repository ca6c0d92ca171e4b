#include "quorl/diff/reply_bytes.h"

namespace quorl {

int ReplyBytes::Open(const SessionOptions& options, unsigned firstCall, unsigned lastCall,
                     std::ostream& diagnostics, const TalkCallSource* sharing) {
  m_first = firstCall;
  m_last = lastCall;
  return m_source.Open(options, "diff", diagnostics, sharing);
}

bool ReplyBytes::Next(std::string& piece) {
  using eDirection = nQuorlLog210::tConversationFacts::eDirection;
  for (;;) {
    if (m_inCall) {
      const auto& messages = m_call.facts.messages;
      while (m_message < messages.size()) {
        auto& message = m_call.facts.messages[m_message++];
        if (message.direction != eDirection::kReceived) continue;
        piece = std::move(message.bytes);
        return true;
      }
      m_inCall = false;
      if (m_call.number >= m_last) return false;
    }
    if (!m_source.Next(m_call)) {
      m_lost = true;
      return false;
    }
    if (m_call.number < m_first || !m_call.facts.hasChannel) continue;
    if (m_call.number > m_last) return false;
    if (m_call.number == m_first) m_channel = m_call.facts.channel;
    if (m_call.facts.channel != m_channel) continue;
    m_inCall = true;
    m_message = 0;
  }
}

}  // namespace quorl
