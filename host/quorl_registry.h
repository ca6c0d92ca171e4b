// The host's settings per traced interface, and reading the host's other
// settings from the registry.
#pragma once

#include <string>

#include "host/host_export.h"
#include "host/quorl_api_type.h"
#include "platform/registry.h"

namespace nQuorlLog210 {

class QUORL_CLASSES_API CQuorlRegistry {
 public:
  // True, and the value, when the host has the named string setting for the
  // interface: the value of that name under
  // HKEY_CURRENT_USER\Software\Quorl\Api\N, N the interface's number. False
  // for a number outside the host's range and for a value that is not a
  // string; value is then left as it was. The host keeps no log, so
  // reportMissing changes nothing: a missing setting is simply none.
  static bool GetApiValue(EQuorlApiType api, const char* name, std::string& value,
                          bool reportMissing);

  // True, and the text, when subKey below root has a string value of that
  // name (null: the default value), however long it is.
  static bool GetStringValue(HKEY root, const char* subKey, const char* name, std::string& value);
  // True, and the number, when subKey below root has a dword value of that
  // name.
  static bool GetDwordValue(HKEY root, const char* subKey, const char* name, DWORD& value);
};

}  // namespace nQuorlLog210
