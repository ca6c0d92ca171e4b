// Each conversion is parsed here, its argument fetched with the type the
// conversion names, and its text built by the C library's snprintf from a
// plain spec without width. We then widen exponents to three digits and pad
// the corrected text ourselves, so widths count what is really printed.
#include "platform/crt_printf.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace nQuorlPlatform {
namespace {

// Widths and precisions are clamped to this, so that a wild field cannot
// ask for gigabytes of padding or digits.
constexpr int kMaxField = 1 << 20;
// The text of one conversion is built here without touching the heap.
constexpr size_t kPieceSize = 512;
constexpr size_t kExponentDigits = 3;

// Where the text goes: the caller's bounded buffer, or a string that grows.
class COutput {
 public:
  COutput(char* buffer, size_t room) : m_buffer(buffer), m_room(room) {}
  explicit COutput(std::string* text) : m_text(text), m_room(SIZE_MAX) {}

  size_t Written() const { return m_written; }
  size_t Room() const { return m_room - m_written; }
  bool Full() const { return m_written == m_room; }

  void Append(const char* data, size_t length) {
    length = std::min(length, Room());
    if (m_text) {
      m_text->append(data, length);
    } else if (length > 0) {
      std::memcpy(m_buffer + m_written, data, length);
    }
    m_written += length;
  }

  void Fill(char c, size_t count) {
    count = std::min(count, Room());
    if (m_text) {
      m_text->append(count, c);
    } else if (count > 0) {
      std::memset(m_buffer + m_written, c, count);
    }
    m_written += count;
  }

 private:
  char* m_buffer = nullptr;
  std::string* m_text = nullptr;
  size_t m_room;
  size_t m_written = 0;
};

enum class ELength { kNone, kChar, kShort, kLong, kLongLong, kSize, kInt64, kInt32 };

struct tSpec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  bool widthFromArg = false;
  bool precisionFromArg = false;
  int width = 0;
  int precision = -1;  // -1: none given
  ELength length = ELength::kNone;
  char conversion = 0;
};

// A va_list inside a struct can be handed to helpers by reference on every
// ABI, which a va_list parameter itself cannot.
struct tArgs {
  va_list list;
};

// One conversion's text as snprintf made it, plus what the padding needs to
// know about it.
struct tText {
  const char* data;
  size_t length;
  size_t prefix = 0;       // sign or "0x" that zero padding goes after
  size_t insertAt = 0;     // where the exponent's missing digits go
  size_t insertZeros = 0;  // how many of them
};

// Holds one conversion's snprintf text; only an oversized one (a huge
// precision) goes to the heap.
class CPiece {
 public:
  template <typename T>
  void Print(const char* format, T value) {
    int n = std::snprintf(m_local, sizeof m_local, format, value);
    m_data = m_local;
    m_length = n > 0 ? static_cast<size_t>(n) : 0;
    if (m_length >= sizeof m_local) {
      m_heap.resize(m_length + 1);
      std::snprintf(m_heap.data(), m_heap.size(), format, value);
      m_data = m_heap.data();
    }
  }

  const char* Data() const { return m_data; }
  size_t Length() const { return m_length; }

 private:
  char m_local[kPieceSize];
  std::string m_heap;
  const char* m_data = m_local;
  size_t m_length = 0;
};

// Digits of a width or precision, saturating rather than overflowing.
int ParseCount(const char*& p) {
  int value = 0;
  while (*p >= '0' && *p <= '9') {
    value = std::min(value * 10 + (*p - '0'), kMaxField);
    ++p;
  }
  return value;
}

bool ParseLength(const char*& p, ELength* length) {
  switch (*p) {
    case 'h':
      ++p;
      *length = ELength::kShort;
      if (*p == 'h') {
        ++p;
        *length = ELength::kChar;
      }
      return true;
    case 'l':
      ++p;
      *length = ELength::kLong;
      if (*p == 'l') {
        ++p;
        *length = ELength::kLongLong;
      }
      return true;
    case 'z':
      ++p;
      *length = ELength::kSize;
      return true;
    case 'I':
      if (p[1] == '6' && p[2] == '4') {
        p += 3;
        *length = ELength::kInt64;
        return true;
      }
      if (p[1] == '3' && p[2] == '2') {
        p += 3;
        *length = ELength::kInt32;
        return true;
      }
      return false;  // a bare 'I' or another size is not ours
    default:
      *length = ELength::kNone;
      return true;
  }
}

bool Accepts(char conversion, ELength length) {
  switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      return true;
    case 'c':
    case 's':
      // 'h' asks for narrow characters, which ours always are.
      return length == ELength::kNone || length == ELength::kShort;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
      return length == ELength::kNone || length == ELength::kLong;
    default:
      return false;
  }
}

