// The host's application settings, as call objects read them.
#pragma once

#include "host/host_export.h"

namespace nQuorlLog210 {

struct CAppSettings {
  // Export writes no dumps of call buffers.
  bool OmitBufferContents = false;
};

class QUORL_CLASSES_API CQuorlCallBaseImpl {
 public:
  // Never null: the host's settings of this run.
  static CAppSettings* sm_pAppSettings;

  // Reads the settings from HKEY_CURRENT_USER\Software\Quorl\Settings:
  // "OmitBufferContents", a dword, true when not 0; a setting that is missing
  // or not a dword is false.
  static void LoadAppSettings();
};

}  // namespace nQuorlLog210
