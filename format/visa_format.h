// The formatter that shows VISA statuses, attributes and event types by name.
#pragma once

#include "format/visa_generic_format.h"

namespace nQuorlLog210 {

class QUORL_VISA_API CVisaFormat : public CVisaGenericFormat {
  friend class CVISACall;

 public:
  CVisaFormat(const CVisaFormat& other);
  CVisaFormat& operator=(const CVisaFormat& other);
  ~CVisaFormat() override;

  // The one shared formatter, created on first use (once, whichever thread
  // asks first) and destroyed when the library is unloaded.
  static CVisaFormat* GetSingletonVisaFormatter();

  int FormatCallArgScalar(const IQuorlLogger* record, int index, char* out, bool compact,
                          unsigned long* pAttrEventId) const override;

  const char* GetAttributeName(unsigned long value) const;
  const char* GetEventName(unsigned long value) const;

 protected:
  CVisaFormat();

 private:
  // The VISA names of attributes, event types and completion codes, in
  // their published order, each ended by a row with a null name.
  static const tNumNameMapInfo attrList[179];
  static const tNumNameMapInfo eventList[29];
  static const tNumNameMapInfo statusList[99];
};

}  // namespace nQuorlLog210
