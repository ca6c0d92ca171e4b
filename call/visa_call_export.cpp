// The call's lines in text export: the host's lines, the status line and the
// dump of the call's first buffer.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "call/visa_call.h"
#include "format/output_bounds.h"
#include "format/visa_generic_format.h"
#include "host/app_settings.h"
#include "host/quorl_utility.h"
#include "platform/crt_printf.h"
#include "res/resource_ids.h"

namespace nQuorlLog210 {

namespace {

constexpr int kMaxClipboardDumpLines = 22;  // header included
constexpr std::string_view kExportMark = "> ";
constexpr const char* kBuiltInStatusLine = "Status: %s";
// The line buffer of one dump line: the longest line is 76 characters.
constexpr size_t kDumpLineRoom = 128;
constexpr int kOffsetColumn = 11;  // "%08lX:  "

// The status line's format from the string table, loaded once. A format
// that holds anything but one "%s" is not used as a format: it would read
// arguments that are not there.
const char* StatusLineFormat() {
  static const std::string format = [] {
    std::string text = CQuorlUtility::LoadStringA(IDS_STATUS_LINE_FORMAT);
    const size_t conversion = text.find('%');
    const bool usable = conversion != std::string::npos && text.compare(conversion, 2, "%s") == 0 &&
                        text.find('%', conversion + 2) == std::string::npos;
    return usable ? text : std::string(kBuiltInStatusLine);
  }();
  return format.c_str();
}

bool HasReturnValue(const IQuorlLogger* output) {
  return output && output->GetReturnValueIndex() != -1;
}

// One dump line: the offset column, then the formatter's cells.
class CDumpLine {
 public:
  explicit CDumpLine(unsigned long offset) : m_bounds(m_text, sizeof m_text) {
    nQuorlPlatform::CrtPrintf(m_text, sizeof m_text, "%08lX:  ", offset & 0xFFFFFFFFul);
  }
  char* Text() { return m_text; }
  void StoreIn(std::string& line) const { line.assign(m_text, std::strlen(m_text)); }

