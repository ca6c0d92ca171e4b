// The formatter that shows VISA statuses, attributes and event types by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/visa/format/visa_generic_format.h"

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

  // The texts of FormatCallArgScalar and FormatCallArgArray for a value of
  // the record whose type code and recorded size (-1 when it cannot be read)
  // the caller has read, written at out, which has room characters with the
  // NUL: call objects read both once for all their uses and own the buffer,
  // so nothing is read twice and no declared bounds are looked up.
  int FormatScalarOfType(const IQuorlLogger& record, int index, uint32_t type, int size, char* out,
                         size_t room, bool compact, unsigned long* pAttrEventId) const;
  // The same when only the type code is read: the size is read here when
  // the code needs it.
  int FormatScalarOfType(const IQuorlLogger& record, int index, uint32_t type, char* out,
                         size_t room, bool compact, unsigned long* pAttrEventId) const;
  int FormatArrayOfType(const IQuorlLogger& record, int index, uint32_t type, int size, char* out,
                        size_t room, bool compact) const;

  const char* GetAttributeName(unsigned long value) const;
  const char* GetEventName(unsigned long value) const;

 protected:
  CVisaFormat();

 private:
  // A status, event type or attribute code.
  int FormatNamedCode(const IQuorlLogger& record, int index, uint32_t type, char* out, size_t room,
                      bool compact, unsigned long* pAttrEventId) const;

  // The VISA names of attributes, event types and completion codes, in
  // their published order, each ended by a row with a null name.
  static const tNumNameMapInfo attrList[179];
  static const tNumNameMapInfo eventList[29];
  static const tNumNameMapInfo statusList[99];
};

}  // namespace nQuorlLog210
