/*
 * Hands out one lasting record per interface number and looks up its help file in the registry on
 * each request.
 */
#include "host/quorl_api_info.h"

#include <vector>

#include "host/quorl_registry.h"

namespace nQuorlLog210 {

const CQuorlApiInfo* CQuorlApiInfo::GetQuorlApiInfo(EQuorlApiType api) {
  static const std::vector<CQuorlApiInfo> infos = [] {
    std::vector<CQuorlApiInfo> all;
    // Numbers start at 0 and have no gaps, so a record's position equals its number.
    for (int type = eQuorlApiTypeFirst; type <= eQuorlApiTypeLast; ++type)
      all.push_back(CQuorlApiInfo(static_cast<EQuorlApiType>(type)));
    return all;
  }();
  // -1 fails IsValidApiType, so GetHelpFile returns an empty text for this record.
  static const CQuorlApiInfo unknown(static_cast<EQuorlApiType>(-1));
  return IsValidApiType(api) ? &infos[static_cast<size_t>(api)] : &unknown;
}

std::string CQuorlApiInfo::GetHelpFile() const {
  std::string helpFile;
  if (IsValidApiType(m_api) && CQuorlRegistry::GetApiValue(m_api, "HelpFile", helpFile, false))
    return helpFile;
  return {};
}

}  // namespace nQuorlLog210
