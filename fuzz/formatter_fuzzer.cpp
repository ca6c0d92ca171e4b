// Formats every value of a record built from the fuzzer's bytes with every
// operation of the formatter, into declared buffers that have a guard region
// behind them: the formatter must never write past a declared buffer (nor
// before its write position in it), nor read past a value's bytes, whatever
// the value.
//
//   input := width:1 limitSize:4 record     (record: see fuzz_record.h)
//     width      a further bytes-per-line for the dump lines, a signed byte
//     limitSize  a further captured size for the dump limits
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_record.h"
#include "host/quorl_logger_impl.h"
#include "platform/registry.h"
#include "plugins/visa/format/output_bounds.h"
#include "plugins/visa/format/visa_format.h"

namespace {

using nQuorlLog210::COutputBounds;
using nQuorlLog210::CVisaFormat;
using nQuorlLog210::CVisaGenericFormat;
using nQuorlLog210::EQuorlApiType;
using nQuorlLog210::IQuorlLogger;
using nQuorlLog210::IQuorlLoggerImpl;

constexpr size_t kGuard = 64;
constexpr char kFill = '\x5A';

// Where in a declared buffer the formatter is asked to write.
struct tPlacement {
  size_t capacity;  // the declared buffer's characters
  size_t at;        // the write position within it
  size_t inner;     // not 0: an inner buffer of this size is declared at the position
};

constexpr tPlacement kPlacements[] = {
    {1,   0,   0 },
    {80,  0,   0 },
    {512, 0,   0 },
    {80,  40,  0 },
    {80,  80,  0 },
    {512, 100, 80},
};

// A buffer of capacity characters and a guard region, all filled with kFill.
class CGuardedBuffer {
 public:
  explicit CGuardedBuffer(size_t capacity)
      : m_capacity(capacity), m_storage(capacity + kGuard, kFill) {}
  char* Data() { return m_storage.data(); }
  // Aborts when anything was written outside [from, to).
  void CheckUntouchedOutside(size_t from, size_t to) const {
    for (size_t i = 0; i < from; ++i)
      if (m_storage[i] != kFill) std::abort();
    for (size_t i = to; i < m_storage.size(); ++i)
      if (m_storage[i] != kFill) std::abort();
  }
  // Aborts when anything was written past the buffer.
  void CheckGuard() const { CheckUntouchedOutside(0, m_capacity); }