 private:
  char m_text[kDumpLineRoom];
  COutputBounds m_bounds;
};

}  // namespace

const IQuorlLogger* CVISACall::BufferRecord(const tBufferInfo& buffer) const {
  return buffer.selector == kInputRecord ? GetInputLogger() : GetOutputLogger();
}

bool CVISACall::DumpsInExport(eCallExportUse use) const {
  return !CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents && !m_bufferList.empty() &&
         use != eExportToLog && BufferRecord(*m_bufferList.front());
}

int CVISACall::GetNumberOfLinesToExport(eCallExportUse use) const {
  const int general = CZebCall::GetNumberOfLinesToExport(use);
  int dump = 0;
  if (DumpsInExport(use)) {
    const tBufferInfo& first = *m_bufferList.front();
    dump = m_pFormatter->CalcNumberOfDataLines(BufferRecord(first), first.index, false) + 1;
    if (use == eExportToClipboard && dump > kMaxClipboardDumpLines) dump = kMaxClipboardDumpLines;
  }
  const int status = HasReturnValue(GetOutputLogger()) ? 1 : 0;
  return general + dump + status;
}

void CVISACall::FormatForOutput(std::string* lines, int count, eCallExportUse use) const {
  if (!lines || count <= 0) return;
  CZebCall::FormatForOutput(lines, count, use);
  int k = CZebCall::GetNumberOfLinesToExport(use);
  const IQuorlLogger* output = GetOutputLogger();
  if (HasReturnValue(output) && k < count) {
    CQuorlUtility::sprintf(lines[k], StatusLineFormat(), GetStatus(false).c_str());
    ++k;
  }
  if (DumpsInExport(use) && k < count)
    FormatDataList(lines + k + 1, lines[k], m_bufferList.front(), false, count - k - 1);
  if (!output || output->IsExportMarkSuppressed()) return;
  if (use == eExportToLog) {
    // The mark follows the flag character; a line without one takes it at
    // its start.
    lines[0].insert(lines[0].empty() ? 0 : 1, kExportMark);
    return;
  }
  for (int line = 0; line < count; ++line) lines[line].insert(0, kExportMark);
}

void CVISACall::FormatDataList(std::string* lines, std::string& header, const tBufferInfo* buffer,
                               bool narrow, int maxLines) const {
  if (!lines || !buffer) return;
  const IQuorlLogger* record = BufferRecord(*buffer);
  if (!record) return;
  const int index = buffer->index;
  int size = 0;
  const char* data = nullptr;
  if (!record->GetArgSize(index, size) || size <= 0 || !record->GetArgString(index, data, size) ||
      !data)
    return;
  uint32_t type = 0;
  record->GetArgType(index, type);
  bool cut = false;
  record->IsArgAbbreviated(index, cut);
  const bool capturedInTwoParts = cut;

  std::string separator;
  int bytesPerLine = 0;
  int headLines = 0;
  m_pFormatter->GetFormatLimits(narrow, size, separator, bytesPerLine, headLines);
  const long firstPart = static_cast<long>(headLines) * bytesPerLine;
  int full = 0;
  record->GetArgFullSize(index, full);
  if (full <= 0) full = size;

  const int counted = m_pFormatter->CalcNumberOfDataLines(record, index, narrow);
  // More lines than the limit: the dump is cut in its middle.
  const bool limited = maxLines != -1 && counted > maxLines;
  if (limited) cut = true;
  header = CQuorlUtility::LoadStringA(cut ? IDS_BUFFER_CONTENTS_ABBREVIATED : IDS_BUFFER_CONTENTS);
  // The caller gave as many lines as counted, or as many as the limit.
  const int room = maxLines == -1 ? counted : maxLines;
  if (room <= 0) return;

  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  int shownBytes = 0;
  int shownElements = 0;
  auto formatLine = [&](int line, long offset, int pos, long left) {
    CDumpLine text(static_cast<unsigned long>(offset < 0 ? 0 : offset));
    m_pFormatter->FormatDataLine(static_cast<int>(type), bytes + pos, text.Text() + kOffsetColumn,
                                 static_cast<int>(left), bytesPerLine, shownBytes, shownElements);
    text.StoreIn(lines[line]);
  };

  // A value captured in two parts never shows bytes of both on one line.
  formatLine(0, 0, 0, capturedInTwoParts && firstPart < size ? firstPart : size);
  // Nothing shown (no layout, or less than one element): no line arithmetic.
  if (shownBytes <= 0 || shownElements <= 0) return;
  const int elementWidth = shownBytes / shownElements;
  int lineCount = size / shownBytes;
  int rest = size % shownBytes;
  if (limited) {
    lineCount = maxLines - 1;
    headLines = (maxLines - 1) / 2;
    rest = 0;
  }

  if (capturedInTwoParts && !limited && shownBytes > bytesPerLine) {
    // Lines wider than the capture's parts are laid out (reals of 64 bits in
    // export): each part is dumped on its own, the separator between them,
    // and the offsets of the last part count from the end of the whole.
    int w = 1;
    bool gap = false;
    for (long pos = shownBytes; pos < size && w < room;) {
      if (pos >= firstPart && !gap) {
        lines[w++].assign(separator);
        gap = true;
        continue;
      }
      const long partEnd = pos < firstPart ? firstPart : size;
      const long offset =
          pos < firstPart ? pos / elementWidth : (full - (size - pos)) / elementWidth;
      formatLine(w++, offset, static_cast<int>(pos), partEnd - pos);
      if (shownBytes <= 0) break;
      pos += shownBytes;
    }
    return;
  }

  long offset = 0;
  long pos = 0;
  int w = 1;
  bool gap = false;
  for (int j = 1; j < lineCount && w < room; ++j) {
    offset += shownElements;
    pos += shownBytes;
    if (cut && j == headLines) {
      // The gap: the lines after it show the end of the data, at the offsets
      // of that data in the whole buffer.
      const long fromEnd = lineCount - j;
      pos = std::max(0L, size - fromEnd * shownBytes);
      offset = full / elementWidth - fromEnd * shownElements;
      lines[w++].assign(separator);
      gap = true;
      if (w >= room) break;
    }
    if (pos >= size) break;
    formatLine(w++, offset, static_cast<int>(pos), size - pos);
    if (shownBytes <= 0) break;
  }
  if (rest > 0 && !gap && w < room) {
    pos += shownBytes;
    if (pos < size) formatLine(w, offset + shownElements, static_cast<int>(pos), rest);
  }
}

}  // namespace nQuorlLog210
