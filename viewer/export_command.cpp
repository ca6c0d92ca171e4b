#include "viewer/export_command.h"

#include <string>
#include <vector>

#include "viewer/json_text.h"

namespace quorl {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;

namespace {

// The host asks how many lines the call needs and gives it that many empty
// strings to fill.
std::vector<std::string> ExportLines(const CZebCall& call, IQuorlCall::eCallExportUse use) {
  const int count = call.GetNumberOfLinesToExport(use);
  std::vector<std::string> lines(count > 0 ? static_cast<size_t>(count) : 0);
  if (!lines.empty()) call.FormatForOutput(lines.data(), count, use);
  return lines;
}

}  // namespace

void EmitExportText(const CZebCall& call, IQuorlCall::eCallExportUse use,
                    const CallStream::tEmit& emit) {
  for (const std::string& line : ExportLines(call, use)) {
    emit(line);
    emit("\n");
  }
  emit("\n");
}

void EmitExportJson(const CZebCall& call, IQuorlCall::eCallExportUse use,
                    const CallStream::tEmit& emit) {
  emit("{\"n\": " + std::to_string(call.GetNumber()) + ", \"lines\": [");
  std::string text;
  bool first = true;
  for (const std::string& line : ExportLines(call, use)) {
    text.clear();
    if (!first) text += ", ";
    first = false;
    AppendJsonString(text, line);
    emit(text);
  }
  emit("]}\n");
}

}  // namespace quorl
