// The shortest edit script between two sequences of hashes, by Myers'
// difference algorithm in its linear-space form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorl {

// Items a[aBegin, aEnd) are replaced by b[bBegin, bEnd); either may be empty.
struct DiffChange {
  size_t aBegin = 0;
  size_t aEnd = 0;
  size_t bBegin = 0;
  size_t bEnd = 0;
};

struct DiffResult {
  std::vector<DiffChange> changes;  // in order, none touching the next
  // More differences than the limit: the changes are those found before
  // the part where the search gave up, which begins at these items. Where
  // a part has too many, the changes near its start are looked for in its
  // first halves, so the last change found may be cut at the stopping point.
  bool stopped = false;
  size_t stoppedAtA = 0;
  size_t stoppedAtB = 0;
};

// Memory: the two sequences, the changes, and two arrays of at most
// 2 * limit + 4 positions; time: proportional to the items times the
// differences, at most limit of them (each deleted or inserted item counts).
DiffResult DiffSequences(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                         size_t limit);

}  // namespace quorl
