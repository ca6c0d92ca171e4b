// The exported entry of the plug-in's conversation extension.
#include "host/host_export.h"
#include "plugins/visa/call/visa_conversation.h"

extern "C" __attribute__((visibility("default"))) nQuorlLog210::IConversationExtension*
QuorlConversationExtension(uint32_t hostVersion) {
  if (hostVersion != nQuorlLog210::IConversationExtension::kVersion) return nullptr;
  return &nQuorlLog210::CVisaConversation::Instance();
}
