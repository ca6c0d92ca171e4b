// `quorl view`: the capture in a web browser.
#pragma once

#include <iosfwd>
#include <string>

#include "quorl/calls/capture_session.h"

namespace quorl {

class OutputSink;

struct ViewOptions {
  std::string address = "127.0.0.1";
  int port = 0;        // 0: a free port that the system picks
  bool open = true;    // opens the page with xdg-open, when there is one
  std::string filter;  // --filter: the page starts with it (checked already)
};

// Reads the capture, serves it until SIGINT or SIGTERM, and returns the exit
// status. The page's address goes to out at once (a failed write ends it with 2);
// messages to diagnostics.
int RunView(const SessionOptions& session, const ViewOptions& view, OutputSink& out,
            std::ostream& diagnostics);

}  // namespace quorl
