#include "plugins/visa/format/data_line.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <iterator>

#include "host/quorl_logger.h"
#include "plugins/visa/format/real_text.h"
#include "plugins/visa/format/text_writer.h"

namespace nQuorlLog210 {

namespace {

// What one line shows: the elements present from data, and the cells that
// the line has room for at bytesPerLine.
struct tLine {
  const uint8_t* data;
  int elementWidth;
  int cells;
  int elements;
};

// Direct writes into the caller's text, never past its room (which counts
// the terminating NUL).
class CLineCursor {
 public:
  CLineCursor(char* out, size_t room)
      : m_at(out), m_end(room > 0 ? out + room - 1 : out), m_hasRoom(room > 0) {}

  bool Full() const { return m_at == m_end; }

  void Put(char c) {
    if (m_at < m_end) *m_at++ = c;
  }

  void PutPair(const char (&pair)[2]) {
    if (m_end - m_at >= 2) {
      m_at[0] = pair[0];
      m_at[1] = pair[1];
      m_at += 2;
    } else {
      Put(pair[0]);
    }
  }

  void PutBlanks(size_t count) {
    const size_t fits = std::min(count, static_cast<size_t>(m_end - m_at));
    std::memset(m_at, ' ', fits);
    m_at += fits;
  }

  void Terminate() {
    if (m_hasRoom) *m_at = '\0';
  }
  size_t Written(const char* out) const { return static_cast<size_t>(m_at - out); }

 private:
  char* m_at;
  char* m_end;
  bool m_hasRoom;
};

// The character column shows the bytes that the locale deems printable, as
// std::isprint judges them. With glibc its table is read once a line, as its
// isprint reads it, rather than called once a byte.
class CPrintable {
 public:
#ifdef __GLIBC__
  CPrintable() : m_table(*__ctype_b_loc()) {}
  bool operator()(uint8_t byte) const {
    return (m_table[byte] & _ISprint) != 0;
  }
  // 0xFF for a printable byte, else 0: the class bit shifted to the top of
  // the entry and spread over it.
  uint8_t Mask(uint8_t byte) const {
    const auto top = static_cast<uint16_t>(m_table[byte] << kPrintBitToTop);
    return static_cast<uint8_t>(static_cast<int16_t>(top) >> 15);
  }

