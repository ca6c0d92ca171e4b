#include "quorl/io/json_writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "capture/hex_digits.h"

namespace quorl {

namespace {

// One bit (the high bit of its byte) set for each of the eight bytes of
// word that must be escaped (below 0x20, above 0x7E, a quote or a
// backslash); only the lowest set bit is exact, which is all the scan
// needs: bits above it may be borrows.
uint64_t EscapeBits(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  const auto zeroIn = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const uint64_t below = (word - kOnes * 0x20) & ~word & kHigh;
  return below | (word & kHigh) | zeroIn(word ^ (kOnes * 0x7F)) | zeroIn(word ^ (kOnes * '"')) |
         zeroIn(word ^ (kOnes * '\\'));
}

bool Plain(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
}

// Where the first byte at or after at that must be escaped is, or end.
const char* NextEscape(const char* at, const char* end) {
  // Eight bytes tested at a time: descriptions are mostly long runs of
  // bytes that go as they are.
  while (end - at >= 8) {
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if (const uint64_t bits = EscapeBits(word)) {
      static_assert(std::endian::native == std::endian::little);
      return at + std::countr_zero(bits) / 8;
    }
    at += 8;
  }
  while (at < end && Plain(static_cast<unsigned char>(*at))) ++at;
  return at;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  const char* escape = NextEscape(at, end);
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  out.append(at, static_cast<size_t>(escape - at));
  // From the first escape on, a piece at a time goes through a pointer into
  // room made for its worst case (six characters a byte), so that a text of
  // many escapes (a binary message's) is not appended a few bytes at a time,
  // and a long one does not take six times its size at once.
  constexpr size_t kPiece = 4096;
  at = escape;
  while (at < end) {
    const char* const pieceEnd = at + std::min<size_t>(static_cast<size_t>(end - at), kPiece);
    const size_t start = out.size();
    out.resize(start + 6 * static_cast<size_t>(pieceEnd - at));
    char* write = out.data() + start;
    while (true) {
      escape = NextEscape(at, pieceEnd);
      std::memcpy(write, at, static_cast<size_t>(escape - at));
      write += escape - at;
      at = escape;
      if (at == pieceEnd) break;
      const auto byte = static_cast<unsigned char>(*at++);
      *write++ = '\\';
      if (byte < 0x20 || byte > 0x7E) {
        *write++ = 'u';
        *write++ = '0';
        *write++ = '0';
        *write++ = capture::kUpperHexDigits[byte >> 4];
        *write++ = capture::kUpperHexDigits[byte & 0xF];
      } else {
        *write++ = static_cast<char>(byte);
      }
    }
    out.resize(static_cast<size_t>(write - out.data()));
  }
  out += '"';
}

void JsonWriter::Open() {
  if (m_depth >= 64) m_deeper.push_back((m_filled >> 63) != 0);
  m_filled <<= 1;
  ++m_depth;
}

void JsonWriter::Close() {
  m_filled >>= 1;
  --m_depth;
  if (m_depth >= 64) {
    if (m_deeper.back()) m_filled |= uint64_t{1} << 63;
    m_deeper.pop_back();
  }
}

JsonWriter& JsonWriter::BeginObject() {
  Separate();
  m_out += '{';
  Open();
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  m_out += '}';
  Close();
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  Separate();
  m_out += '[';
  Open();
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  m_out += ']';
  Close();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  Separate();
  AppendJsonString(m_out, key);
  m_out += ": ";
  m_afterKey = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  Separate();
  AppendJsonString(m_out, text);
  return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
  // The separator and the digits as one piece.
  char piece[32];
  size_t size = 0;
  if (Comma()) {
    piece[size++] = ',';
    piece[size++] = ' ';
  }
  const auto end = std::to_chars(piece + size, std::end(piece), value).ptr;
  m_out.append(piece, static_cast<size_t>(end - piece));
  return *this;
}

JsonWriter& JsonWriter::Decimal(int64_t units, int decimals) {
  static constexpr uint64_t kPowers[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000,
                                         100000000000000000,
                                         1000000000000000000};
  // Magnitude as unsigned, so that the smallest int64_t has one too.
  const uint64_t magnitude =
      units < 0 ? uint64_t{0} - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  size_t places = static_cast<size_t>(std::clamp(decimals, 0, 18));
  const uint64_t whole = magnitude / kPowers[places];
  uint64_t fraction = magnitude % kPowers[places];
  if (fraction == 0) places = 0;
  while (places > 0 && fraction % 10 == 0) {
    fraction /= 10;
    --places;
  }
  // The separator, the sign, the whole digits and the fraction's, with the
  // zeros before them, as one piece: a time of a million calls goes through
  // here.
  char piece[48];
  size_t size = 0;
  if (Comma()) {
    piece[size++] = ',';
    piece[size++] = ' ';
  }
  if (units < 0) piece[size++] = '-';
  size = static_cast<size_t>(std::to_chars(piece + size, std::end(piece), whole).ptr - piece);
  if (places > 0) {
    piece[size++] = '.';
    for (size_t k = places; k > 0; --k) {
      piece[size + k - 1] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    size += places;
  }
  m_out.append(piece, size);
  return *this;
}

JsonWriter& JsonWriter::Real(double value, int decimals) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  const double scaled = value * kPowers[std::clamp(decimals, 0, 18)];
  // 2^63: the first value an int64_t cannot hold.
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= kLimit) return Null();
  const int64_t units = std::llround(scaled);
  return Decimal(units, decimals);
}

JsonWriter& JsonWriter::Null() {
  Separate();
  m_out += "null";
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  Separate();
  m_out += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Strings(const std::vector<std::string>& texts) {
  BeginArray();
  for (const std::string& text : texts) String(text);
  return EndArray();
}

}  // namespace quorl
