// `quorl props`: the property sheets of captured calls, as a person sees them.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "quorl/calls/capture_session.h"

namespace quorl {

struct PropsOptions {
  std::vector<unsigned> calls;  // shown in turn on one sheet
  bool json = false;
  // The tab clicked after each call's sheet is shown.
  std::optional<int> page;
  // On the last call's sheet, before it is shown: the entry chosen in the
  // first drop-down list, and the button clicked.
  std::optional<int> buffer;
  std::optional<int> click;
};

// Reads the capture up to the calls named, shows their sheets in turn and
// writes each rendering to out. Returns the exit status; a call that is not
// in the capture is an error, with nothing written.
int RunProps(const SessionOptions& session, const PropsOptions& props, OutputSink& out,
             std::ostream& diagnostics);

}  // namespace quorl
