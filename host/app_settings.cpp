#include "host/app_settings.h"

namespace nQuorlLog210 {

namespace {
CAppSettings g_appSettings;
}

CAppSettings* CQuorlCallBaseImpl::sm_pAppSettings = &g_appSettings;

}  // namespace nQuorlLog210