 private:
  size_t m_capacity;
  std::vector<char> m_storage;
};

// A text of written characters at out, which had room characters: shorter
// than the room and terminated where the count says.
void CheckText(const char* out, size_t room, int written) {
  if (written < 0) std::abort();
  if (written == 0) return;
  const auto length = static_cast<size_t>(written);
  if (length >= room || out[length] != '\0' || std::strlen(out) != length) std::abort();
}

// Calls format(out) at every placement and checks the buffer afterwards.
template <typename Format>
void AtEveryPlacement(Format format) {
  for (const tPlacement& placement : kPlacements) {
    CGuardedBuffer buffer(placement.capacity);
    COutputBounds bounds(buffer.Data(), placement.capacity);
    char* out = buffer.Data() + placement.at;
    size_t end = placement.capacity;
    int written = 0;
    if (placement.inner) {
      COutputBounds inner(out, placement.inner);
      end = placement.at + placement.inner;
      written = format(out);
    } else {
      written = format(out);
    }
    buffer.CheckUntouchedOutside(placement.at, end);
    CheckText(out, end - placement.at, written);
  }
}

void FormatValue(const CVisaFormat& formatter, const IQuorlLogger& record, int index) {
  for (const bool compact : {true, false}) {
    AtEveryPlacement([&](char* out) {
      unsigned long id = 0;
      return formatter.FormatCallArgScalar(&record, index, out, compact, &id);
    });
    AtEveryPlacement([&](char* out) {
      return formatter.FormatCallArgScalar(&record, index, out, compact, nullptr);
    });
    // The generic formatter, past the VISA one's names.
    AtEveryPlacement([&](char* out) {
      unsigned long id = 0;
      return formatter.CVisaGenericFormat::FormatCallArgScalar(&record, index, out, compact, &id);
    });
    AtEveryPlacement(
        [&](char* out) { return formatter.FormatCallArgArray(&record, index, out, compact); });
  }
}

void CheckLimits(const CVisaFormat& formatter, int capturedSize) {
  for (const bool narrow : {true, false}) {
    std::string separator;
    int bytesPerLine = -1;
    int headLines = -1;
    formatter.GetFormatLimits(narrow, capturedSize, separator, bytesPerLine, headLines);
    if (bytesPerLine != (narrow ? 8 : 16) || headLines <= 0) std::abort();
    if (separator.size() != (narrow ? 44u : 76u)) std::abort();
  }
}

// The line buffer of a dump and the offset column that the caller writes.
constexpr size_t kLineRoom = 128;
constexpr char kOffsetColumn[] = "00000000:  ";
constexpr size_t kOffsetLength = sizeof kOffsetColumn - 1;

// One dump line of bytesLeft bytes at data; the bytes it shows.
int DumpLine(const CVisaFormat& formatter, int type, const uint8_t* data, int bytesLeft,
             int bytesPerLine) {
  CGuardedBuffer line(kLineRoom);
  std::memcpy(line.Data(), kOffsetColumn, sizeof kOffsetColumn);
  COutputBounds bounds(line.Data(), kLineRoom);
  int shown = -1;
  int elements = -1;
  formatter.FormatDataLine(type, data, line.Data() + kOffsetLength, bytesLeft, bytesPerLine, shown,
                           elements);
  line.CheckGuard();
  if (std::memcmp(line.Data(), kOffsetColumn, kOffsetLength) != 0) std::abort();
  if (::strnlen(line.Data(), kLineRoom) >= kLineRoom) std::abort();
  const int left = data ? bytesLeft : 0;
  if (shown < 0 || elements < 0 || shown > left || (shown == 0) != (elements == 0)) std::abort();
  return shown;
}

// The dump lines of the value's bytes in one layout and width: the first
// lines and the last ones.
void DumpValue(const CVisaFormat& formatter, int type, const uint8_t* data, int size,
               int bytesPerLine) {
  constexpr int kLinesAtEachEnd = 16;
  if (!data) {
    // No address: nothing to show, however many bytes are said to be left.
    DumpLine(formatter, type, nullptr, size, bytesPerLine);
    DumpLine(formatter, type, nullptr, 16, bytesPerLine);
    return;
  }
  int pos = 0;
  for (int line = 0; line < kLinesAtEachEnd && pos < size; ++line) {
    const int shown = DumpLine(formatter, type, data + pos, size - pos, bytesPerLine);
    if (shown == 0) return;
    pos += shown;
  }
  const int step = bytesPerLine > 0 ? bytesPerLine : 1;
  if (size - pos > kLinesAtEachEnd * step) pos = size - kLinesAtEachEnd * step;
  while (pos < size) {
    const int shown = DumpLine(formatter, type, data + pos, size - pos, bytesPerLine);
    if (shown == 0) return;
    pos += shown;
  }
}

// A type code of every dump layout: none, 32, 16, 8, 64 bits, 32- and 64-bit
// reals.
constexpr int kLayoutCodes[] = {1, 2, 6, 10, 96, 18, 20};

void DumpEveryWay(const CVisaFormat& formatter, const IQuorlLogger& record, int index,
                  int extraWidth) {
  int size = 0;
  uint32_t type = 0;
  if (!record.GetArgSize(index, size) || !record.GetArgType(index, type)) return;
  // The value's bytes in a block of their own, so that reading past them is
  // caught; a value of no bytes has no address.
  std::unique_ptr<uint8_t[]> copy;
  const void* address = nullptr;
  if (size > 0 && record.GetArgData(index, address, 1, size) && address) {
    copy.reset(new uint8_t[static_cast<size_t>(size)]);
    std::memcpy(copy.get(), address, static_cast<size_t>(size));
  }
  std::vector<int> codes(std::begin(kLayoutCodes), std::end(kLayoutCodes));
  codes.push_back(static_cast<int>(type));
  for (const int code : codes)
    for (const int width : {8, 16, 24, extraWidth})
      DumpValue(formatter, code, copy.get(), size, width);
}

void LookUpStatus(const CVisaFormat& formatter, const IQuorlLogger& record, int index) {
  int size = 0;
  const char* chars = nullptr;
  if (!record.GetArgSize(index, size) || !record.GetArgString(index, chars, size) || !chars) return;
  std::string key(chars, static_cast<size_t>(size < 40 ? size : 40));
  key.resize(std::strlen(key.c_str()));
  std::string text = "untouched";
  formatter.LookupStatusDescriptor(record.GetApiType(), key.c_str(), text);
  formatter.LookupStatusDescriptor(static_cast<EQuorlApiType>(3), key.c_str(), text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Statuses that the host describes, so that looking one up reads the key.
  RegClear();
  RegSetStringValue(HKEY_CURRENT_USER, "Software\\Quorl\\Api\\3", "StatusPrefix", "VISA");
  RegSetStringValue(HKEY_CURRENT_USER, "Software\\Quorl\\StatusDescriptions\\VISA", "BFFF0015",
                    "The timeout expired.");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorl_fuzz::CByteReader in(data, size);
  const int extraWidth = static_cast<int8_t>(in.Byte());
  const int limitSize = static_cast<int>(in.Number(4));
  const IQuorlLoggerImpl built = quorl_fuzz::ReadRecord(in);
  // Read past a value's bytes is caught in the view, not in the host's
  // record, whose values lie side by side.
  const quorl_fuzz::CSeparateValues record(built);
  const CVisaFormat& formatter = *CVisaFormat::GetSingletonVisaFormatter();

  // Nothing at all to format.
  {
    char out[8] = "unset";
    COutputBounds bounds(out, sizeof out);
    if (formatter.FormatCallArgScalar(nullptr, 0, out, false, nullptr) != 0) std::abort();
    if (formatter.FormatCallArgArray(nullptr, 0, out, false) != 0) std::abort();
    if (formatter.FormatCallArgScalar(&record, 0, nullptr, false, nullptr) != 0) std::abort();
    if (formatter.FormatCallArgArray(&record, 0, nullptr, false) != 0) std::abort();
    if (formatter.CalcNumberOfDataLines(nullptr, 0, true) != 0) std::abort();
  }

  CheckLimits(formatter, limitSize);
  CheckLimits(formatter, 64);
  const int count = record.GetArgCount();
  // Every value, and the indexes just outside the record.
  for (int index = -1; index <= count; ++index) {
    FormatValue(formatter, record, index);
    FormatValue(formatter, built, index);
    for (const bool narrow : {true, false}) {
      const int lines = formatter.CalcNumberOfDataLines(&record, index, narrow);
      int valueSize = 0;
      if (!record.GetArgSize(index, valueSize)) valueSize = 0;
      if (lines < 0 || lines > valueSize / (narrow ? 8 : 16) + 2) std::abort();
    }
    int valueSize = 0;
    int fullSize = 0;
    if (record.GetArgSize(index, valueSize)) CheckLimits(formatter, valueSize);
    if (record.GetArgFullSize(index, fullSize)) CheckLimits(formatter, fullSize);
    DumpEveryWay(formatter, record, index, extraWidth);
    LookUpStatus(formatter, record, index);
    uint32_t value = 0;
    if (record.GetArgUInt32(index, value)) {
      formatter.GetAttributeName(value);
      formatter.GetEventName(value);
    }
  }
  return 0;
}
