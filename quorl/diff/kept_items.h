// The items of a capture kept from its one reading, for the hunks, packed
// and compressed in blocks within a budget: past it nothing is kept, and
// the hunks come from a second reading instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/pipeline.h"
#include "quorl/diff/diff_items.h"

namespace quorl {

class KeptItems {
 public:
  // budget: the compressed bytes that may be kept (0: none at all).
  explicit KeptItems(size_t budget);

  // Keeps the next item, unless the budget is spent.
  void Add(const DiffItem& item);
  // After the last item: what is still packed is compressed.
  void Finish();
  // False once the budget was spent: nothing is kept then.
  bool Kept() const { return m_kept; }
  size_t Count() const { return m_count; }
  // The item at position (< Count()), after Finish(); positions asked for
  // in order are read fastest.
  void Get(size_t position, DiffItem& item);

 private:
  struct tBlock {
    size_t first = 0;    // the position of its first item
    std::string packed;  // until it is compressed
    size_t size = 0;     // its packed size
    std::string compressed;
    bool failed = false;
  };

  static void Compress(tBlock& block);
  void Seal();
  void Accept(tBlock& block);

  const size_t m_budget;
  bool m_kept;
  size_t m_count = 0;
  size_t m_spent = 0;
  std::vector<tBlock> m_blocks;
  std::string m_packing;  // the items of the block being filled
  size_t m_packingFirst = 0;
  // The block read last, unpacked, and where each of its items starts.
  size_t m_open = SIZE_MAX;
  std::string m_unpacked;
  std::vector<size_t> m_starts;
  // Blocks are compressed on a thread of their own, beside the plug-in's.
  Pipeline<tBlock> m_compressing;
};

}  // namespace quorl
