// Where the bytes of two messages first differ, and the bytes around that
// place: what diff --talk shows under a changed message whose text hides it
// (a block shown by its length, a long reply shown by its start).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorl {

// Bytes shown on each side of the first differing one.
constexpr size_t kDifferenceContext = 4;

struct ByteDifference {
  uint64_t offset = 0;  // of the first differing byte, or where the shorter message ends
  uint64_t from = 0;    // offset of the first byte shown, kDifferenceContext before at most
  std::string a;        // the bytes of each message from there, up to kDifferenceContext
  std::string b;        // past the differing one (fewer where a message ends)
};

// Bytes handed out a piece at a time: a message read in parts.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next piece (maybe empty); false at the end.
  virtual bool Next(std::string& piece) = 0;
};

std::optional<ByteDifference> FirstDifference(ByteSource& a, ByteSource& b);
std::optional<ByteDifference> FirstDifference(std::string_view a, std::string_view b);

// "differs at offset 23: - 30 31 32 33 [34] 35 36 37 38  + 30 31 32 33 [41] 35 36 37 38",
// "[end]" where a message has no byte at the offset.
void AppendDifferenceText(std::string& out, const ByteDifference& difference);
// A side's bytes in hexadecimal, two digits each, none between.
std::string HexOf(std::string_view bytes);

}  // namespace quorl