 private:
  static constexpr int kPrintBitToTop = 15 - std::countr_zero(static_cast<unsigned>(_ISprint));
  static_assert(std::has_single_bit(static_cast<unsigned>(_ISprint)) && _ISprint <= 0x8000,
                "the printable class is one bit of the table's entries");
  const unsigned short* m_table;
#else
  bool operator()(uint8_t byte) const {
    return std::isprint(byte) != 0;
  }
  uint8_t Mask(uint8_t byte) const {
    return static_cast<uint8_t>(0u - static_cast<unsigned>((*this)(byte)));
  }
#endif
};

// The bytes a line shows, as GetDumpLimits gives them.
constexpr int kNarrowBytesPerLine = 8;
constexpr int kWideBytesPerLine = 16;

// Two hexadecimal digits and two blanks: a byte's cell and what follows it.
struct tByteCells {
  char cells[256][4];
};
constexpr tByteCells MakeByteCells() {
  tByteCells table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.cells[byte][0] = kHexPairs.digits[byte][0];
    table.cells[byte][1] = kHexPairs.digits[byte][1];
    table.cells[byte][2] = ' ';
    table.cells[byte][3] = ' ';
  }
  return table;
}
constexpr tByteCells kByteCells = MakeByteCells();

// The character column's character for a byte: the byte when printable,
// else a dot. Chosen by a mask, not a branch: in binary data either way is as
// likely.
inline char Shown(const CPrintable& printable, uint8_t byte) {
  const uint8_t keep = printable.Mask(byte);
  return static_cast<char>('.' ^ ((byte ^ '.') & keep));
}

// A full line of bytes, the line of nearly every dump: its loops have a
// known length and are laid out straight.
template <size_t kCells>
size_t WriteFullByteLine(const uint8_t* data, char* out) {
  for (size_t cell = 0; cell < kCells; ++cell)
    std::memcpy(out + 3 * cell, kByteCells.cells[data[cell]], 4);
  char* shown = out + 3 * kCells;
  *shown++ = ' ';
  const CPrintable printable;
  for (size_t i = 0; i < kCells; ++i) shown[i] = Shown(printable, data[i]);
  shown[kCells] = '\0';
  return 4 * kCells + 1;
}

// A whole line where the room takes it, one more character included: no
// bound to test on every character. Returns the line's length.
size_t WriteIntegerCells(const tLine& line, char* out) {
  const auto width = static_cast<size_t>(line.elementWidth);
  const auto elements = static_cast<size_t>(line.elements);
  const uint8_t* data = line.data;
  if (width == 1 && line.cells == line.elements) {
    if (line.elements == kWideBytesPerLine) return WriteFullByteLine<kWideBytesPerLine>(data, out);
    if (line.elements == kNarrowBytesPerLine)
      return WriteFullByteLine<kNarrowBytesPerLine>(data, out);
  }
  char* at = out;
  if (width == 1) {
    // Each cell is written with the blank after it and one more, which the
    // next cell or the blanks after the cells overwrite.
    for (size_t cell = 0; cell < elements; ++cell)
      std::memcpy(at + 3 * cell, kByteCells.cells[data[cell]], 4);
    at += 3 * elements;
  } else {
    for (size_t cell = 0; cell < elements; ++cell) {
      const uint8_t* element = data + cell * width;
      for (size_t byte = width; byte > 0; --byte) {
        std::memcpy(at, kHexPairs.digits[element[byte - 1]], 2);
        at += 2;
      }
      std::memset(at, ' ', width);
      at += width;
    }
  }
  const size_t absent = static_cast<size_t>(line.cells - line.elements) * 3 * width;
  std::memset(at, ' ', absent);
  at += absent;
  *at++ = ' ';
  const CPrintable printable;
  const size_t bytes = elements * width;
  for (size_t i = 0; i < bytes; ++i) at[i] = Shown(printable, data[i]);
  at[bytes] = '\0';
  return static_cast<size_t>(at - out) + bytes;
}

// Every cell of the line, the absent elements as blanks, so that the
// character column starts at the same place on every line; the digits of an
// element run from its last (most significant) byte to its first.
size_t AppendIntegerCells(const tLine& line, char* out, size_t room) {
  const auto width = static_cast<size_t>(line.elementWidth);
  const size_t length = static_cast<size_t>(std::max(line.cells, line.elements)) * 3 * width + 1 +
                        static_cast<size_t>(line.elements) * width;
  if (line.elements <= line.cells && length + 1 < room) return WriteIntegerCells(line, out);
  CLineCursor cursor(out, room);
  for (int cell = 0; cell < line.cells && !cursor.Full(); ++cell) {
    if (cell < line.elements) {
      const uint8_t* element = line.data + static_cast<size_t>(cell) * width;
      for (size_t byte = width; byte > 0; --byte)
        cursor.PutPair(kHexPairs.digits[element[byte - 1]]);
      cursor.PutBlanks(width);
    } else {
      cursor.PutBlanks(3 * width);
    }
  }
  cursor.Put(' ');
  const CPrintable printable;
  const int bytes = line.elements * line.elementWidth;
  for (int i = 0; i < bytes && !cursor.Full(); ++i) {
    const uint8_t byte = line.data[i];
    cursor.Put(printable(byte) ? static_cast<char>(byte) : '.');
  }
  cursor.Terminate();
  return cursor.Written(out);
}

uint64_t LoadLittleEndian(const uint8_t* bytes, int width) {
  uint64_t element = 0;
  for (int i = width - 1; i >= 0; --i) element = element << 8 | bytes[i];
  return element;
}

// Lines of reals end after the last element present; with none, nothing is
// appended at all.
size_t AppendReal32Fields(const tLine& line, char* out, size_t room) {
  if (line.elements == 0) return 0;
  CTextWriter writer(out, room);
  for (int i = 0; i < line.elements; ++i) {
    const auto bits = static_cast<uint32_t>(LoadLittleEndian(line.data + i * 4, 4));
    writer.Append(FormatRealField("%14.6E ", std::bit_cast<float>(bits), 15));
  }
  return static_cast<size_t>(writer.Length());
}

size_t AppendReal64Fields(const tLine& line, char* out, size_t room) {
  if (line.elements == 0) return 0;
  CTextWriter writer(out, room);
  for (int i = 0; i < line.elements; ++i) {
    const uint64_t bits = LoadLittleEndian(line.data + i * 8, 8);
    writer.Append(FormatRealField("%19.11E ", std::bit_cast<double>(bits), 20));
  }
  return static_cast<size_t>(writer.Length());
}

// Each writes the line at out and returns its length.
using LineWriter = size_t (*)(const tLine& line, char* out, size_t room);

// The bytes a line takes are bytesPerLine times spanNumerator over
// spanDenominator: 64-bit reals fit three to the 60 characters of an export
// line, where 16 bytes would leave room unused.
struct tDumpLayout {
  int elementWidth;
  int spanNumerator;
  int spanDenominator;
  LineWriter append;
};

// clang-format off
constexpr tDumpLayout kDumpLayouts[] = {
    {0, 1, 1, nullptr           },  // kNone
    {4, 1, 1, AppendIntegerCells},  // k32
    {2, 1, 1, AppendIntegerCells},  // k16
    {1, 1, 1, AppendIntegerCells},  // k8
    {8, 1, 1, AppendIntegerCells},  // k64
    {4, 1, 1, AppendReal32Fields},  // kReal32
    {8, 3, 2, AppendReal64Fields},  // kReal64
};
// clang-format on

static_assert(std::size(kDumpLayouts) == static_cast<size_t>(EDumpLayout::kCount),
              "one row per dump layout");

// Elements are counted by shifts, not divisions: a dump divides on every line.
constexpr bool ElementWidthsArePowersOfTwo() {
  for (const tDumpLayout& dump : kDumpLayouts)
    if (dump.append && !std::has_single_bit(static_cast<unsigned>(dump.elementWidth))) return false;
  return true;
}
static_assert(ElementWidthsArePowersOfTwo(), "element widths are powers of two");

}  // namespace

