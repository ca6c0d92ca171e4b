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
  // the host knows one. The host knows none yet.
  static bool LookupStatusDescriptor(unsigned long status, const char* prefix, std::string& text);
};

}  // namespace nQuorlLog210
