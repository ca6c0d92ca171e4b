// quorl --version: the program's version and the plug-in it loads.
#pragma once

#include <iosfwd>

#include "quorl/calls/capture_session.h"

namespace quorl {

// Writes "quorl N.N.N" and the plug-in's line ("plug-in:
// nQuorlLog210::CVISACall (PATH)", the class of the call objects its
// factory makes) to out; kExitFatal, after the reason, when the plug-in
// cannot be loaded.
int RunVersion(const SessionOptions& options, std::ostream& out, std::ostream& diagnostics);

}  // namespace quorl
