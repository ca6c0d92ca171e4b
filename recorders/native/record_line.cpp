#include "recorders/native/record_line.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quorl_record {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Each byte's two hex digits, and each number below 100's two decimal
// digits, so that a value's text is copied two characters at a time.
constexpr auto kHexPairs = [] {
  std::array<char, 512> pairs{};
  for (int i = 0; i < 256; ++i) {
    pairs[2 * i] = kHexDigits[i >> 4];
    pairs[2 * i + 1] = kHexDigits[i & 0xF];
  }
  return pairs;
}();
constexpr auto kDecimalPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// What a byte of a buffer is in its text: itself, an escape, or not text
// (a buffer with one is written as hex). Printable bytes are text, and tab,
// line feed and carriage return.
enum : unsigned char { kItself = 0, kEscaped = 1, kBinary = 2 };
constexpr auto kByteKinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (int byte = 0; byte < 256; ++byte) {
    const bool printable = byte >= 0x20 && byte < 0x7F;
    const bool escaped =
        byte == '"' || byte == '\\' || byte == '\t' || byte == '\n' || byte == '\r';
    kinds[byte] = escaped ? kEscaped : printable ? kItself : kBinary;
  }
  return kinds;
}();

std::string_view Escape(unsigned char byte) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      return "\\t";
  }
}

constexpr std::string_view kUnsignedForms[] = {"\"u8\": ", "\"u16\": ", "\"u32\": ", "\"u64\": "};
constexpr std::string_view kSignedForms[] = {"\"i8\": -", "\"i16\": -", "\"i32\": -", "\"i64\": -"};

// The form of a value of size bytes: 1, 2, 4, else 8.
int FormOf(unsigned size) { return size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3; }

// value's digits, written to end back from it; where they start.
char* DecimalBefore(char* end, std::uint64_t value) {
  char* first = end;
  while (value >= 100) {
    first -= 2;
    std::memcpy(first, &kDecimalPairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (value >= 10) {
    first -= 2;
    std::memcpy(first, &kDecimalPairs[2 * value], 2);
  } else {
    *--first = static_cast<char>('0' + value);
  }
  return first;
}

}  // namespace

void AppendDecimal(std::string& text, std::uint64_t value) {
  char digits[20];
  char* const end = digits + sizeof digits;
  text.append(DecimalBefore(end, value), end);
}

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

void RecordLine::UnsignedValue(unsigned size, std::uint64_t value) {
  // The form, the digits and the brace, appended at once.
  char text[32];
  char* const end = text + sizeof text;
  end[-1] = '}';
  char* first = DecimalBefore(end - 1, value);
  const std::string_view form = kUnsignedForms[FormOf(size)];
  first -= form.size();
  std::memcpy(first, form.data(), form.size());
  text_.append(first, end);
}

void RecordLine::Signed(const char* name, int code, unsigned size, std::int64_t value) {
  Head(name, code);
  SignedValue(size, value);
}

void RecordLine::Signed(std::string_view head, unsigned size, std::int64_t value) {
  Head(head);
  SignedValue(size, value);
}

void RecordLine::SignedValue(unsigned size, std::int64_t value) {
  if (value >= 0) {
    UnsignedValue(size, static_cast<std::uint64_t>(value));
    return;
  }
  text_ += kSignedForms[FormOf(size)];
  AppendDecimal(text_, static_cast<std::uint64_t>(-(value + 1)) + 1);
  text_ += '}';
}

void RecordLine::Real(const char* name, int code, unsigned size, double value) {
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
  // Its 8 bytes from the lowest, as hex, appended at once.
  char text[] = "\"hex\": \"0000000000000000\"}";
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  for (unsigned i = 0; i < 8; ++i) {
    std::memcpy(text + 8 + 2 * i, &kHexPairs[2 * (value >> (8 * i) & 0xFF)], 2);
  }
  text_.append(text, sizeof text - 1);
}

void RecordLine::Bytes(const char* name, int code, const void* bytes, std::size_t count) {
  Head(name, code);
  text_ += "\"hex\": \"";
  Hex(static_cast<const unsigned char*>(bytes), count);
  text_ += "\"}";
}

void RecordLine::Hex(const unsigned char* bytes, std::size_t count) {
  const std::size_t at = text_.size();
  text_.resize(at + 2 * count);
  char* out = text_.data() + at;
  for (std::size_t i = 0; i < count; ++i, out += 2) std::memcpy(out, &kHexPairs[2 * bytes[i]], 2);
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
    const std::size_t whole = keep / element > 0 ? keep / element : 1;
    first = (whole + 1) / 2 * element;
    last = whole / 2 * element;
    text_ += "\"abbreviated\": true, \"fullSize\": ";
    AppendDecimal(text_, count);
    text_ += ", ";
  }
  // Text when every byte is printable; a string's closing NUL allowed, and
  // written as its escape. Runs of bytes that stand for themselves are
  // appended whole; at a byte that is not text, what was appended is taken
  // back and the bytes written as hex.
  const unsigned char* const pieces[2] = {bytes, bytes + count - last};
  std::size_t sizes[2] = {first, last};
  const int end = last != 0 ? 1 : 0;
  const bool closing = sizes[end] != 0 && pieces[end][sizes[end] - 1] == 0;
  if (closing) --sizes[end];
  const std::size_t mark = text_.size();
  text_ += "\"text\": \"";
  for (int piece = 0; piece < 2; ++piece) {
    const auto* run = reinterpret_cast<const char*>(pieces[piece]);
    const char* const stop = run + sizes[piece];
    for (const char* c = run; c != stop; ++c) {
      const auto byte = static_cast<unsigned char>(*c);
      const unsigned char kind = kByteKinds[byte];
      if (kind == kItself) continue;
      if (kind == kBinary) {
        text_.resize(mark);
        text_ += "\"hex\": \"";
        Hex(pieces[0], first);
        Hex(pieces[1], last);
        text_ += "\"}";
        return;
      }
      text_.append(run, c);
      text_ += Escape(byte);
      run = c + 1;
    }
    text_.append(run, stop);
  }
  if (closing) text_ += "\\u0000";
  text_ += "\"}";
}

}  // namespace quorl_record
