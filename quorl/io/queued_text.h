// Output that waits for an earlier call: in memory up to a bound, past it in
// a temporary file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/spill_file.h"

namespace quorl {

// What all queued texts share: the bound on their bytes in memory, those
// bytes, and the file the rest goes to.
struct QueueStore {
  explicit QueueStore(size_t bound) : memoryBound(bound) {}
  const size_t memoryBound;
  size_t inMemory = 0;
  SpillFile file;
};

// A text queued in order, piece by piece, kept in memory while the store has
// room and in its file after that; neighbouring pieces of one kind merge, so
// that a text of millions of appends is a few pieces.
class QueuedText {
 public:
  QueuedText() = default;
  QueuedText(QueuedText&&) = default;
  QueuedText& operator=(QueuedText&&) = default;

  bool Empty() const { return m_pieces.empty(); }
  void Append(std::string_view text, QueueStore& store);
  // Moves other's text after this one's, leaving other empty.
  void Splice(QueuedText& other);
  // Hands the whole text on in order, in pieces of at most a MiB from the
  // file, and empties it.
  void EmitTo(const std::function<void(std::string_view)>& emit, QueueStore& store);

 private:
  struct tPiece {
    std::string text;  // in memory, when offset < 0
    off_t offset = -1;
    size_t length = 0;  // in the file
  };
  // A vector: an empty one allocates nothing, and every call has one.
  std::vector<tPiece> m_pieces;
};

}  // namespace quorl
