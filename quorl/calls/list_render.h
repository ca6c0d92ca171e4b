// `quorl list`: the list of captured calls.
#pragma once

#include <string>
#include <string_view>

#include "quorl/io/csv_writer.h"

#include "host/zeb_call.h"
#include "quorl/calls/call_stream.h"
#include "quorl/calls/call_timing.h"

namespace quorl {

// What --times and --color add to a line of the list.
struct ListDecoration {
  bool times = false;         // the start and duration columns
  bool color = false;         // error statuses red, calls that did not return dimmed
  bool returned = true;       // the call's output record came
  CallTiming timing;          // for the columns
  std::string_view messages;  // with --messages: the call's, after the description
};

// One line of the list: the number right-aligned in 6 columns, two blanks,
// the status left-aligned in 10, two blanks, with --times the start (six
// decimals) and the duration ("12.345ms") right-aligned in 11 columns each
// and two blanks after each (blank where there is none), the indent, the
// description, with --messages two blanks and the call's messages, and for a call that raised an
// exception two blanks, "raised " and its text; trailing blanks trimmed. No newline.
std::string FormatListLine(const nQuorlLog210::CZebCall& call, std::string_view exception = {},
                           const ListDecoration& decoration = {});
// The same line appended to text, which keeps its capacity from call to call.
void AppendListLine(std::string& text, const nQuorlLog210::CZebCall& call,
                    std::string_view exception = {}, const ListDecoration& decoration = {});
// The same as one JSON object; "exception" is there only when there is one,
// "time" and "duration" (seconds) only when the call has them.
// With messages, "messages": the call's messages as list --messages shows
// them, whole.
std::string FormatListJson(const nQuorlLog210::CZebCall& call, std::string_view exception = {},
                           const CallTiming& timing = {}, const std::string* messages = nullptr);
// The same appended to line, which keeps its capacity from call to call.
void AppendListJson(std::string& line, const nQuorlLog210::CZebCall& call,
                    std::string_view exception = {}, const CallTiming& timing = {},
                    const std::string* messages = nullptr);

struct ListOptions {
  bool json = false;
  bool times = false;     // text form: the start and duration columns
  bool color = false;     // text form: ANSI colours
  bool messages = false;  // each call's messages, from the plug-in's conversation extension
  bool csv = false;       // the fields of json as CSV rows (the header is the caller's)
};

// The columns of list --csv: every field of list --json.
inline constexpr std::string_view kListCsvColumns[] = {
    "n", "thread", "indent", "description", "status", "exception", "time", "duration", "messages"};

// The width list --messages cuts each message's text at.
constexpr size_t kListMessageWidth = 40;

// The render step of `quorl list`: each call's line and its newline.
CallStream::tRender ListRender(const ListOptions& options);

}  // namespace quorl
