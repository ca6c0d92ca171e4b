// The host's list of calls, as property pages reach it.
#pragma once

#include "host/host_export.h"

namespace nQuorlLog210 {

class CZebCall;

class QUORL_CLASSES_API IQuorlListCtrl {
 public:
  // The call whose property sheet is open, or null. Not owned.
  static CZebCall* GetCurrentPropertyCall();
  static void SetCurrentPropertyCall(CZebCall* call);
};

}  // namespace nQuorlLog210
