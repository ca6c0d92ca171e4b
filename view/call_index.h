// `quorl view`: where each call's records stand in the capture, 32 bytes a
// call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace quorl {

// One call: its records' lines (offset and length, without the line end) and
// its thread's indentation before each record, which is what making the call
// again from its records needs besides them.
struct tIndexedCall {
  static constexpr uint64_t kNoOutput = std::numeric_limits<uint64_t>::max();
  // A length that does not fit: the line is read up to its line feed.
  static constexpr uint32_t kLongLine = std::numeric_limits<uint32_t>::max();
  // Indentations past this are kept as this.
  static constexpr uint16_t kDeepest = std::numeric_limits<uint16_t>::max();

  uint64_t input = 0;
  uint64_t output = kNoOutput;
  uint32_t thread = 0;
  uint32_t inputLength = 0;
  uint32_t outputLength = 0;
  uint16_t inputIndent = 0;
  uint16_t outputIndent = 0;

  bool Returned() const { return output != kNoOutput; }
  static uint32_t Length(uint64_t length) {
    return length < kLongLine ? static_cast<uint32_t>(length) : kLongLine;
  }
  static uint16_t Indent(int indent) {
    return indent <= 0 ? 0 : indent < kDeepest ? static_cast<uint16_t>(indent) : kDeepest;
  }
};
static_assert(sizeof(tIndexedCall) == 32);

// The calls by number, from 1, in blocks that never move: growing never
// copies the index, so it never needs twice its memory.
class CallIndex {
 public:
  size_t Size() const { return m_size; }

  tIndexedCall& Add() {
    if (m_size % kBlock == 0) m_blocks.push_back(std::make_unique<tIndexedCall[]>(kBlock));
    ++m_size;
    return (*this)[static_cast<unsigned>(m_size)];
  }
  // Call number from 1 to Size().
  tIndexedCall& operator[](unsigned number) {
    const size_t at = number - 1;
    return m_blocks[at / kBlock][at % kBlock];
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 16;
  std::vector<std::unique_ptr<tIndexedCall[]>> m_blocks;
  size_t m_size = 0;
};

}  // namespace quorl
