// `quorl talk`: the conversation on each channel of a capture.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "quorl/calls/capture_session.h"
#include "quorl/filter/call_filter.h"
#include "quorl/io/output_sink.h"

namespace quorl {

struct TalkOptions {
  bool json = false;
  bool csv = false;      // the fields of json as CSV, with a header row
  bool blocks = false;   // hexadecimal dumps of blocks' data
  unsigned channel = 0;  // only this channel (S1 is 1); 0 for all
  std::string resource;  // only the channels opened by this name; empty for all
};

// The channel named on the command line: "S3" or "3" sets channel, any
// other text is a resource's name; false with a message in error for a
// number that is no channel's ("S0").
bool ParseChannel(const std::string& text, TalkOptions& talk, std::string& error);

int RunTalk(const SessionOptions& session, const std::optional<CallFilter>& filter,
            const TalkOptions& talk, OutputSink& out, std::ostream& diagnostics);

}  // namespace quorl
