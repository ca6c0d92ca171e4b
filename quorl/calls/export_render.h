// `quorl export`: the text export of captured calls.
#pragma once

#include "host/zeb_call.h"
#include "quorl/calls/call_stream.h"

namespace quorl {

// Emits the call's export lines for the use: each line and its newline,
// then an empty line.
void EmitExportText(const nQuorlLog210::CZebCall& call,
                    nQuorlLog210::IQuorlCall::eCallExportUse use, const CallStream::tEmit& emit);
// The same as one JSON object and its newline: {"n": 1, "lines": ["...", ...]}.
void EmitExportJson(const nQuorlLog210::CZebCall& call,
                    nQuorlLog210::IQuorlCall::eCallExportUse use, const CallStream::tEmit& emit);

}  // namespace quorl
