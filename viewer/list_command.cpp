#include "viewer/list_command.h"

#include <algorithm>
#include <cstring>

#include "viewer/json_writer.h"

namespace quorl {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;

namespace {
constexpr size_t kNumberWidth = 6;
constexpr size_t kStatusWidth = 10;
}  // namespace

std::string FormatListLine(const CZebCall& call, std::string_view exception) {
  std::string line;
  AppendListLine(line, call, exception);
  return line;
}

void AppendListLine(std::string& text, const CZebCall& call, std::string_view exception) {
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
  const std::string status = call.FormatColumnText(IQuorlCall::eColumnStatus);
  text += status;
  // The status's padding, the two blanks after it and the indent, at once.
  // The indent shown stops at the deepest the host shows, so that calls
  // nested without end do not make lines without end; --json has it whole.
  const size_t padding = status.size() < kStatusWidth ? kStatusWidth - status.size() : 0;
  const int indent = std::clamp(call.GetIndent(), 0, call.GetNormalMaxViewableIndentLevel());
  text.append(padding + 2 + static_cast<size_t>(indent), ' ');
  text += call.GetDescription();
  if (!exception.empty()) {
    text += "  raised ";
    text += exception;
  }
  // The number's digits are never blank: the trimming stops inside the line.
  text.erase(text.find_last_not_of(' ') + 1);
}

std::string FormatListJson(const CZebCall& call, std::string_view exception) {
  const auto* input = call.GetInputLogger();
  std::string line;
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
  json.EndObject();
  return line;
}

}  // namespace quorl
