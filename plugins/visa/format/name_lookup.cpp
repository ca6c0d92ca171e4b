// Looking a code up in a name table.
#include "plugins/visa/format/visa_generic_format.h"

namespace nQuorlLog210 {

// A linear walk in table order: the first matching row wins. The ending
// row's value is never compared, so a table's 0 is only found where a named
// row holds it.
const char* CVisaGenericFormat::lookupName(const tNumNameMapInfo* table,
                                           unsigned long value) const {
  if (!table) return nullptr;
  for (const tNumNameMapInfo* row = table; row->pszName; ++row) {
    if (row->ulValue == value) return row->pszName;
  }
  return nullptr;
}

}  // namespace nQuorlLog210
