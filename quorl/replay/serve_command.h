// `quorl replay --serve`: a capture's byte-stream channels served on TCP,
// so that any program can talk to the recorded instruments.
#pragma once

#include <iosfwd>
#include <string>

#include "quorl/calls/capture_session.h"

namespace quorl {

class OutputSink;

struct ServeOptions {
  std::string address = "127.0.0.1";
  int port = 0;  // the first channel's; the next ones follow it. 0: free ones
};

// Reads the capture, listens for each byte-stream channel, prints where
// (a failed write ends it with 2), and serves until SIGINT or SIGTERM; the
// exit status is then the reading's (0, or 1 when lines were rejected).
int RunReplayServe(const SessionOptions& session, const ServeOptions& serve, OutputSink& out,
                   std::ostream& diagnostics);

}  // namespace quorl
