/*
 * Keeps one settings object for the whole process, reached through a static pointer, and refreshes
 * it from the registry.
 */
#include "host/app_settings.h"

#include "host/quorl_registry.h"

namespace nQuorlLog210 {

namespace {
CAppSettings g_appSettings;
}

CAppSettings* CQuorlCallBaseImpl::sm_pAppSettings = &g_appSettings;

void CQuorlCallBaseImpl::LoadAppSettings() {
  DWORD omit = 0;
  // The && tests omit only after the lookup has succeeded.
  sm_pAppSettings->OmitBufferContents =
      CQuorlRegistry::GetDwordValue(HKEY_CURRENT_USER, "Software\\Quorl\\Settings",
                                    "OmitBufferContents", omit) &&
      omit != 0;
}

}  // namespace nQuorlLog210
