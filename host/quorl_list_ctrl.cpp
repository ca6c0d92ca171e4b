/*
 * Holds the one borrowed call pointer that property pages read; reset it before that call is
 * destroyed.
 */
#include "host/quorl_list_ctrl.h"

namespace nQuorlLog210 {

namespace {
CZebCall* g_currentPropertyCall = nullptr;
}

CZebCall* IQuorlListCtrl::GetCurrentPropertyCall() {
  return g_currentPropertyCall;
}
void IQuorlListCtrl::SetCurrentPropertyCall(CZebCall* call) {
  g_currentPropertyCall = call;
}

}  // namespace nQuorlLog210
