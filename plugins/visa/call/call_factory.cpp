// The factory through which the host creates the plug-in's call objects.
#include <new>

#include "plugins/visa/call/visa_call.h"

extern "C" QUORL_VISA_API nQuorlLog210::CZebCall* QuorlNewCall() {
  return new (std::nothrow) nQuorlLog210::CVISACall;
}
