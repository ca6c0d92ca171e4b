#include "quorl/talk/talk_command.h"

#include <limits>
#include <ostream>

#include "quorl/command_line/decimal_argument.h"
#include "quorl/talk/conversation.h"
#include "quorl/talk/talk_call_source.h"

namespace quorl {

unsigned ParseChannel(const std::string& text, std::string& error) {
  const std::string digits = text.starts_with('S') ? text.substr(1) : text;
  const auto value =
      ParseDecimal("--channel", digits, 1, std::numeric_limits<unsigned>::max(), error);
  if (!value) {
    error = "--channel: \"" + text + "\" is not a channel (S1, S2, ...)";
    return 0;
  }
  return static_cast<unsigned>(*value);
}

int RunTalk(const SessionOptions& session, const std::optional<CallFilter>& filter,
            const TalkOptions& talk, OutputSink& out, std::ostream& diagnostics) {
  TalkCallSource source;
  const int status =
      source.Open(session, "talk", diagnostics, nullptr, filter ? &*filter : nullptr);
  if (status != kExitOk) return status;
  std::string text;
  Conversation conversation([&](const TalkLine& line) {
    if (talk.channel != 0 && line.channel != talk.channel) return;
    text.clear();
    if (talk.json) {
      AppendTalkJson(text, line, talk.blocks);
    } else {
      AppendTalkLine(text, line);
    }
    text += '\n';
    if (talk.blocks && !talk.json) AppendBlockDump(text, line);
    out.Write(text);
  });
  TalkCall call;
  while (!out.Failed() && source.Next(call)) conversation.Add(call);
  if (!out.Failed() && !source.Failed()) conversation.Finish();
  if (!out.Flush()) return ReportWriteError(out, diagnostics);
  return source.Status(diagnostics);
}

}  // namespace quorl