// Parses the conversion that starts after a '%'. Reads no argument: a '*' is only
// noted, so that a spec found malformed later has consumed nothing. On
// failure *next is the first character that does not fit.
bool ParseSpec(const char* p, tSpec* spec, const char** next) {
  for (;; ++p) {
    if (*p == '-') {
      spec->left = true;
    } else if (*p == '+') {
      spec->plus = true;
    } else if (*p == ' ') {
      spec->space = true;
    } else if (*p == '#') {
      spec->alt = true;
    } else if (*p == '0') {
      spec->zero = true;
    } else {
      break;
    }
  }
  if (*p == '*') {
    spec->widthFromArg = true;
    ++p;
  } else {
    spec->width = ParseCount(p);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      spec->precisionFromArg = true;
      ++p;
    } else {
      spec->precision = ParseCount(p);
    }
  }
  const char* lengthStart = p;
  if (!ParseLength(p, &spec->length)) {
    *next = lengthStart;
    return false;
  }
  if (!Accepts(*p, spec->length)) {
    *next = p;
    return false;
  }
  spec->conversion = *p;
  *next = p + 1;
  return true;
}

void ReadFieldArgs(tSpec* spec, tArgs& args) {
  if (spec->widthFromArg) {
    int width = va_arg(args.list, int);
    if (width < 0) {
      // A negative width from the argument list means left-justified.
      spec->left = true;
      width = width == INT_MIN ? kMaxField : -width;
    }
    spec->width = std::min(width, kMaxField);
  }
  if (spec->precisionFromArg) {
    int precision = va_arg(args.list, int);
    spec->precision = precision < 0 ? -1 : std::min(precision, kMaxField);
  }
}

long long ReadSigned(ELength length, tArgs& args) {
  switch (length) {
    case ELength::kChar:
      return static_cast<signed char>(va_arg(args.list, int));
    case ELength::kShort:
      return static_cast<short>(va_arg(args.list, int));
    case ELength::kLong:
      return va_arg(args.list, long);
    case ELength::kLongLong:
    case ELength::kInt64:
      return va_arg(args.list, long long);
    case ELength::kSize:
      return va_arg(args.list, std::make_signed_t<size_t>);
    case ELength::kNone:
    case ELength::kInt32:
      break;
  }
  return va_arg(args.list, int);
}

unsigned long long ReadUnsigned(ELength length, tArgs& args) {
  switch (length) {
    case ELength::kChar:
      return static_cast<unsigned char>(va_arg(args.list, int));
    case ELength::kShort:
      return static_cast<unsigned short>(va_arg(args.list, int));
    case ELength::kLong:
      return va_arg(args.list, unsigned long);
    case ELength::kLongLong:
    case ELength::kInt64:
      return va_arg(args.list, unsigned long long);
    case ELength::kSize:
      return va_arg(args.list, size_t);
    case ELength::kNone:
    case ELength::kInt32:
      break;
  }
  return va_arg(args.list, unsigned int);
}

// Pads the text to the width: blanks before or after it, or zeros between
// its prefix and its digits.
void Emit(const tSpec& spec, const tText& text, bool zeroAllowed, COutput& out) {
  const size_t total = text.length + text.insertZeros;
  const size_t width = static_cast<size_t>(spec.width);
  const size_t pad = width > total ? width - total : 0;
  const bool zeroPad = zeroAllowed && spec.zero && !spec.left;
  if (!spec.left && !zeroPad) out.Fill(' ', pad);
  out.Append(text.data, text.prefix);
  if (zeroPad) out.Fill('0', pad);
  if (text.insertZeros > 0) {
    out.Append(text.data + text.prefix, text.insertAt - text.prefix);
    out.Fill('0', text.insertZeros);
    out.Append(text.data + text.insertAt, text.length - text.insertAt);
  } else {
    out.Append(text.data + text.prefix, text.length - text.prefix);
  }
  if (spec.left) out.Fill(' ', pad);
}

// The conversion handed to snprintf: the flags that shape the digits, the
// precision and the conversion, but never a width.
void BuildFormat(const tSpec& spec, const char* flags, const char* length, char* format,
                 size_t size) {
  char* p = format;
  char* end = format + size - 1;
  *p++ = '%';
  for (const char* f = flags; *f != '\0'; ++f) {
    const bool set =
        (*f == '+' && spec.plus) || (*f == ' ' && spec.space) || (*f == '#' && spec.alt);
    if (set) *p++ = *f;
  }
  if (spec.precision >= 0) {
    *p++ = '.';
    p = std::to_chars(p, end, spec.precision).ptr;
  }
  for (const char* l = length; *l != '\0'; ++l) *p++ = *l;
  *p++ = spec.conversion;
  *p = '\0';
}

