// The library's entry: start and stop of the plug-in.
#include <new>

#include "host/quorl_localization.h"
#include "platform/extension_module.h"
#include "platform/module_instance.h"
#include "platform/win_types.h"
#include "plugins/visa/call/status_ini_files.h"
#include "plugins/visa/res/plugin_resources.h"

namespace {

AFX_EXTENSION_MODULE g_visaModule;

BOOL Attach(HINSTANCE instance) {
  SetModuleResources(instance, &g_visaPluginResources);
  if (!AfxInitExtensionModule(g_visaModule, instance)) return FALSE;
  nQuorlLog210::SetUpStatusIniFiles();
  HINSTANCE satellite = nullptr;
  if (nQuorlLog210::CQuorlLocalization::LoadSatelliteResourcesIfLocalized("VRes", satellite) &&
      satellite)
    g_visaModule.hResource = satellite;
  // The link object makes the program's framework find our resources; the
  // framework deletes it when the module is terminated.
  auto* link = new (std::nothrow) CDynLinkLibrary(g_visaModule);
  return link ? TRUE : FALSE;
}

BOOL Detach() {
  if (g_visaModule.hResource && g_visaModule.hResource != g_visaModule.hModule)
    FreeLibrary(g_visaModule.hResource);
  AfxTermExtensionModule(g_visaModule);
  return TRUE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason,
                                                               LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return Attach(instance);
    case DLL_PROCESS_DETACH:
      return Detach();
    default:
      return TRUE;
  }
}
