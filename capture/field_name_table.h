// A fixed table of field names, looked up by a key in a few steps: the
// reader meets a known name in nearly every field of every line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorl::capture {

// A name's length and its first and last bytes.
constexpr uint64_t NameSketch(std::string_view name) {
  if (name.empty()) return 0;
  return static_cast<uint64_t>(name.size()) << 16 |
         static_cast<uint64_t>(static_cast<unsigned char>(name.front())) << 8 |
         static_cast<unsigned char>(name.back());
}

// A table of field names, looked up by the unescaped key through a table
// of 256 places, where each name has its own place by its sketch.
constexpr size_t NamePlace(uint64_t sketch) {
  return static_cast<size_t>((sketch >> 16) + (sketch >> 8 & 0xFF) * 2 + (sketch & 0xFF)) & 0xFF;
}

template <size_t N>
class tNameTable {
 public:
  constexpr explicit tNameTable(const std::array<std::string_view, N>& names) : m_names(names) {
    for (int8_t& index : m_index) index = -1;
    for (int8_t& index : m_rawIndex) index = -1;
    for (size_t i = 0; i < N; ++i) {
      const size_t place = NamePlace(NameSketch(names[i]));
      if (m_index[place] >= 0) m_distinct = false;
      m_index[place] = static_cast<int8_t>(i);
      if (names[i].size() < 2) {
        m_distinct = false;
        continue;
      }
      const size_t rawPlace = RawPlace(names[i][0], names[i][1]);
      if (m_rawIndex[rawPlace] >= 0) m_distinct = false;
      m_rawIndex[rawPlace] = static_cast<int8_t>(i);
    }
  }

  // Every name has a place of its own in each index.
  constexpr bool Distinct() const { return m_distinct; }

  // The name whose text, with its closing quote, starts at raw, a key's
  // text in a line (end is where the line ends): most keys are one of the
  // names, written plainly, and this finds them without looking for their
  // end first. -1 for any other key, which Find then looks up unescaped.
  int FindRaw(const char* raw, const char* end) const {
    // The line's padding lies past end: the two bytes may be read.
    const int index = m_rawIndex[RawPlace(raw[0], raw[1])];
    if (index < 0) return -1;
    const std::string_view name = m_names[static_cast<size_t>(index)];
    if (static_cast<size_t>(end - raw) <= name.size() || raw[name.size()] != '"') return -1;
    for (size_t i = 0; i < name.size(); ++i)
      if (raw[i] != name[i]) return -1;
    return index;
  }

  std::string_view Name(int index) const { return m_names[static_cast<size_t>(index)]; }

  int Find(std::string_view key) const {
    const int index = m_index[NamePlace(NameSketch(key))];
    if (index < 0) return -1;
    const std::string_view name = m_names[static_cast<size_t>(index)];
    if (name.size() != key.size()) return -1;
    for (size_t i = 0; i < key.size(); ++i)
      if (name[i] != key[i]) return -1;
    return index;
  }

 private:
  std::array<std::string_view, N> m_names;
  // By a name's first two bytes.
  static constexpr size_t RawPlace(char first, char second) {
    return (static_cast<size_t>(static_cast<unsigned char>(first)) * 2 +
            static_cast<unsigned char>(second)) &
           0xFF;
  }

  std::array<int8_t, 256> m_index{};
  std::array<int8_t, 256> m_rawIndex{};
  bool m_distinct = true;
};

}  // namespace quorl::capture
