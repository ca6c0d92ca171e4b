/*
 * Builds the JSON text of a record's values, each an object with a name, a type code and the value
 * under a key that tells its form. A value method first calls Head, which adds the separator and
 * opens the object, and then appends the value and the closing brace to text_. Callers that write
 * the same name and code repeatedly can prepare that opening with HeadOf and pass it in. Names are
 * copied as they are, so they must need no JSON escaping.
 */
#include "record/native/record_line.h"

#include <cmath>
#include <cstdio>

namespace quorl_record {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Bytes from 0x7F up are left out, so non-ASCII data goes out as hex and the text form needs no
// character encoding.
bool Printable(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
}

}  // namespace

void AppendDecimal(std::string& text, std::uint64_t value) {
  // The largest value, 18446744073709551615, has 20 digits. They come out last digit first, so the
  // buffer is filled from its end.
  char digits[20];
  char* const end = digits + sizeof digits;
  char* first = end;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  text.append(first, end);
}

// Made on a fresh line, so the result has no leading comma; Head adds that when the string is
// used.
std::string RecordLine::HeadOf(const char* name, int code) {
  RecordLine line;
  line.Head(name, code);
  return line.text_;
}

void RecordLine::Head(const char* name, int code) {
  if (values_++ != 0) text_ += ", ";
  text_ += "{\"name\": \"";
  text_ += name;
  text_ += "\", \"type\": ";
  AppendDecimal(text_, static_cast<std::uint64_t>(code));
  text_ += ", ";
}

void RecordLine::Head(std::string_view head) {
  if (values_++ != 0) text_ += ", ";
  text_ += head;
}

void RecordLine::Unsigned(const char* name, int code, unsigned size, std::uint64_t value) {
  Head(name, code);
  UnsignedValue(size, value);
}

void RecordLine::Unsigned(std::string_view head, unsigned size, std::uint64_t value) {
  Head(head);
  UnsignedValue(size, value);
}

// size only chooses the key and does not cut the value down, so the value must already fit it.
void RecordLine::UnsignedValue(unsigned size, std::uint64_t value) {
  text_ += size == 1 ? "\"u8\": " : size == 2 ? "\"u16\": " : size == 4 ? "\"u32\": " : "\"u64\": ";
  AppendDecimal(text_, value);
  text_ += '}';
}

void RecordLine::Signed(const char* name, int code, unsigned size, std::int64_t value) {
  Head(name, code);
  SignedValue(size, value);
}

void RecordLine::Signed(std::string_view head, unsigned size, std::int64_t value) {
  Head(head);
  SignedValue(size, value);
}

// A value of zero or more takes the unsigned key: 5 in two bytes is written as "u16": 5, and only
// negative ones get "i16".
void RecordLine::SignedValue(unsigned size, std::int64_t value) {
  if (value >= 0) {
    UnsignedValue(size, static_cast<std::uint64_t>(value));
    return;
  }
  text_ += size == 1   ? "\"i8\": -"
           : size == 2 ? "\"i16\": -"
           : size == 4 ? "\"i32\": -"
                       : "\"i64\": -";
  // Negating the smallest 64-bit value would overflow, so 1 is added before the negation and again
  // afterwards, unsigned: -5 gives 4, then 5. The minus sign is already in the key's text.
  AppendDecimal(text_, static_cast<std::uint64_t>(-(value + 1)) + 1);
  text_ += '}';
}

void RecordLine::Real(const char* name, int code, unsigned size, double value) {
  // The limit is the largest finite float; a greater double has no finite "f32" form.
  const bool fits =
      std::isfinite(value) && (size == 8 || std::fabs(value) <= 3.4028234663852886e38);
  if (!fits) {
    // JSON has no NaN or infinities: the bytes, as the format says.
    Head(name, code);
    text_ += "\"hex\": \"";
    if (size == 4) {
      const float single = static_cast<float>(value);
      Hex(reinterpret_cast<const unsigned char*>(&single), sizeof single);
    } else {
      Hex(reinterpret_cast<const unsigned char*>(&value), sizeof value);
    }
    text_ += "\"}";
    return;
  }
  Head(name, code);
  char number[40];
  // 9 and 17 significant digits are enough to read back the same float or double. The longest
  // result takes 32 characters and its NUL.
  std::snprintf(number, sizeof number, size == 4 ? "\"f32\": %.9g}" : "\"f64\": %.17g}", value);
  text_ += number;
}

void RecordLine::Address(const char* name, int code, const void* address) {
  Head(name, code);
  AddressValue(address);
}

