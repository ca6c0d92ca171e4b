#include "format/visa_generic_format.h"

namespace nQuorlLog210 {

CVisaGenericFormat::CVisaGenericFormat() = default;
CVisaGenericFormat::CVisaGenericFormat(const CVisaGenericFormat&) {}
CVisaGenericFormat& CVisaGenericFormat::operator=(const CVisaGenericFormat&) {
  return *this;
}
CVisaGenericFormat::~CVisaGenericFormat() = default;

// Value formatting is not built yet: every operation formats nothing.
int CVisaGenericFormat::FormatCallArgScalar(const IQuorlLogger*, int, char* out, bool,
                                            unsigned long*) const {
  if (out) *out = '\0';
  return 0;
}

// Array formatting is not built yet: nothing is written.
int CVisaGenericFormat::FormatCallArgArray(const IQuorlLogger*, int, char*, bool) const {
  return 0;
}

// Dump limits are not built yet: no separator and no lines.
void CVisaGenericFormat::GetFormatLimits(bool, int, std::string& separator, int& bytesPerLine,
                                         int& headLines) const {
  separator.clear();
  bytesPerLine = 0;
  headLines = 0;
}

// Dump lines are not built yet: a value has none.
int CVisaGenericFormat::CalcNumberOfDataLines(const IQuorlLogger*, int, bool) const {
  return 0;
}

// Dump lines are not built yet: nothing shown, nothing appended.
void CVisaGenericFormat::FormatDataLine(int, const void*, char*, int, int, int& bytesShown,
                                        int& elementsShown) const {
  bytesShown = 0;
  elementsShown = 0;
}

// Status descriptions are not built yet: none is known.
bool CVisaGenericFormat::LookupStatusDescriptor(EQuorlApiType, const char*, std::string&) const {
  return false;
}

// The name tables are not built yet: no name is known.
const char* CVisaGenericFormat::lookupName(const tNumNameMapInfo*, unsigned long) const {
  return nullptr;
}

}  // namespace nQuorlLog210
