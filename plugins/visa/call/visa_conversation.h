// The VISA plug-in's answers to the host's conversation questions: the
// session is the channel, the write and read functions carry the messages,
// and the description names handles by their order of first appearance,
// shows addresses as ADDR (NULL stays NULL) and leaves times out.
#pragma once

#include "host/conversation_extension.h"

namespace nQuorlLog210 {

class CVisaConversation final : public IConversationExtension {
 public:
  uint32_t Version() const override { return kVersion; }
  std::unique_ptr<IConversationReading> NewReading() const override;

  // The one object the entry hands out.
  static CVisaConversation& Instance();
};

}  // namespace nQuorlLog210
