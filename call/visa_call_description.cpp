// The call's description line and its status column.
#include "call/argument_pairs.h"
#include "call/description_line.h"
#include "call/visa_call.h"
#include "format/output_bounds.h"
#include "format/visa_generic_format.h"

namespace nQuorlLog210 {

namespace {
constexpr std::string_view kSeparator = ", ";
constexpr size_t kStatusRoom = 80;
}  // namespace

void CVISACall::FormatCallDescriptionInput() {
  const IQuorlLogger* input = GetInputLogger();
  if (!input) return;
  const IQuorlLogger& record = *input;
  const int count = record.GetArgCount();
  CDescriptionLine line;
  line.Append(record.GetFunctionName());
  line.Append(" (");
  auto scalar = [&](int index) {
    line.AppendFormatted([&](char* out) {
      return m_pFormatter->FormatCallArgScalar(&record, index, out, true, &m_ulAttrEventId);
    });
  };
  bool separate = false;
  for (int i = 0; i < count; ++i) {
    if (separate) line.Append(kSeparator);
    separate = true;
    if (i == count - 1) {
      scalar(i);
      continue;
    }
    // The separator is already written: an ignored argument takes the place
    // of the next one's, so no two separators follow each other.
    if (IgnoreParameter(&record, i, nullptr)) {
      separate = false;
      continue;
    }
    if (!IsPair(record, i)) {
      scalar(i);
      continue;
    }
    // Only the value behind the address is shown, and a pair ending the
    // record shows it once.
    const int pointed = ++i;
    if (ArgType(record, pointed - 1) == ArgType(record, pointed)) {
      NoteBuffer(ArgName(record, pointed), kInputRecord, pointed);
      line.AppendFormatted(
          [&](char* out) { return m_pFormatter->FormatCallArgArray(&record, pointed, out, true); });
    } else {
      scalar(pointed);
    }
  }
  line.Append(")");
  m_strDescription.assign(line.Text());
}

void CVISACall::FormatCallDescriptionOutput() {
  const IQuorlLogger* input = GetInputLogger();
  const IQuorlLogger* output = GetOutputLogger();
  if (!input || !output) return;
  const IQuorlLogger& record = *input;
  const IQuorlLogger& returned = *output;
  const int count = record.GetArgCount();
  CDescriptionLine line;
  line.Append(record.GetFunctionName());
  line.Append(" (");
  auto show = [&](const IQuorlLogger& from, int index, bool asArray) {
    line.AppendFormatted([&](char* out) {
      return asArray ? m_pFormatter->FormatCallArgArray(&from, index, out, true)
                     : m_pFormatter->FormatCallArgScalar(&from, index, out, true, nullptr);
    });
  };
  int o = 0;
  bool separate = false;
  for (int i = 0; i < count; ++i) {
    bool returnedFlag = false;
    if (IgnoreParameter(&record, i, &returnedFlag)) {
      if (returnedFlag) ++o;
      continue;
    }
    if (separate) line.Append(kSeparator);
    separate = true;
    // Past the last returned value the name at o is absent and matches
    // nothing.
    if (NamesMatch(ArgName(record, i), ArgName(returned, o))) {
      const bool buffer = ArgType(record, i) == ArgType(returned, o);
      if (buffer) NoteBuffer(ArgName(returned, o), kOutputRecord, o);
      show(returned, o, buffer);
      ++o;
      // The returned value stands for the whole argument, the value that
      // was passed behind its address included.
      if (IsPair(record, i)) ++i;
      continue;
    }
    if (IsPair(record, i)) {
      ++i;
      show(record, i, ArgType(record, i - 1) == ArgType(record, i));
    } else {
      show(record, i, false);
    }
  }
  line.Append(")");
  m_strDescription.assign(line.Text());
}

std::string CVISACall::GetStatus(bool compact) const {
  const IQuorlLogger* output = GetOutputLogger();
  if (!output || output->GetReturnValueIndex() == -1) return {};
  char status[kStatusRoom];
  COutputBounds bounds(status, sizeof status);
  const int written = m_pFormatter->FormatCallArgScalar(output, output->GetReturnValueIndex(),
                                                        status, compact, nullptr);
  return std::string(status, written > 0 ? static_cast<size_t>(written) : 0);
}

std::string CVISACall::FormatColumnText(eColumnId column) const {
  if (column == eColumnStatus) return GetStatus(true);
  return CZebCall::FormatColumnText(column);
}

}  // namespace nQuorlLog210
