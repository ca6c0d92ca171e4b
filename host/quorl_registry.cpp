#include "host/quorl_registry.h"

namespace nQuorlLog210 {

bool CQuorlRegistry::GetApiValue(EQuorlApiType, const char*, std::string&, bool) {
  return false;
}

}  // namespace nQuorlLog210
