/*
 * Parses the channel argument and prints a capture's conversation line by line. RunTalk pulls
 * calls from the source into a Conversation, whose callback drops lines of other channels or
 * resources and writes the rest to the sink as CSV, JSON or plain text. The exit status is settled
 * only after the sink is flushed, and a write error outranks the source's status.
 */
#include "quorl/talk/talk_command.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "capture/control_bytes.h"
#include "quorl/command_line/decimal_argument.h"
#include "quorl/io/csv_writer.h"
#include "quorl/talk/conversation.h"
#include "quorl/talk/talk_call_source.h"

namespace quorl {

bool ParseChannel(const std::string& text, TalkOptions& talk, std::string& error) {
  const std::string digits = text.starts_with('S') ? text.substr(1) : text;
  // A lone "S" or a mixed text such as "S3x" counts as a resource's name.
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    talk.resource = text;
    return true;
  }
  // The lower bound keeps 0 out of channel, where it would select all channels.
  const auto value =
      ParseDecimal("--channel", digits, 1, std::numeric_limits<unsigned>::max(), error);
  if (!value) {
    error = "--channel: \"" + text + "\" is not a channel (S1, S2, ...)";
    return false;
  }
  talk.channel = static_cast<unsigned>(*value);
  return true;
}

int RunTalk(const SessionOptions& session, const std::optional<CallFilter>& filter,
            const TalkOptions& talk, OutputSink& out, std::ostream& diagnostics) {
  TalkCallSource source;
  const int status = source.Open(session, "talk", diagnostics, nullptr, filter ? &*filter : nullptr,
                                 TalkFacts::kConversation);
  if (status != kExitOk) return status;
  std::string text;
  std::string json;
  std::optional<CsvFromJson> csv;
  if (talk.csv) {
    // Written before any call is read, so a capture without lines still gives the header row.
    csv.emplace(kTalkCsvColumns);
    csv->AppendHeader(text);
    out.Write(text);
  }
  bool named = false;  // a line of the channels of talk.resource came
  Conversation conversation([&](const TalkLine& line) {
    if (talk.channel != 0 && line.channel != talk.channel) return;
    if (!talk.resource.empty()) {
      if (line.resource != talk.resource) return;
      named = true;
    }
    text.clear();
    if (csv) {
      json.clear();
      AppendTalkJson(json, line, talk.blocks);
      csv->AppendRowOrThrow(text, json);
      out.Write(text);
      return;
    }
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
  const int read = source.Status(diagnostics);
  // named is final only once the calls are read, so an unmatched resource is reported here; a
  // fatal read status is returned as it is.
  if (read != kExitFatal && !talk.resource.empty() && !named) {
    diagnostics << "quorl: --channel: \"" << Escaped(talk.resource)
                << "\" is not a channel (S1, S2, ...) nor the resource of one in the capture\n";
    return kExitFatal;
  }
  return read;
}

}  // namespace quorl
