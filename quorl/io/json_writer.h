// Writing the program's JSON output: objects, arrays, keys and strings.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// Appends text as a JSON string, quotes included. Each byte stands for the
// character of the same number (U+0000 to U+00FF), as captures read them, so
// no byte is lost: bytes below 0x20 and above 0x7E are written as \u00XX.
void AppendJsonString(std::string& out, std::string_view text);

// Appends JSON to a text, in the one layout of quorl's output: ", " between
// members and elements, ": " after a key, nothing else between tokens. The
// writer keeps only where it is, so the text may be handed on and emptied
// between any two calls, and the writing goes on after it.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : m_out(out) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The key of the next member of the object being written.
  JsonWriter& Key(std::string_view key);
  // The same for a key written in the code: of a length known when
  // compiled, it goes with its separator as one piece.
  template <size_t N>
  [[gnu::always_inline]] JsonWriter& Key(const char (&key)[N]) {
    constexpr size_t kSize = N - 1;
    // Checked where the key is known, which the compiler does when it
    // compiles the call.
    for (size_t k = 0; k < kSize; ++k)
      if (key[k] < 0x20 || key[k] > 0x7E || key[k] == '"' || key[k] == '\\')
        return Key(std::string_view(key, kSize));
    // ", \"key\": ", less the separator when none goes before it.
    char piece[kSize + 6] = {',', ' ', '"'};
    std::memcpy(piece + 3, key, kSize);
    piece[kSize + 3] = '"';
    piece[kSize + 4] = ':';
    piece[kSize + 5] = ' ';
    const size_t skip = Comma() ? 0 : 2;
    m_out.append(piece + skip, sizeof piece - skip);
    m_afterKey = true;
    return *this;
  }
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(int64_t value);
  // units / 10^decimals, exactly, without trailing zeros: Decimal(-1500, 3)
  // is -1.5. decimals from 0 to 18.
  JsonWriter& Decimal(int64_t units, int decimals);
  // value rounded to decimals places (0 to 18) as Decimal writes it; null
  // when it is not finite or too large for that.
  JsonWriter& Real(double value, int decimals);
  JsonWriter& Null();
  JsonWriter& Bool(bool value);
  // An array of strings, as one value.
  JsonWriter& Strings(const std::vector<std::string>& texts);

 private:
  // Before a value, or a key: whether the separator from the one before
  // it goes first (Separate writes it).
  bool Comma() {
    if (m_afterKey) {
      m_afterKey = false;
      return false;
    }
    if (m_depth == 0) return false;
    const bool comma = m_filled & 1;
    m_filled |= 1;
    return comma;
  }
  void Separate() {
    if (Comma()) m_out += ", ";
  }

  void Open();
  void Close();

  std::string& m_out;
  // For each open object or array: whether it holds anything yet, one bit a
  // level, the innermost lowest; levels past 64 in m_deeper. A writer is
  // made for each call's line: the common depths take no allocation.
  uint64_t m_filled = 0;
  size_t m_depth = 0;
  std::vector<bool> m_deeper;
  bool m_afterKey = false;
};

}  // namespace quorl
