// An edit script of the diff applied: what the tests and the fuzzer check
// the changes by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorl/diff/myers_diff.h"

namespace quorl_test {

// b rebuilt from a and the changes (the rest of a after the last change
// only when the search did not stop), the edits they make, and whether the
// changes are in order and within both sequences.
struct AppliedScript {
  std::vector<uint64_t> rebuilt;
  size_t edits = 0;
  bool inOrder = true;
};

inline AppliedScript ApplyChanges(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                                  const quorl::DiffResult& result) {
  AppliedScript applied;
  size_t at = 0;
  for (const quorl::DiffChange& change : result.changes) {
    if (change.aBegin < at || change.aEnd > a.size() || change.bBegin > change.bEnd ||
        change.bEnd > b.size()) {
      applied.inOrder = false;
      return applied;
    }
    applied.rebuilt.insert(applied.rebuilt.end(), a.begin() + static_cast<long>(at),
                           a.begin() + static_cast<long>(change.aBegin));
    applied.rebuilt.insert(applied.rebuilt.end(), b.begin() + static_cast<long>(change.bBegin),
                           b.begin() + static_cast<long>(change.bEnd));
    applied.edits += (change.aEnd - change.aBegin) + (change.bEnd - change.bBegin);
    at = change.aEnd;
  }
  if (!result.stopped)
    applied.rebuilt.insert(applied.rebuilt.end(), a.begin() + static_cast<long>(at), a.end());
  return applied;
}

}  // namespace quorl_test
