// The VISA names of the attribute or event type that a call names.
#include <cstdint>

#include "host/quorl_logger.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/format/visa_format.h"

namespace nQuorlLog210 {

namespace {

constexpr uint32_t kEventTypeCode = 27;  // ViEventType
constexpr uint32_t kAttributeCode = 29;  // ViAttr

// Whether the record holds a value of the type code.
bool HasValueOfType(const IQuorlLogger* record, uint32_t typeCode) {
  if (!record) return false;
  const int count = record->GetArgCount();
  for (int index = 0; index < count; ++index) {
    uint32_t type = 0;
    if (record->GetArgType(index, type) && type == typeCode) return true;
  }
  return false;
}

}  // namespace

const char* CVISACall::GetAttributeName() const {
  return m_pFormatter ? m_pFormatter->lookupName(CVisaFormat::attrList, m_ulAttrEventId) : nullptr;
}

const char* CVISACall::GetEventName() const {
  return m_pFormatter ? m_pFormatter->lookupName(CVisaFormat::eventList, m_ulAttrEventId) : nullptr;
}

// The one remembered identifier holds an attribute or an event type: it counts
// as an attribute only for a call with an attribute argument, and as an event
// type only for one with an event-type argument.
bool CVISACall::IsKnownVisaAttribute() const {
  return HasValueOfType(GetInputLogger(), kAttributeCode) && GetAttributeName() != nullptr;
}

bool CVISACall::IsKnownVisaEvent() const {
  return HasValueOfType(GetInputLogger(), kEventTypeCode) && GetEventName() != nullptr;
}

}  // namespace nQuorlLog210
