// Where the status-description files of the traced interfaces are.
#pragma once

namespace nQuorlLog210 {

// Fills the VXI interface's entry of CVISACall::csApiStatusIniFiles from the
// install folder that its driver software recorded in the registry. Called
// once when the library starts.
void SetUpStatusIniFiles();

}  // namespace nQuorlLog210
