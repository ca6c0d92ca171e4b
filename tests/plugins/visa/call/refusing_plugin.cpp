// A plug-in whose start fails: the host must refuse it.
#include "platform/win_types.h"

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}

extern "C" __attribute__((visibility("default"))) void* QuorlNewCall() {
  return nullptr;
}
