#include "viewer/list_command.h"

#include <algorithm>
#include <cstdio>

#include "viewer/json_text.h"

namespace quorl {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;

namespace {
constexpr int kNumberWidth = 6;
constexpr size_t kStatusWidth = 10;
}  // namespace

std::string FormatListLine(const CZebCall& call) {
  char number[16];
  std::snprintf(number, sizeof number, "%*u", kNumberWidth, call.GetNumber());
  const std::string status = call.FormatColumnText(IQuorlCall::eColumnStatus);
  const std::string& description = call.GetDescription();
  std::string line;
  line.reserve(kNumberWidth + kStatusWidth + 4 + description.size() + 16);
  line += number;
  line += "  ";
  line += status;
  if (status.size() < kStatusWidth) line.append(kStatusWidth - status.size(), ' ');
  line += "  ";
  line.append(static_cast<size_t>(std::max(0, call.GetIndent())), ' ');
  line += description;
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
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
