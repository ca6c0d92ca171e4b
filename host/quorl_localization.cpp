#include "host/quorl_localization.h"

namespace nQuorlLog210 {

bool CQuorlLocalization::LoadSatelliteResourcesIfLocalized(const char*, HINSTANCE&) {
  return false;
}

bool CQuorlLocalization::LookupStatusDescriptor(unsigned long, const char*, std::string&) {
  return false;
}

}  // namespace nQuorlLog210
