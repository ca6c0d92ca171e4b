// What the call's property pages show: the rows of the Input and Output
// pages, the Output page's return status, the Buffer page's names and dump,
// and help on the attribute or event type that the call names.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "host/help_launcher.h"
#include "host/quorl_api_info.h"
#include "host/quorl_utility.h"
#include "plugins/visa/call/argument_pairs.h"
#include "plugins/visa/call/value_name_index.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/format/output_bounds.h"
#include "plugins/visa/format/visa_generic_format.h"
#include "plugins/visa/res/resource_ids.h"

namespace nQuorlLog210 {

namespace {

// One value of a page, in the full form.
constexpr size_t kValueRoom = 512;
// Only VISA calls name attributes and event types that help knows.
constexpr EQuorlApiType kVisaApi = static_cast<EQuorlApiType>(3);
// The exclamation icon with an OK button.
constexpr unsigned kNoHelpStyle = 0x30;

// Row-name marks of the Input page: an address argument, and the value
// found behind the address before it.
constexpr std::string_view kAddressMark = "&";
constexpr std::string_view kPointedMark = "*";

bool HasName(const char* name) {
  return name && name[0] != '\0';
}

bool StartsWith(const char* name, std::string_view mark) {
  return std::string_view(name).substr(0, mark.size()) == mark;
}

std::string Marked(std::string_view mark, const char* name) {
  std::string text(mark);
  text.append(name);
  return text;
}

// The value's text in the full form, or empty when it cannot be shown.
std::string FullText(const CVisaGenericFormat* formatter, const IQuorlLogger& record, int index) {
  if (!formatter) return {};
  char text[kValueRoom];
  COutputBounds bounds(text, sizeof text);
  text[0] = '\0';
  const int written = formatter->FormatCallArgScalar(&record, index, text, false, nullptr);
  if (written <= 0) return {};
  return std::string(text, std::min(static_cast<size_t>(written), sizeof text - 1));
}

// Keyword help on the name in the interface's help file, or the message
// that there is none.
void OpenKeywordHelp(const IQuorlLogger* input, const char* name) {
  const CQuorlApiInfo* info = input ? CQuorlApiInfo::GetQuorlApiInfo(input->GetApiType()) : nullptr;
  const std::string helpFile = info ? info->GetHelpFile() : std::string();
  if (!helpFile.empty() && name) {
    CHelpLauncher::Help(nullptr, CHelpLauncher::eKeyword, reinterpret_cast<DWORD_PTR>(name),
                        helpFile);
    return;
  }
  CQuorlUtility::SimpleMessageBox(IDS_NO_HELP_AVAILABLE, kNoHelpStyle);
}

}  // namespace

void CVISACall::SetPageInputParamData(std::vector<std::string>& names,
                                      std::vector<std::string>& values) const {
  names.clear();
  values.clear();
  const IQuorlLogger* input = GetInputLogger();
  if (!input) return;
  const IQuorlLogger& record = *input;
  const IQuorlLogger* output = GetOutputLogger();

  auto isNotedBuffer = [&](const char* name) {
    return std::any_of(m_bufferList.begin(), m_bufferList.end(),
                       [&](const tBufferInfo* buffer) { return buffer && buffer->name == name; });
  };
  // The output's names, looked up rather than walked for each argument.
  std::optional<CValueNameIndex> returned;
  if (output) returned.emplace(*output, [&](int o) { return IgnoreParameter(output, o, nullptr); });
  auto isReturned = [&](const char* name) { return returned && returned->MatchedBy(name); };

  const int count = record.GetArgCount();
  for (int i = 0; i < count; ++i) {
    const char* name = ArgName(record, i);
    if (IgnoreParameter(&record, i, nullptr) || !HasName(name)) continue;
    std::string value = FullText(m_pFormatter, record, i);
    std::string rowName;
    if (IsPair(record, i)) {
      // The address is listed; the value behind it follows unless it is a
      // buffer, whose data the Buffer page shows.
      if (isNotedBuffer(ArgName(record, i + 1))) ++i;
      rowName = StartsWith(name, kAddressMark) ? std::string(name) : Marked(kAddressMark, name);
    } else if (!StartsWith(name, kAddressMark) && isReturned(name)) {
      rowName = Marked(kAddressMark, name);
    } else if (i >= 1 && NamesMatch(ArgName(record, i - 1), name) &&
               !StartsWith(name, kPointedMark)) {
      rowName = Marked(kPointedMark, name);
    } else {
      rowName = name;
    }
    names.push_back(std::move(rowName));
    values.push_back(std::move(value));
  }
}

void CVISACall::SetPageInputButtonData(eButtonState& attribute, eButtonState& event) const {
  const IQuorlLogger* input = GetInputLogger();
  if (!input || input->GetApiType() != kVisaApi) {
    attribute = eButtonHidden;
    event = eButtonHidden;
    return;
  }
  attribute = IsKnownVisaAttribute() ? eButtonEnabled : eButtonDisabled;
  event = IsKnownVisaEvent() ? eButtonEnabled : eButtonDisabled;
}

void CVISACall::OpenAttributeHelp() const {
  OpenKeywordHelp(GetInputLogger(), GetAttributeName());
}

void CVISACall::OpenEventHelp() const {
  OpenKeywordHelp(GetInputLogger(), GetEventName());
}

void CVISACall::SetPageOutputParamData(std::vector<std::string>& names,
                                       std::vector<std::string>& values) const {
  names.clear();
  values.clear();
  const IQuorlLogger* input = GetInputLogger();
  const IQuorlLogger* output = GetOutputLogger();
  if (!input || !output) return;
  // The arguments by name, looked up rather than walked for each value.
  const CValueNameIndex arguments(*input, [](int) { return false; });
  const int outputCount = output->GetArgCount();
  for (int o = 0; o < outputCount; ++o) {
    const char* name = ArgName(*output, o);
    if (o == output->GetReturnValueIndex() || IgnoreParameter(output, o, nullptr) || !HasName(name))
      continue;
    // Listed once for each argument it was returned through; a returned
    // buffer (the argument's own type) belongs to the Buffer page.
    const uint32_t type = ArgType(*output, o);
    std::optional<std::string> text;
    arguments.ForEachMatch(name, [&](int i) {
      if (ArgType(*input, i) == type) return false;
      if (!text) text = FullText(m_pFormatter, *output, o);
      names.emplace_back(name);
      values.push_back(*text);
      return true;
    });
  }
}

void CVISACall::SetPageOutputRetvalData(std::string& returned, std::string& description) const {
  returned = GetStatus(false);
  LookUpStatusDescription(returned, description);
}

void CVISACall::SetPageBufferBufferData(std::vector<std::string>& names) const {
  names.clear();
  for (const tBufferInfo* buffer : m_bufferList)
    if (buffer) names.push_back(buffer->name);
}

void CVISACall::SetPageBufferParamData(int buffer, std::string& heading,
                                       std::vector<std::string>& lines) const {
  heading.clear();
  lines.clear();
  // The page offers only the noted buffers; any other position has nothing.
  if (buffer < 0 || static_cast<size_t>(buffer) >= m_bufferList.size() || !m_pFormatter) return;
  const tBufferInfo* info = *std::next(m_bufferList.begin(), buffer);
  if (!info) return;
  const int count = m_pFormatter->CalcNumberOfDataLines(BufferRecord(*info), info->index, true);
  // An empty buffer has no lines and no heading.
  if (count <= 0) return;
  lines.assign(static_cast<size_t>(count), std::string());
  FormatDataList(lines.data(), heading, info, true, -1);
}

}  // namespace nQuorlLog210