void RecordLine::Address(std::string_view head, const void* address) {
  Head(head);
  AddressValue(address);
}

void RecordLine::AddressValue(const void* address) {
  text_ += "\"hex\": \"";
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  unsigned char bytes[8];
  // Lowest byte first, whatever the machine's own order: 0x1234 becomes 3412000000000000.
  for (unsigned i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  Hex(bytes, sizeof bytes);
  text_ += "\"}";
}

// Unlike Data, writes hex even for printable bytes and never abbreviates.
void RecordLine::Bytes(const char* name, int code, const void* bytes, std::size_t count) {
  Head(name, code);
  text_ += "\"hex\": \"";
  Hex(static_cast<const unsigned char*>(bytes), count);
  text_ += "\"}";
}

// Adds no quotes, so two calls in a row join their bytes into one string.
void RecordLine::Hex(const unsigned char* bytes, std::size_t count) {
  const std::size_t at = text_.size();
  text_.resize(at + 2 * count);
  char* out = text_.data() + at;
  for (std::size_t i = 0; i < count; ++i) {
    *out++ = kHexDigits[bytes[i] >> 4];
    *out++ = kHexDigits[bytes[i] & 0xF];
  }
}

void RecordLine::Data(const char* name, int code, const void* data, std::size_t count,
                      std::size_t element, std::size_t keep) {
  Head(name, code);
  DataValue(static_cast<const unsigned char*>(data), count, element, keep);
}

void RecordLine::Data(std::string_view head, const void* data, std::size_t count,
                      std::size_t element, std::size_t keep) {
  Head(head);
  DataValue(static_cast<const unsigned char*>(data), count, element, keep);
}

void RecordLine::DataValue(const unsigned char* bytes, std::size_t count, std::size_t element,
                           std::size_t keep) {
  if (element == 0) element = 1;
  std::size_t first = count;
  std::size_t last = 0;
  const bool abbreviated = keep != 0 && count > keep;
  if (abbreviated) {
    // keep is counted in whole elements, and an odd one goes to the front: with elements of 4
    // bytes and keep 12, whole is 3, so 8 bytes stay from the start and 4 from the end.
    const std::size_t whole = keep / element > 0 ? keep / element : 1;
    first = (whole + 1) / 2 * element;
    last = whole / 2 * element;
    text_ += "\"abbreviated\": true, \"fullSize\": ";
    AppendDecimal(text_, count);
    text_ += ", ";
  }
  // Text when every byte is printable; a string's closing NUL allowed.
  const std::size_t kept = first + last;
  // Without abbreviation last is 0 and the second piece is empty.
  const unsigned char* const pieces[2] = {bytes, bytes + count - last};
  const std::size_t sizes[2] = {first, last};
  bool text = true;
  for (int piece = 0; piece < 2 && text; ++piece) {
    for (std::size_t i = 0; i < sizes[piece] && text; ++i) {
      const unsigned char byte = pieces[piece][i];
      // Only the very last kept byte may be NUL: "AB" with its NUL stays text, while a NUL between
      // A and B turns the value into hex.
      const bool closing = byte == 0 && (piece == 0 ? i + 1 == kept : first + i + 1 == kept);
      text = Printable(byte) || closing;
    }
  }
  if (!text) {
    text_ += "\"hex\": \"";
    Hex(pieces[0], first);
    Hex(pieces[1], last);
    text_ += "\"}";
    return;
  }
  text_ += "\"text\": \"";
  for (int piece = 0; piece < 2; ++piece) {
    // Runs of bytes that stand for themselves, appended whole.
    const char* run = reinterpret_cast<const char*>(pieces[piece]);
    const char* const end = run + sizes[piece];
    for (const char* c = run; c != end; ++c) {
      const char* escape = nullptr;
      switch (*c) {
        case '"':
          escape = "\\\"";
          break;
        case '\\':
          escape = "\\\\";
          break;
        case '\n':
          escape = "\\n";
          break;
        case '\r':
          escape = "\\r";
          break;
        case '\t':
          escape = "\\t";
          break;
        // Just the closing NUL can get here, since another one would have chosen hex above.
        case 0:
          escape = "\\u0000";
          break;
        default:
          // Goes on to the next byte and leaves run where it is, so the run grows until an escape
          // or the end flushes it.
          continue;
      }
      text_.append(run, c);
      text_ += escape;
      run = c + 1;
    }
    text_.append(run, end);
  }
  text_ += "\"}";
}

}  // namespace quorl_record
