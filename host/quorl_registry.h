// The host's settings per traced interface.
#pragma once

#include <string>

#include "host/host_export.h"
#include "host/quorl_api_type.h"

namespace nQuorlLog210 {

class QUORL_CLASSES_API CQuorlRegistry {
 public:
  // True, and the value, when the host has the named setting for the
  // interface. With reportMissing a missing setting is also noted in the
  // host's log; the host keeps no settings yet, so every query answers none.
  static bool GetApiValue(EQuorlApiType api, const char* name, std::string& value,
                          bool reportMissing);
};

}  // namespace nQuorlLog210
