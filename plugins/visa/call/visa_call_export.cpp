// The call's lines in text export: the host's lines, the status line and the
// dump of the call's first buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "host/app_settings.h"
#include "host/quorl_utility.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/format/data_line.h"
#include "plugins/visa/format/text_writer.h"
#include "plugins/visa/format/type_code_table.h"
#include "plugins/visa/format/visa_generic_format.h"
#include "plugins/visa/res/resource_ids.h"

namespace nQuorlLog210 {

namespace {

constexpr int kMaxClipboardDumpLines = 22;  // header included
constexpr std::string_view kExportMark = "> ";
constexpr const char* kBuiltInStatusLine = "Status: %s";
// The line buffer of one dump line, without the mark.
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

// The text of one dump line at a time: the mark (when the line gets one),
// the offset column, then the cells. The buffer is reused for every line and
// the line's length is known as it is written, so a dump of millions of
// lines costs one string a line, written once.
class CDumpLine {
 public:
  explicit CDumpLine(std::string_view mark)
      : m_offset(m_text + mark.size()), m_cells(m_offset + kOffsetColumn) {
    mark.copy(m_text, mark.size());
    *m_offset = '\0';
  }
  CDumpLine(const CDumpLine&) = delete;
  CDumpLine& operator=(const CDumpLine&) = delete;

  // Writes the line: the offset column, "%08lX:  " of the offset's low 32
  // bits, then the cells of layout (as the formatter's FormatDataLine
  // writes them) for the data from data on, of which bytesLeft are left.
  void Write(unsigned long offset, EDumpLayout layout, const uint8_t* data, int bytesLeft,
             int bytesPerLine, int& bytesShown, int& elementsShown) {
    const auto low = static_cast<uint32_t>(offset & 0xFFFFFFFFul);
    for (int byte = 0; byte < 4; ++byte) {
      const char(&pair)[2] = kHexPairs.digits[(low >> (24 - 8 * byte)) & 0xFF];
      m_offset[2 * byte] = pair[0];
      m_offset[2 * byte + 1] = pair[1];
    }
    std::memcpy(m_offset + 8, ":  ", 4);
    const size_t cells =
        FormatDumpLine(layout, data, bytesLeft, bytesPerLine, m_cells,
                       static_cast<size_t>(std::end(m_text) - m_cells), bytesShown, elementsShown);
    m_length = static_cast<size_t>(m_cells - m_text) + cells;
  }
  void StoreIn(std::string& line) const { line.assign(m_text, m_length); }

 private:
  // The longest line is 76 characters, and the mark goes in front.
  char m_text[kDumpLineRoom + kExportMark.size()];
  char* m_offset;
  char* m_cells;
  size_t m_length = 0;
};

// A line of the dump that is not a dump line (the separator), after the mark.
void StoreMarked(std::string& line, std::string_view mark, std::string_view text) {
  line.reserve(mark.size() + text.size());
  line.assign(mark).append(text);
}

// Dump lines that follow each other: the line first + i shows the data from
// pos + i * shownBytes on, at the offset offset + i * shownElements.
struct tDumpRun {
  int first;
  int count;
  long offset;
  long pos;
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
  const bool marked = output && !output->IsExportMarkSuppressed();
  // The dump's lines are written with their mark in front: the lines it
  // wrote are not moved to make room for one.
  int dumpFirst = 0;
  int dumpMarked = 0;
  if (DumpsInExport(use) && k < count) {
    dumpFirst = k + 1;
    dumpMarked = WriteDataList(lines + dumpFirst, lines[k], m_bufferList.front(), false,
                               count - dumpFirst, marked ? kExportMark : std::string_view());
  }
  if (!marked) return;
  if (use == eExportToLog) {
    // The mark follows the flag character; a line without one takes it at
    // its start.
    lines[0].insert(lines[0].empty() ? 0 : 1, kExportMark);
    return;
  }
  for (int line = 0; line < dumpFirst; ++line) lines[line].insert(0, kExportMark);
  for (int line = dumpFirst + dumpMarked; line < count; ++line) lines[line].insert(0, kExportMark);
}

void CVISACall::FormatDataList(std::string* lines, std::string& header, const tBufferInfo* buffer,
                               bool narrow, int maxLines) const {
  WriteDataList(lines, header, buffer, narrow, maxLines, std::string_view());
}

int CVISACall::WriteDataList(std::string* lines, std::string& header, const tBufferInfo* buffer,
                             bool narrow, int maxLines, std::string_view mark) const {
  if (!lines || !buffer) return 0;
  const IQuorlLogger* record = BufferRecord(*buffer);
  if (!record) return 0;
  const int index = buffer->index;
  int size = 0;
  const char* data = nullptr;
  if (!record->GetArgSize(index, size) || size <= 0 || !record->GetArgString(index, data, size) ||
      !data)
    return 0;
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
  // The bytes of the first part that were captured: a value shorter than the
  // host's first part ends within it.
  const long firstPartEnd = capturedInTwoParts && firstPart < size ? firstPart : size;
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
  if (room <= 0) return 0;

  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  int shownBytes = 0;
  int shownElements = 0;
  // Lines are laid out as the formatter's FormatDataLine lays them out.
  const EDumpLayout layout = TypeCodeFormat(type).dump;
  CDumpLine text(mark);
  auto formatLine = [&](int line, long offset, int pos, long left) {
    text.Write(static_cast<unsigned long>(offset < 0 ? 0 : offset), layout, bytes + pos,
               static_cast<int>(left), bytesPerLine, shownBytes, shownElements);
    text.StoreIn(lines[line]);
  };

  // A value captured in two parts never shows bytes of both on one line.
  formatLine(0, 0, 0, firstPartEnd);
  // Nothing shown (no layout, or less than one element): no line arithmetic.
  if (shownBytes <= 0 || shownElements <= 0) return 1;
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
        StoreMarked(lines[w++], mark, separator);
        gap = true;
        continue;
      }
      const long partEnd = pos < firstPart ? firstPartEnd : size;
      const long offset =
          pos < firstPart ? pos / elementWidth : (full - (size - pos)) / elementWidth;
      formatLine(w++, offset, static_cast<int>(pos), partEnd - pos);
      if (shownBytes <= 0) break;
      pos += shownBytes;
    }
    return w;
  }

  // Every other full line shows as many elements as the first, as the
  // plug-in's formatter lays lines out: the lines are placed first, as runs,
  // and then written.
  std::vector<tDumpRun> runs;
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
      StoreMarked(lines[w++], mark, separator);
      gap = true;
      if (w >= room) break;
    }
    if (pos >= size) break;
    if (runs.empty() || runs.back().first + runs.back().count != w) {
      runs.push_back({w, 0, offset, pos});
    }
    ++runs.back().count;
    ++w;
  }
  // Each run's lines follow each other, each from where the one before ended.
  for (const tDumpRun& run : runs) {
    std::string* line = lines + run.first;
    long linePos = run.pos;
    long lineOffset = run.offset;
    for (int i = 0; i < run.count; ++i) {
      int lineBytes = 0;
      int lineElements = 0;
      text.Write(static_cast<unsigned long>(std::max(0L, lineOffset)), layout, bytes + linePos,
                 static_cast<int>(size - linePos), bytesPerLine, lineBytes, lineElements);
      text.StoreIn(*line++);
      linePos += shownBytes;
      lineOffset += shownElements;
    }
  }
  if (rest > 0 && !gap && w < room) {
    pos += shownBytes;
    if (pos < size) formatLine(w++, offset + shownElements, static_cast<int>(pos), rest);
  }
  return w;
}

}  // namespace nQuorlLog210
