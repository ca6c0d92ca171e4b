#include "format/visa_format.h"

namespace nQuorlLog210 {

CVisaFormat::CVisaFormat() = default;
CVisaFormat::CVisaFormat(const CVisaFormat& other) : CVisaGenericFormat(other) {}
CVisaFormat& CVisaFormat::operator=(const CVisaFormat&) {
  return *this;
}
CVisaFormat::~CVisaFormat() = default;

CVisaFormat* CVisaFormat::GetSingletonVisaFormatter() {
  // A function-local static is constructed exactly once even when threads
  // race for it, and its destructor runs when the library is unloaded.
  static CVisaFormat formatter;
  return &formatter;
}

// Statuses, attributes and event types have no names yet: as the generic
// formatter.
int CVisaFormat::FormatCallArgScalar(const IQuorlLogger* record, int index, char* out, bool compact,
                                     unsigned long* pAttrEventId) const {
  return CVisaGenericFormat::FormatCallArgScalar(record, index, out, compact, pAttrEventId);
}

// The name tables are not built yet: no name is known.
const char* CVisaFormat::GetAttributeName(unsigned long) const {
  return nullptr;
}
const char* CVisaFormat::GetEventName(unsigned long) const {
  return nullptr;
}

}  // namespace nQuorlLog210