int CountDataLines(const IQuorlLogger& record, int index, bool narrow) {
  int size = 0;
  if (!record.GetArgSize(index, size) || size <= 0) return 0;
  bool abbreviated = false;  // left false when the record cannot tell
  record.IsArgAbbreviated(index, abbreviated);
  const int group = narrow ? kNarrowBytesPerLine : kWideBytesPerLine;
  // A partial last group takes a line of its own; the separator one more.
  return size / group + (size % group != 0 ? 1 : 0) + (abbreviated ? 1 : 0);
}

size_t FormatDumpLine(EDumpLayout layout, const uint8_t* data, int bytesLeft, int bytesPerLine,
                      char* out, size_t room, int& bytesShown, int& elementsShown) {
  bytesShown = 0;
  elementsShown = 0;
  const auto row = static_cast<size_t>(layout);
  if (!out || bytesPerLine <= 0 || row >= std::size(kDumpLayouts)) return 0;
  const tDumpLayout& dump = kDumpLayouts[row];
  if (!dump.append) return 0;
  const long long widened = static_cast<long long>(bytesPerLine) * dump.spanNumerator;
  const long long span = dump.spanDenominator == 1 ? widened : widened / dump.spanDenominator;
  const long long available = data && bytesLeft > 0 ? bytesLeft : 0;
  const int shift = std::countr_zero(static_cast<unsigned>(dump.elementWidth));
  const int elements = static_cast<int>(std::min(available, span) >> shift);
  const size_t length =
      dump.append(tLine{data, dump.elementWidth, bytesPerLine >> shift, elements}, out, room);
  bytesShown = elements * dump.elementWidth;
  elementsShown = elements;
  return length;
}

}  // namespace nQuorlLog210
