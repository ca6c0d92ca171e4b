// `quorl diff`: what changed between two captures.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "quorl/calls/capture_session.h"
#include "quorl/io/output_sink.h"

namespace quorl {

struct DiffOptions {
  std::string captureB;  // the first capture is the session's
  size_t context = 3;    // items of context around each change
  size_t limit = 10000;  // differences past which the comparison stops
  bool talk = false;     // compare the conversations instead of the calls
  bool json = false;     // one object per hunk
  bool color = false;    // of the text
};

// Exit status as diff's: 0 the same, 1 different, 2 trouble (a capture that
// cannot be read, or has rejected lines; a failed write).
int RunDiff(const SessionOptions& session, const DiffOptions& diff, OutputSink& out,
            std::ostream& diagnostics);

}  // namespace quorl
