// The host's own descriptions of statuses.
#include <cctype>
#include <cstdlib>

#include "host/quorl_localization.h"
#include "host/quorl_registry.h"
#include "plugins/visa/format/visa_generic_format.h"

namespace nQuorlLog210 {

bool CVisaGenericFormat::LookupStatusDescriptor(EQuorlApiType api, const char* key,
                                                std::string& text) const {
  std::string prefix;
  if (!CQuorlRegistry::GetApiValue(api, "StatusPrefix", prefix, false)) return false;
  if (!key) return false;
  // Read as "%lX" reads it: blanks, then hexadecimal digits.
  const char* digits = key;
  while (std::isspace(static_cast<unsigned char>(*digits))) ++digits;
  if (!std::isxdigit(static_cast<unsigned char>(*digits))) return false;
  const unsigned long status = std::strtoul(digits, nullptr, 16);
  return CQuorlLocalization::LookupStatusDescriptor(status, prefix.c_str(), text);
}

}  // namespace nQuorlLog210
