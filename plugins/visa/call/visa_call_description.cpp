// The call's description line and its status column.
#include "plugins/visa/call/argument_pairs.h"
#include "plugins/visa/call/description_line.h"
#include "plugins/visa/call/record_values.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/format/output_bounds.h"
#include "plugins/visa/format/visa_format.h"

namespace nQuorlLog210 {

namespace {
constexpr std::string_view kSeparator = ", ";
constexpr size_t kStatusRoom = 80;
}  // namespace

const CVisaFormat& CVISACall::Formatter() const {
  return *static_cast<const CVisaFormat*>(m_pFormatter);
}

// The formatter is always the shared CVisaFormat: its entries for values
// already read spare the record's queries and the bounds' look-ups. An
// absent value takes the formatter's own path, with the bounds declared.
inline int CVISACall::FormatScalarIn(const CRecordValues& values, int index, char* out, size_t room,
                                     bool compact, unsigned long* pAttrEventId) const {
  uint32_t type = 0;
  int size = 0;
  if (!values.TypeAndSize(index, type, size))
    return FormatAbsentScalar(values.Record(), index, out, room, compact, pAttrEventId);
  return Formatter().FormatScalarOfType(values.Record(), index, type, size, out, room, compact,
                                        pAttrEventId);
}

inline int CVISACall::FormatArrayIn(const CRecordValues& values, int index, char* out, size_t room,
                                    bool compact) const {
  uint32_t type = 0;
  int size = 0;
  if (!values.TypeAndSize(index, type, size))
    return FormatAbsentArray(values.Record(), index, out, room, compact);
  return Formatter().FormatArrayOfType(values.Record(), index, type, size, out, room, compact);
}

void CVISACall::FormatCallDescriptionInput() {
  const IQuorlLogger* input = GetInputLogger();
  if (!input) return;
  m_inputValues.Read(*input);
  const CRecordValues& record = m_inputValues;
  const int count = record.Count();
  CDescriptionLine line;
  line.Append(input->GetFunctionName());
  line.Append(" (");
  auto scalar = [&](int index) {
    line.AppendFormatted([&](char* out, size_t room) {
      return FormatScalarIn(record, index, out, room, true, &m_ulAttrEventId);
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
    if (IgnoreParameter(input, i, nullptr)) {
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
    if (record.Type(pointed - 1) == record.Type(pointed)) {
      NoteBuffer(record.Name(pointed), kInputRecord, pointed);
      line.AppendFormatted(
          [&](char* out, size_t room) { return FormatArrayIn(record, pointed, out, room, true); });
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
  if (!m_inputValues.AreOf(input)) m_inputValues.Read(*input);
  const CRecordValues& record = m_inputValues;
  const CRecordValues returned(*output);
  const int count = record.Count();
  CDescriptionLine line;
  line.Append(input->GetFunctionName());
  line.Append(" (");
  auto show = [&](const CRecordValues& from, int index, bool asArray) {
    line.AppendFormatted([&](char* out, size_t room) {
      return asArray ? FormatArrayIn(from, index, out, room, true)
                     : FormatScalarIn(from, index, out, room, true, nullptr);
    });
  };
  int o = 0;
  bool separate = false;
  for (int i = 0; i < count; ++i) {
    bool returnedFlag = false;
    if (IgnoreParameter(input, i, &returnedFlag)) {
      if (returnedFlag) ++o;
      continue;
    }
    if (separate) line.Append(kSeparator);
    separate = true;
    // Past the last returned value the name at o is absent and matches
    // nothing.
    if (NamesMatch(record.Name(i), returned.Name(o))) {
      const bool buffer = record.Type(i) == returned.Type(o);
      if (buffer) NoteBuffer(returned.Name(o), kOutputRecord, o);
      show(returned, o, buffer);
      ++o;
      // The returned value stands for the whole argument, the value that
      // was passed behind its address included.
      if (IsPair(record, i)) ++i;
      continue;
    }
    if (IsPair(record, i)) {
      ++i;
      show(record, i, record.Type(i - 1) == record.Type(i));
    } else {
      show(record, i, false);
    }
  }
  line.Append(")");
  m_strDescription.assign(line.Text());
}

int CVISACall::FormatAbsentScalar(const IQuorlLogger& record, int index, char* out, size_t room,
                                  bool compact, unsigned long* pAttrEventId) const {
  COutputBounds bounds(out, room);
  return m_pFormatter->FormatCallArgScalar(&record, index, out, compact, pAttrEventId);
}

int CVISACall::FormatAbsentArray(const IQuorlLogger& record, int index, char* out, size_t room,
                                 bool compact) const {
  COutputBounds bounds(out, room);
  return m_pFormatter->FormatCallArgArray(&record, index, out, compact);
}

std::string CVISACall::GetStatus(bool compact) const {
  const IQuorlLogger* output = GetOutputLogger();
  if (!output) return {};
  const int index = output->GetReturnValueIndex();
  if (index == -1) return {};
  char status[kStatusRoom];
  int written = 0;
  uint32_t type = 0;
  if (output->GetArgType(index, type)) {
    written = Formatter().FormatScalarOfType(*output, index, type, status, sizeof status, compact,
                                             nullptr);
  } else {
    COutputBounds bounds(status, sizeof status);
    written = m_pFormatter->FormatCallArgScalar(output, index, status, compact, nullptr);
  }
  return std::string(status, written > 0 ? static_cast<size_t>(written) : 0);
}

std::string CVISACall::FormatColumnText(eColumnId column) const {
  if (column == eColumnStatus) return GetStatus(true);
  return CZebCall::FormatColumnText(column);
}

}  // namespace nQuorlLog210
