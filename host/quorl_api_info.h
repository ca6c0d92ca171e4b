// What the host knows of each traced interface.
#pragma once

#include <string>

#include "host/host_export.h"
#include "host/quorl_api_type.h"

namespace nQuorlLog210 {

class QUORL_CLASSES_API CQuorlApiInfo {
 public:
  // The record of the interface (any number: an unknown one has no help
  // file). It lives as long as the host library.
  static const CQuorlApiInfo* GetQuorlApiInfo(EQuorlApiType api);

  EQuorlApiType GetApiType() const { return m_api; }
  // The interface's help file: the host setting "HelpFile", or empty.
  std::string GetHelpFile() const;

 private:
  explicit CQuorlApiInfo(EQuorlApiType api) : m_api(api) {}
  EQuorlApiType m_api;
};

}  // namespace nQuorlLog210
