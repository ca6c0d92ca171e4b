#include "quorl/calls/list_render.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "capture/control_bytes.h"
#include "quorl/calls/call_selection.h"
#include "quorl/io/json_writer.h"
#include "quorl/talk/message_text.h"

namespace quorl {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;

namespace {
constexpr size_t kNumberWidth = 6;
constexpr size_t kStatusWidth = 10;
constexpr size_t kTimeWidth = 11;
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kReset = "\x1b[0m";

void AppendRightAligned(std::string& text, std::string_view value) {
  if (value.size() < kTimeWidth) text.append(kTimeWidth - value.size(), ' ');
  text += value;
  text += "  ";
}

void AppendTimes(std::string& text, const CallTiming& timing) {
  char start[400] = "";
  if (timing.start) std::snprintf(start, sizeof start, "%.6f", *timing.start);
  AppendRightAligned(text, start);
  AppendRightAligned(text, timing.duration ? FormatMilliseconds(*timing.duration) : "");
}
}  // namespace

std::string FormatListLine(const CZebCall& call, std::string_view exception,
                           const ListDecoration& decoration) {
  std::string line;
  AppendListLine(line, call, exception, decoration);
  return line;
}

void AppendListLine(std::string& text, const CZebCall& call, std::string_view exception,
                    const ListDecoration& decoration) {
  const size_t lineStart = text.size();
  // "%*u" and the two blanks after it, right-aligned in a field of blanks.
  char number[kNumberWidth + 16];
  std::memset(number, ' ', sizeof number);
  size_t start = sizeof number - 2;
  unsigned value = call.GetNumber();
  do {
    number[--start] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  start = std::min(start, sizeof number - 2 - kNumberWidth);
  text.append(number + start, sizeof number - start);
  const std::string status = Escaped(call.FormatColumnText(IQuorlCall::eColumnStatus));
  const bool red = decoration.color && !status.empty() && call.ErrorReturned();
  if (red) text += kRed;
  text += status;
  if (red) text += kReset;
  // The status's padding, the two blanks after it and the indent, at once.
  // The indent shown stops at the deepest the host shows, so that calls
  // nested without end do not make lines without end; --json has it whole.
  const size_t padding = status.size() < kStatusWidth ? kStatusWidth - status.size() : 0;
  const int indent = std::clamp(call.GetIndent(), 0, call.GetNormalMaxViewableIndentLevel());
  if (decoration.times) {
    text.append(padding + 2, ' ');
    AppendTimes(text, decoration.timing);
    text.append(static_cast<size_t>(indent), ' ');
  } else {
    text.append(padding + 2 + static_cast<size_t>(indent), ' ');
  }
  // A line per call, whatever bytes its texts hold.
  AppendEscaped(text, call.GetDescription());
  if (!decoration.messages.empty()) {
    text += "  ";
    text += decoration.messages;
  }
  if (!exception.empty()) {
    text += "  raised ";
    AppendEscaped(text, exception);
  }
  // The number's digits are never blank: the trimming stops inside the line.
  text.erase(text.find_last_not_of(' ') + 1);
  if (decoration.color && !decoration.returned) {
    text.insert(lineStart, kDim);
    text += kReset;
  }
}

std::string FormatListJson(const CZebCall& call, std::string_view exception,
                           const CallTiming& timing, const std::string* messages) {
  std::string line;
  AppendListJson(line, call, exception, timing, messages);
  return line;
}

void AppendListJson(std::string& line, const CZebCall& call, std::string_view exception,
                    const CallTiming& timing, const std::string* messages) {
  const auto* input = call.GetInputLogger();
  JsonWriter json(line);
  json.BeginObject()
      .Key("n")
      .Number(call.GetNumber())
      .Key("thread")
      .Number(input ? input->GetThreadId() : 0)
      .Key("indent")
      .Number(call.GetIndent())
      .Key("description")
      .String(call.GetDescription())
      .Key("status")
      .String(call.FormatColumnText(IQuorlCall::eColumnStatus));
  // Only when there is one, so that the lines of other calls stay as they were.
  if (!exception.empty()) json.Key("exception").String(exception);
  // Nanoseconds: the recorders' clocks read no finer.
  if (timing.start) json.Key("time").Real(*timing.start, 9);
  if (timing.duration) json.Key("duration").Real(*timing.duration, 9);
  if (messages) json.Key("messages").String(*messages);
  json.EndObject();
}

CallStream::tRender ListRender(const ListOptions& options) {
  // Each line goes out in one piece, built in text that keeps its capacity.
  // The messages' reader is shared, so that the render step stays copyable.
  auto messages = options.messages ? std::make_shared<CallMessages>() : nullptr;
  auto csv = options.csv ? std::make_shared<CsvFromJson>(kListCsvColumns) : nullptr;
  return [options, text = std::string(), messages, csv, summary = std::string()](
             CZebCall& call, const CallStream::tOutcome& outcome,
             const CallStream::tEmit& emit) mutable {
    text.clear();
    summary.clear();
    if (messages) {
      CallFacts facts;
      messages->Describe(call, outcome, facts);
      AppendMessagesSummary(summary, messages->Facts(),
                            options.json || csv ? 0 : kListMessageWidth);
    }
    if (options.json || csv) {
      AppendListJson(text, call, outcome.exception, TimingOf(call, outcome),
                     messages ? &summary : nullptr);
      if (csv) {
        const std::string json = std::move(text);
        text.clear();
        csv->AppendRowOrThrow(text, json);
        emit(text);
        return;
      }
    } else {
      ListDecoration decoration;
      decoration.messages = summary;
      decoration.times = options.times;
      decoration.color = options.color;
      decoration.returned = outcome.returned;
      if (options.times) decoration.timing = TimingOf(call, outcome);
      AppendListLine(text, call, outcome.exception, decoration);
    }
    text += '\n';
    emit(text);
  };
}

}  // namespace quorl
