/*
 * Looks up status texts in the registry, with the prefix choosing the key and the status the value
 * name.
 */
#include "host/quorl_localization.h"

#include <cstdio>

#include "host/quorl_registry.h"

namespace nQuorlLog210 {

bool CQuorlLocalization::LoadSatelliteResourcesIfLocalized(const char*, HINSTANCE&) {
  return false;
}

bool CQuorlLocalization::LookupStatusDescriptor(unsigned long status, const char* prefix,
                                                std::string& text) {
  // unsigned long may have 64 bits; the limit keeps the name at eight digits, so 0x15 gives
  // "00000015".
  if (!prefix || !*prefix || status > 0xFFFFFFFFul) return false;
  char name[16];
  std::snprintf(name, sizeof name, "%08lX", status);
  const std::string subKey = std::string("Software\\Quorl\\StatusDescriptions\\") + prefix;
  return CQuorlRegistry::GetStringValue(HKEY_CURRENT_USER, subKey.c_str(), name, text);
}

}  // namespace nQuorlLog210
