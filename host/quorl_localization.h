// Localised resources and the host's own status descriptions.
#pragma once

#include <string>

#include "host/host_export.h"
#include "platform/win_types.h"

namespace nQuorlLog210 {

class QUORL_CLASSES_API CQuorlLocalization {
 public:
  // True, and a resource module for the library with this base name, when
  // the host has localised resources for it. The host ships none yet.
  static bool LoadSatelliteResourcesIfLocalized(const char* baseName, HINSTANCE& module);
  // True, and the host's description of the status under the prefix, when
  // the host knows one: the string value named by the status's eight
  // upper-case hexadecimal digits ("BFFF0015") under
  // HKEY_CURRENT_USER\Software\Quorl\StatusDescriptions\PREFIX. A null or
  // empty prefix, or a status wider than 32 bits, has none; text is then
  // left as it was.
  static bool LookupStatusDescriptor(unsigned long status, const char* prefix, std::string& text);
};

}  // namespace nQuorlLog210
