#include "viewer/list_command.h"

#include <algorithm>

#include "viewer/json_text.h"

namespace quorl {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;

namespace {
constexpr size_t kNumberWidth = 6;
constexpr size_t kStatusWidth = 10;
}  // namespace

std::string FormatListLine(const CZebCall& call) {
  std::string line;
  AppendListLine(line, call);
  return line;
}

void AppendListLine(std::string& text, const CZebCall& call) {
  // "%*u": the digits, right-aligned.
  char digits[16];
  size_t start = sizeof digits;
  unsigned number = call.GetNumber();
  do {
    digits[--start] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  const size_t numberLength = sizeof digits - start;
  if (numberLength < kNumberWidth) text.append(kNumberWidth - numberLength, ' ');
  text.append(digits + start, numberLength);
  text += "  ";
  const std::string status = call.FormatColumnText(IQuorlCall::eColumnStatus);
  text += status;
  if (status.size() < kStatusWidth) text.append(kStatusWidth - status.size(), ' ');
  text += "  ";
  text.append(static_cast<size_t>(std::max(0, call.GetIndent())), ' ');
  text += call.GetDescription();
  // The number's digits are never blank: the trimming stops inside the line.
  text.erase(text.find_last_not_of(' ') + 1);
}

std::string FormatListJson(const CZebCall& call) {
  const auto* input = call.GetInputLogger();
  std::string line = "{\"n\": " + std::to_string(call.GetNumber());
  line += ", \"thread\": " + std::to_string(input ? input->GetThreadId() : 0);
  line += ", \"indent\": " + std::to_string(call.GetIndent());
  line += ", \"description\": ";
  AppendJsonString(line, call.GetDescription());
  line += ", \"status\": ";
  AppendJsonString(line, call.FormatColumnText(IQuorlCall::eColumnStatus));
  line += '}';
  return line;
}

}  // namespace quorl
