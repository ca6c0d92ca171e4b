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
};

}  // namespace nQuorlLog210
