// Records kept in memory between two parts of quorl, packed into a string:
// fixed-width numbers in the machine's order and texts after their length.
// Only the process that packs them reads them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quorl {

template <typename T>
void PutPacked(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void PutPackedText(std::string& out, std::string_view text) {
  PutPacked(out, static_cast<uint64_t>(text.size()));
  out += text;
}

// Reads back, in the order they were put, from at on; the data must hold
// what was put there.
class PackedReader {
 public:
  explicit PackedReader(std::string_view data, size_t at = 0) : m_data(data), m_at(at) {}

  template <typename T>
  T Get() {
    T value{};
    std::memcpy(&value, m_data.data() + m_at, sizeof value);
    m_at += sizeof value;
    return value;
  }
  void GetText(std::string& out) {
    const auto size = static_cast<size_t>(Get<uint64_t>());
    out.assign(m_data.substr(m_at, size));
    m_at += size;
  }
  size_t At() const { return m_at; }

 private:
  std::string_view m_data;
  size_t m_at;
};

}  // namespace quorl
