#include "plugins/visa/format/visa_generic_format.h"

#include <cstdint>
#include <cstring>

#include "host/quorl_logger.h"
#include "plugins/visa/format/array_format.h"
#include "plugins/visa/format/data_line.h"
#include "plugins/visa/format/output_bounds.h"
#include "plugins/visa/format/scalar_format.h"
#include "plugins/visa/format/text_writer.h"
#include "plugins/visa/format/type_code_table.h"

namespace nQuorlLog210 {

namespace {

// The type code and recorded size of a value; false when the record has no
// such value.
bool TypeAndSize(const IQuorlLogger* record, int index, uint32_t& type, int& size) {
  return record && record->GetArgType(index, type) && record->GetArgSize(index, size) && size >= 0;
}

}  // namespace

CVisaGenericFormat::CVisaGenericFormat() = default;
CVisaGenericFormat::CVisaGenericFormat(const CVisaGenericFormat&) {}
CVisaGenericFormat& CVisaGenericFormat::operator=(const CVisaGenericFormat&) {
  return *this;
}
CVisaGenericFormat::~CVisaGenericFormat() = default;

int CVisaGenericFormat::FormatCallArgScalar(const IQuorlLogger* record, int index, char* out,
                                            bool compact, unsigned long* pAttrEventId) const {
  if (!out) return 0;
  // The writer leaves an empty text behind when nothing is formatted.
  CTextWriter writer(out, COutputBounds::RoomAt(out));
  uint32_t type = 0;
  int size = 0;
  if (!TypeAndSize(record, index, type, size)) return 0;
  FormatScalarValue(TypeCodeFormat(type).scalar, *record, index, size, writer, compact,
                    pAttrEventId);
  return writer.Length();
}

int CVisaGenericFormat::FormatCallArgArray(const IQuorlLogger* record, int index, char* out,
                                           bool compact) const {
  uint32_t type = 0;
  int size = 0;
  if (!out || !TypeAndSize(record, index, type, size)) return 0;
  return FormatArrayValue(TypeCodeFormat(type).array, *record, index, size, out,
                          COutputBounds::RoomAt(out), compact);
}

void CVisaGenericFormat::GetFormatLimits(bool narrow, int capturedSize, std::string& separator,
                                         int& bytesPerLine, int& headLines) const {
  GetDumpLimits(narrow, capturedSize, separator, bytesPerLine, headLines);
}

int CVisaGenericFormat::CalcNumberOfDataLines(const IQuorlLogger* record, int index,
                                              bool narrow) const {
  return record ? CountDataLines(*record, index, narrow) : 0;
}

void CVisaGenericFormat::FormatDataLine(int typeCode, const void* data, char* out, int bytesLeft,
                                        int bytesPerLine, int& bytesShown,
                                        int& elementsShown) const {
  bytesShown = 0;
  elementsShown = 0;
  if (!out || bytesPerLine <= 0) return;
  if (!data) bytesLeft = 0;
  // The line is appended to the caller's text, after its offset column; a
  // dump gives the place where its cells go, which holds no text yet.
  char* end = *out == '\0' ? out : out + std::strlen(out);
  FormatDumpLine(TypeCodeFormat(static_cast<uint32_t>(typeCode)).dump,
                 static_cast<const uint8_t*>(data), bytesLeft, bytesPerLine, end,
                 COutputBounds::RoomAt(end), bytesShown, elementsShown);
}

}  // namespace nQuorlLog210