void FormatInteger(const tSpec& spec, tArgs& args, COutput& out) {
  const char c = spec.conversion;
  const bool isSigned = c == 'd' || c == 'i';
  const bool isHex = c == 'x' || c == 'X';
  char format[32];
  BuildFormat(spec, isSigned ? "+ " : (isHex || c == 'o') ? "#" : "", "ll", format, sizeof format);
  CPiece piece;
  if (isSigned) {
    piece.Print(format, ReadSigned(spec.length, args));
  } else {
    piece.Print(format, ReadUnsigned(spec.length, args));
  }
  tText text{piece.Data(), piece.Length()};
  if (isSigned && text.length > 0 &&
      (text.data[0] == '-' || text.data[0] == '+' || text.data[0] == ' ')) {
    text.prefix = 1;
  } else if (isHex && spec.alt && text.length >= 2 && text.data[1] == c) {
    text.prefix = 2;
  }
  // As in C, a precision fixes the digits and the '0' flag is then ignored.
  Emit(spec, text, spec.precision < 0, out);
}

void FormatReal(const tSpec& spec, tArgs& args, COutput& out) {
  const double value = va_arg(args.list, double);
  char format[32];
  BuildFormat(spec, "+ #", "", format, sizeof format);
  CPiece piece;
  piece.Print(format, value);
  tText text{piece.Data(), piece.Length()};
  const bool finite = std::isfinite(value);
  if (finite && text.length > 0 &&
      (text.data[0] == '-' || text.data[0] == '+' || text.data[0] == ' ')) {
    text.prefix = 1;
  }
  const char c = spec.conversion;
  if (finite && (c == 'e' || c == 'E' || c == 'g' || c == 'G')) {
    // A finite text holds no other letter; after it come a sign and at
    // least two digits, and our texts want at least three.
    const void* mark = std::memchr(text.data, c == 'e' || c == 'g' ? 'e' : 'E', text.length);
    if (mark) {
      const size_t digitsAt = static_cast<size_t>(static_cast<const char*>(mark) - text.data) + 2;
      if (digitsAt <= text.length && text.length - digitsAt < kExponentDigits) {
        text.insertAt = digitsAt;
        text.insertZeros = kExponentDigits - (text.length - digitsAt);
      }
    }
  }
  Emit(spec, text, finite, out);
}

void FormatString(const tSpec& spec, tArgs& args, COutput& out) {
  const char* s = va_arg(args.list, const char*);
  if (!s) s = "(null)";
  size_t limit = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : SIZE_MAX;
  // In a bounded buffer nothing past what fits beside the padding is shown,
  // so a long string is not scanned to its end.
  const size_t room = out.Room();
  const size_t width = static_cast<size_t>(spec.width);
  limit = std::min(limit, room > SIZE_MAX - width ? SIZE_MAX : room + width);
  Emit(spec, tText{s, strnlen(s, limit)}, false, out);
}

void Format(const char* format, va_list source, COutput& out) {
  if (!format) return;
  tArgs args;
  va_copy(args.list, source);
  const char* p = format;
  while (*p != '\0' && !out.Full()) {
    if (*p != '%') {
      const char* run = p;
      while (*p != '\0' && *p != '%') ++p;
      out.Append(run, static_cast<size_t>(p - run));
      continue;
    }
    if (p[1] == '%') {
      out.Append("%", 1);
      p += 2;
      continue;
    }
    tSpec spec;
    const char* next = nullptr;
    if (!ParseSpec(p + 1, &spec, &next)) {
      // Not ours: shown as written, and the scan goes on at the first
      // character that did not fit, which may start the next spec.
      out.Append(p, static_cast<size_t>(next - p));
      p = next;
      continue;
    }
    ReadFieldArgs(&spec, args);
    switch (spec.conversion) {
      case 'c': {
        const char c = static_cast<char>(va_arg(args.list, int));
        Emit(spec, tText{&c, 1}, false, out);
        break;
      }
      case 's':
        FormatString(spec, args, out);
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        FormatReal(spec, args, out);
        break;
      default:
        FormatInteger(spec, args, out);
        break;
    }
    p = next;
  }
  va_end(args.list);
}

}  // namespace

int CrtPrintf(char* out, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = CrtVPrintf(out, capacity, format, args);
  va_end(args);
  return written;
}

int CrtVPrintf(char* out, size_t capacity, const char* format, va_list args) {
  if (!out || capacity == 0) return 0;
  COutput output(out, std::min(capacity - 1, static_cast<size_t>(INT_MAX)));
  Format(format, args, output);
  out[output.Written()] = '\0';
  return static_cast<int>(output.Written());
}

std::string CrtPrintfString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = CrtVPrintfString(format, args);
  va_end(args);
  return text;
}

std::string CrtVPrintfString(const char* format, va_list args) {
  std::string text;
  COutput output(&text);
  Format(format, args, output);
  return text;
}

}  // namespace nQuorlPlatform
