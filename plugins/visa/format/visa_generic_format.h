// The interface through which call objects format captured values.
#pragma once

#include <string>

#include "host/quorl_api_type.h"
#include "plugins/visa/format/visa_export.h"

namespace nQuorlLog210 {

class IQuorlLogger;
class CVISACall;

// Turns one captured value into text by its type code. It holds no data, so
// one object serves every call and every thread. The declaration order of
// the virtual operations is the slot order and must not change.
class QUORL_VISA_API CVisaGenericFormat {
  friend class CVISACall;

 public:
  // One row of a table of symbolic names; a table ends with a row whose
  // name is null.
  struct tNumNameMapInfo {
    const char* pszName;
    unsigned long ulValue;
  };

  CVisaGenericFormat(const CVisaGenericFormat& other);
  CVisaGenericFormat& operator=(const CVisaGenericFormat& other);
  virtual ~CVisaGenericFormat();

  // Each returns the number of characters written; 0 means nothing was
  // formatted and the caller shows nothing there.
  virtual int FormatCallArgScalar(const IQuorlLogger* record, int index, char* out, bool compact,
                                  unsigned long* pAttrEventId) const;
  virtual int FormatCallArgArray(const IQuorlLogger* record, int index, char* out,
                                 bool compact) const;
  virtual void GetFormatLimits(bool narrow, int capturedSize, std::string& separator,
                               int& bytesPerLine, int& headLines) const;
  virtual int CalcNumberOfDataLines(const IQuorlLogger* record, int index, bool narrow) const;
  virtual void FormatDataLine(int typeCode, const void* data, char* out, int bytesLeft,
                              int bytesPerLine, int& bytesShown, int& elementsShown) const;
  virtual bool LookupStatusDescriptor(EQuorlApiType api, const char* key, std::string& text) const;

 protected:
  CVisaGenericFormat();

  // The name of the value in the table, or null.
  const char* lookupName(const tNumNameMapInfo* table, unsigned long value) const;
};

}  // namespace nQuorlLog210
