#include "plugins/visa/format/visa_format.h"

#include <cstdint>
#include <string_view>

#include "host/quorl_logger.h"
#include "plugins/visa/format/array_format.h"
#include "plugins/visa/format/output_bounds.h"
#include "plugins/visa/format/scalar_format.h"
#include "plugins/visa/format/text_writer.h"
#include "plugins/visa/format/type_code_table.h"

namespace nQuorlLog210 {

namespace {

// The type codes whose values are shown with their VISA names.
constexpr uint32_t kStatusCode = 23;     // ViStatus
constexpr uint32_t kEventTypeCode = 27;  // ViEventType
constexpr uint32_t kAttributeCode = 29;  // ViAttr

// The short form of a name leaves out the prefix that every name of its kind
// shares; names without it are shown whole.
constexpr std::string_view kEventPrefix = "VI_EVENT_";
constexpr std::string_view kAttributePrefix = "VI_ATTR_";

constexpr bool IsNamedCode(uint32_t type) {
  return type == kStatusCode || type == kEventTypeCode || type == kAttributeCode;
}

// "0x%08lX"
void AppendCode(CTextWriter& out, uint32_t value) {
  out.Append("0x");
  out.AppendHex(value, 8);
}

// "0x%08lX (%s)"
void AppendCodeAndName(CTextWriter& out, uint32_t value, const char* name) {
  AppendCode(out, value);
  out.Append(" (");
  out.Append(name);
  out.Append(')');
}

void AppendStatus(CTextWriter& out, uint32_t value, const char* name, bool compact) {
  if (value == 0) {
    out.Append(compact ? "0" : "0 (VI_SUCCESS)");
  } else if (compact || !name) {
    AppendCode(out, value);
  } else {
    AppendCodeAndName(out, value, name);
  }
}

// An event type or attribute that is not zero.
void AppendAttrOrEvent(CTextWriter& out, uint32_t value, const char* name, std::string_view prefix,
                       bool compact) {
  if (!name) {
    AppendCode(out, value);
  } else if (compact) {
    std::string_view shown = name;
    if (shown.starts_with(prefix)) shown.remove_prefix(prefix.size());
    out.Append(shown);
  } else {
    AppendCodeAndName(out, value, name);
  }
}

}  // namespace

CVisaFormat::CVisaFormat() = default;
CVisaFormat::CVisaFormat(const CVisaFormat& other) : CVisaGenericFormat(other) {}
CVisaFormat& CVisaFormat::operator=(const CVisaFormat&) {
  return *this;
}
CVisaFormat::~CVisaFormat() = default;

CVisaFormat* CVisaFormat::GetSingletonVisaFormatter() {
  // A function-local static is constructed exactly once even when threads
  // race for it, and its destructor runs when the library is unloaded.
  static CVisaFormat formatter;
  return &formatter;
}

int CVisaFormat::FormatCallArgScalar(const IQuorlLogger* record, int index, char* out, bool compact,
                                     unsigned long* pAttrEventId) const {
  uint32_t type = 0;
  // Every other code, and a value whose type cannot be read, is the generic
  // formatter's, called past the virtual slot.
  if (!record || !record->GetArgType(index, type) || !IsNamedCode(type))
    return CVisaGenericFormat::FormatCallArgScalar(record, index, out, compact, pAttrEventId);
  if (!out) return 0;
  return FormatNamedCode(*record, index, type, out, COutputBounds::RoomAt(out), compact,
                         pAttrEventId);
}

int CVisaFormat::FormatScalarOfType(const IQuorlLogger& record, int index, uint32_t type, int size,
                                    char* out, size_t room, bool compact,
                                    unsigned long* pAttrEventId) const {
  if (!out) return 0;
  if (IsNamedCode(type))
    return FormatNamedCode(record, index, type, out, room, compact, pAttrEventId);
  // The writer leaves an empty text behind when nothing is formatted.
  CTextWriter writer(out, room);
  if (size < 0) return 0;
  FormatScalarValue(TypeCodeFormat(type).scalar, record, index, size, writer, compact,
                    pAttrEventId);
  return writer.Length();
}

int CVisaFormat::FormatScalarOfType(const IQuorlLogger& record, int index, uint32_t type, char* out,
                                    size_t room, bool compact, unsigned long* pAttrEventId) const {
  int size = -1;
  if (!IsNamedCode(type) && !record.GetArgSize(index, size)) size = -1;
  return FormatScalarOfType(record, index, type, size, out, room, compact, pAttrEventId);
}

int CVisaFormat::FormatArrayOfType(const IQuorlLogger& record, int index, uint32_t type, int size,
                                   char* out, size_t room, bool compact) const {
  if (!out || size < 0) return 0;
  return FormatArrayValue(TypeCodeFormat(type).array, record, index, size, out, room, compact);
}

int CVisaFormat::FormatNamedCode(const IQuorlLogger& record, int index, uint32_t type, char* out,
                                 size_t room, bool compact, unsigned long* pAttrEventId) const {
  // The writer leaves an empty text behind when nothing is formatted.
  CTextWriter writer(out, room);
  // The three codes are 32-bit whatever size the host recorded.
  uint32_t value = 0;
  if (!record.GetArgUInt32(index, value)) return 0;

  if (type == kStatusCode) {
    AppendStatus(writer, value, value != 0 ? lookupName(statusList, value) : nullptr, compact);
    return writer.Length();
  }
  if (value == 0) {
    // Zero names nothing and is not remembered.
    writer.Append('0');
    return writer.Length();
  }
  // Remembered also when the tables do not name it.
  if (pAttrEventId) *pAttrEventId = value;
  if (type == kEventTypeCode)
    AppendAttrOrEvent(writer, value, lookupName(eventList, value), kEventPrefix, compact);
  else
    AppendAttrOrEvent(writer, value, lookupName(attrList, value), kAttributePrefix, compact);
  return writer.Length();
}

const char* CVisaFormat::GetAttributeName(unsigned long value) const {
  return lookupName(attrList, value);
}

const char* CVisaFormat::GetEventName(unsigned long value) const {
  return lookupName(eventList, value);
}

}  // namespace nQuorlLog210
