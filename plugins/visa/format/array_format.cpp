#include "plugins/visa/format/array_format.h"

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "host/quorl_logger.h"
#include "plugins/visa/format/real_text.h"
#include "plugins/visa/format/text_writer.h"

namespace nQuorlLog210 {

namespace {

// The value to format: where it is read from, its recorded size and form.
struct tArrayValue {
  const IQuorlLogger& record;
  int index;
  int size;
  bool compact;
};

// The captured bytes of the value, size bytes long, read as elements of
// elementSize bytes. An empty value has none to read (and the record no
// address to give for it); false when the record cannot supply the size.
bool CapturedData(const tArrayValue& value, int elementSize, const uint8_t*& bytes) {
  bytes = nullptr;
  if (value.size == 0) return true;
  const void* address = nullptr;
  value.record.GetArgData(value.index, address, elementSize, value.size);
  bytes = static_cast<const uint8_t*>(address);
  return bytes != nullptr;
}

bool CapturedChars(const tArrayValue& value, const char*& chars) {
  chars = nullptr;
  if (value.size == 0) return true;
  value.record.GetArgString(value.index, chars, value.size);
  return chars != nullptr;
}

// The element of width bytes at bytes, stored little-endian.
uint64_t LoadLittleEndian(const uint8_t* bytes, int width) {
  uint64_t element = 0;
  for (int i = width - 1; i >= 0; --i) element = element << 8 | bytes[i];
  return element;
}

bool IsPrintable(char c) {
  return std::isprint(static_cast<unsigned char>(c)) != 0;
}

// The braces form shared by the element classes: the first elements (at
// most maxShown whole ones) and "..." when captured bytes are left after
// them. An empty array gives "{}"; a few bytes short of one element "{...}".
template <typename AppendElement>
int FormatBraces(const tArrayValue& value, const uint8_t* bytes, int width, int maxShown, char* out,
                 size_t room, AppendElement appendElement) {
  CTextWriter writer(out, room);
  const int whole = value.size / width;
  const int shown = whole < maxShown ? whole : maxShown;
  writer.Append('{');
  for (int i = 0; i < shown; ++i) {
    if (i > 0) writer.Append(',');
    appendElement(writer, bytes + i * width);
  }
  if (value.size > shown * width) writer.Append(shown > 0 ? ",..." : "...");
  writer.Append('}');
  return writer.Length();
}

template <int kWidth, int kMaxShown>
int FormatHexArray(const tArrayValue& value, const uint8_t* bytes, char* out, size_t room) {
  return FormatBraces(value, bytes, kWidth, kMaxShown, out, room,
                      [](CTextWriter& writer, const uint8_t* element) {
                        writer.Append("0x");
                        writer.AppendHex(LoadLittleEndian(element, kWidth), 2 * kWidth);
                      });
}

// An element class is not formatted when the record cannot supply the
// recorded size.
int FormatArray32(const tArrayValue& value, char* out, size_t room) {
  const uint8_t* bytes = nullptr;
  if (!CapturedData(value, 4, bytes)) return 0;
  return FormatHexArray<4, 2>(value, bytes, out, room);
}

int FormatArray16(const tArrayValue& value, char* out, size_t room) {
  const uint8_t* bytes = nullptr;
  if (!CapturedData(value, 2, bytes)) return 0;
  return FormatHexArray<2, 2>(value, bytes, out, room);
}

int FormatArray8(const tArrayValue& value, char* out, size_t room) {
  const char* chars = nullptr;
  if (!CapturedChars(value, chars)) return 0;
  return FormatHexArray<1, 2>(value, reinterpret_cast<const uint8_t*>(chars), out, room);
}

// 64-bit elements are wide enough that the short form shows only the first.
int FormatArray64(const tArrayValue& value, char* out, size_t room) {
  const uint8_t* bytes = nullptr;
  if (!CapturedData(value, 8, bytes)) return 0;
  return FormatHexArray<8, 1>(value, bytes, out, room);
}

int FormatReal32Array(const tArrayValue& value, char* out, size_t room) {
  const uint8_t* bytes = nullptr;
  if (!CapturedData(value, 4, bytes)) return 0;
  return FormatBraces(
      value, bytes, 4, 2, out, room, [](CTextWriter& writer, const uint8_t* element) {
        const auto real = std::bit_cast<float>(static_cast<uint32_t>(LoadLittleEndian(element, 4)));
        writer.Append(FormatRealField("%.6G", real, 1));
      });
}

int FormatReal64Array(const tArrayValue& value, char* out, size_t room) {
  const uint8_t* bytes = nullptr;
  if (!CapturedData(value, 8, bytes)) return 0;
  return FormatBraces(value, bytes, 8, 2, out, room,
                      [](CTextWriter& writer, const uint8_t* element) {
                        const auto real = std::bit_cast<double>(LoadLittleEndian(element, 8));
                        writer.Append(FormatRealField("%.6G", real, 1));
                      });
}

// The address itself, as wide as its hexadecimal form also when it is NULL.
int FormatAddress(const tArrayValue& value, char* out, size_t room) {
  if (value.size != 4 && value.size != 8) return 0;
  const uint8_t* bytes = nullptr;
  if (!CapturedData(value, value.size, bytes)) return 0;
  CTextWriter writer(out, room);
  const uint64_t address = LoadLittleEndian(bytes, value.size);
  if (address != 0) {
    writer.Append("0x");
    writer.AppendHex(address, 2 * value.size);
  } else {
    writer.Append(value.size == 4 ? std::string_view("   NULL   ")
                                  : std::string_view("       NULL       "));
  }
  return writer.Length();
}

// Every byte counts, NUL included, so the length depends on the size alone.
int FormatCharBuffer(const tArrayValue& value, char* out, size_t room) {
  constexpr int kWholeUpTo = 24;
  constexpr int kShownWhenLonger = 21;
  const char* chars = nullptr;
  if (!CapturedChars(value, chars)) return 0;
  const int shown = value.size <= kWholeUpTo ? value.size : kShownWhenLonger;
  CTextWriter writer(out, room);
  writer.Append('"');
  for (int i = 0; i < shown; ++i) writer.Append(IsPrintable(chars[i]) ? chars[i] : '.');
  writer.Append(value.size <= kWholeUpTo ? "\"" : "...\"");
  return writer.Length();
}

// Characters as they are, up to the first NUL.
int FormatString(const tArrayValue& value, char* out, size_t room) {
  constexpr int kWholeUpTo = 30;
  constexpr int kShownWhenLonger = 27;
  const char* chars = nullptr;
  if (!CapturedChars(value, chars)) return 0;
  const bool cut = value.compact && value.size > kWholeUpTo;
  const size_t limit = static_cast<size_t>(cut ? kShownWhenLonger : value.size);
  const void* nul = limit > 0 ? std::memchr(chars, '\0', limit) : nullptr;
  const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - chars) : limit;
  CTextWriter writer(out, room);
  writer.Append('"');
  writer.Append(std::string_view(chars, length));
  writer.Append(cut ? "...\"" : "\"");
  return writer.Length();
}

int FormatNothing(const tArrayValue&, char*, size_t) {
  return 0;
}

using ArrayFormatter = int (*)(const tArrayValue& value, char* out, size_t room);

// clang-format off
constexpr ArrayFormatter kArrayFormatters[] = {
    FormatNothing,      // kNone
    FormatArray32,      // kArray32
    FormatArray16,      // kArray16
    FormatArray8,       // kArray8
    FormatCharBuffer,   // kCharBuffer
    FormatAddress,      // kAddress
    FormatReal32Array,  // kReal32Array
    FormatReal64Array,  // kReal64Array
    FormatString,       // kString
    FormatArray64,      // kArray64
};
// clang-format on

static_assert(std::size(kArrayFormatters) == static_cast<size_t>(EArrayClass::kCount),
              "one formatter per array class");

// A dump line of the integer layouts: the offset column, three characters a
// byte of cells, a blank and one character a byte.
constexpr int kOffsetColumn = 11;

struct tDumpGeometry {
  int bytesPerLine;
  int lineLength;
};

constexpr tDumpGeometry kNarrowDump = {8, 44};
constexpr tDumpGeometry kWideDump = {16, 76};

static_assert(kNarrowDump.lineLength == kOffsetColumn + 3 * 8 + 1 + 8);
static_assert(kWideDump.lineLength == kOffsetColumn + 3 * 16 + 1 + 16);

// The host keeps the first and the last part of a long buffer; of a 64-byte
// capture it keeps 32 bytes at each end.
constexpr int kSmallCaptureSize = 64;
constexpr int kSmallCaptureHead = 32;
constexpr int kCaptureHead = 32768;

}  // namespace

int FormatArrayValue(EArrayClass arrayClass, const IQuorlLogger& record, int index, int size,
                     char* out, size_t room, bool compact) {
  const auto row = static_cast<size_t>(arrayClass);
  if (!out || size < 0 || row >= std::size(kArrayFormatters)) return 0;
  return kArrayFormatters[row](tArrayValue{record, index, size, compact}, out, room);
}

void GetDumpLimits(bool narrow, int capturedSize, std::string& separator, int& bytesPerLine,
                   int& headLines) {
  const tDumpGeometry& geometry = narrow ? kNarrowDump : kWideDump;
  separator.assign(static_cast<size_t>(geometry.lineLength), '-');
  bytesPerLine = geometry.bytesPerLine;
  headLines = (capturedSize == kSmallCaptureSize ? kSmallCaptureHead : kCaptureHead) /
              geometry.bytesPerLine;
}

}  // namespace nQuorlLog210
