#include "quorl/diff/myers_diff.h"

#include <algorithm>

namespace quorl {

namespace {

class Differ {
 public:
  Differ(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b, size_t limit)
      : m_a(a), m_b(b), m_limit(limit) {}

  void Compare(size_t a0, size_t a1, size_t b0, size_t b1) {
    if (m_result.stopped) return;
    while (a0 < a1 && b0 < b1 && m_a[a0] == m_b[b0]) ++a0, ++b0;
    while (a0 < a1 && b0 < b1 && m_a[a1 - 1] == m_b[b1 - 1]) --a1, --b1;
    if (a0 == a1 || b0 == b1) {
      Add(a0, a1, b0, b1);
      return;
    }
    size_t x = 0;
    size_t y = 0;
    if (!Split(a0, a1, b0, b1, x, y)) {
      if (!m_result.stopped || m_result.stoppedAtA != a0 || a1 - a0 < 2 || b1 - b0 < 2) return;
      // Too many differences for the whole box: its first halves still
      // give the changes near its start, and the search stops after them.
      m_result.stopped = false;
      const size_t aMiddle = a0 + (a1 - a0) / 2;
      const size_t bMiddle = b0 + (b1 - b0) / 2;
      Compare(a0, aMiddle, b0, bMiddle);
      if (!m_result.stopped) Stop(aMiddle, bMiddle);
      return;
    }
    Compare(a0, a0 + x, b0, b0 + y);
    Compare(a0 + x, a1, b0 + y, b1);
  }

  DiffResult Take() { return std::move(m_result); }

 private:
  size_t Remaining() const { return m_limit - m_found; }

  void Stop(size_t a0, size_t b0) {
    m_result.stopped = true;
    m_result.stoppedAtA = a0;
    m_result.stoppedAtB = b0;
  }

  void Add(size_t a0, size_t a1, size_t b0, size_t b1) {
    if (a0 == a1 && b0 == b1) return;
    const size_t count = (a1 - a0) + (b1 - b0);
    if (count > Remaining()) {
      Stop(a0, b0);
      return;
    }
    m_found += count;
    auto& changes = m_result.changes;
    if (!changes.empty() && changes.back().aEnd == a0 && changes.back().bEnd == b0) {
      changes.back().aEnd = a1;
      changes.back().bEnd = b1;
    } else {
      changes.push_back({a0, a1, b0, b1});
    }
  }

  // The furthest reaching paths of one direction: v[offset + k] is the
  // furthest x on diagonal k (x - y = k) in that direction's own
  // coordinates; the backward search walks both sequences from their ends.
  struct tSearch {
    std::vector<int64_t>& v;
    size_t a0, b0;
    int64_t n, m, offset;
    bool reverse;
    int64_t kStart = 0, kEnd = 0;  // diagonals that ran out of the box, at either side

    int64_t& At(int64_t k) { return v[static_cast<size_t>(offset + k)]; }
    bool Has(int64_t k) const {
      const int64_t index = offset + k;
      return index >= 0 && index < static_cast<int64_t>(v.size()) &&
             v[static_cast<size_t>(index)] != -1;
    }
  };

  bool Same(const tSearch& search, int64_t x, int64_t y) const {
    if (search.reverse) {
      x = search.n - x - 1;
      y = search.m - y - 1;
    }
    return m_a[search.a0 + static_cast<size_t>(x)] == m_b[search.b0 + static_cast<size_t>(y)];
  }

  // Step d of one direction; where meeting is checked, true with the split
  // (in forward coordinates) when its paths overlap the other direction's.
  bool Advance(tSearch& own, tSearch& other, int64_t d, int64_t delta, bool meets,
               size_t& splitX, size_t& splitY) const {
    for (int64_t k = -d + own.kStart; k <= d - own.kEnd; k += 2) {
      int64_t x = (k == -d || (k != d && own.At(k - 1) < own.At(k + 1))) ? own.At(k + 1)
                                                                          : own.At(k - 1) + 1;
      int64_t y = x - k;
      while (x < own.n && y < own.m && Same(own, x, y)) ++x, ++y;
      own.At(k) = x;
      if (x > own.n) {
        own.kEnd += 2;
      } else if (y > own.m) {
        own.kStart += 2;
      } else if (meets && other.Has(delta - k)) {
        const int64_t forwardX = own.reverse ? other.At(delta - k) : x;
        const int64_t forwardK = own.reverse ? delta - k : k;
        const int64_t backwardX = own.reverse ? x : other.At(delta - k);
        if (forwardX >= own.n - backwardX) {
          splitX = static_cast<size_t>(forwardX);
          splitY = static_cast<size_t>(forwardX - forwardK);
          return true;
        }
      }
    }
    return false;
  }

  // The middle of a shortest path through the box, found from both ends at
  // once: false (and stopped) when the box needs more edits than are left.
  bool Split(size_t a0, size_t a1, size_t b0, size_t b1, size_t& splitX, size_t& splitY) {
    const auto n = static_cast<int64_t>(a1 - a0);
    const auto m = static_cast<int64_t>(b1 - b0);
    const int64_t maxD = (n + m + 1) / 2;
    // Found at step d, the box needs at most 2d + 2 edits.
    const int64_t steps = std::min<int64_t>(maxD, static_cast<int64_t>(Remaining() / 2) + 2);
    const int64_t offset = steps;
    const int64_t length = 2 * steps + 2;
    m_forward.assign(static_cast<size_t>(length), -1);
    m_backward.assign(static_cast<size_t>(length), -1);
    m_forward[static_cast<size_t>(offset + 1)] = 0;
    m_backward[static_cast<size_t>(offset + 1)] = 0;
    const int64_t delta = n - m;
    const bool front = (delta & 1) != 0;
    tSearch forward{m_forward, a0, b0, n, m, offset, false};
    tSearch backward{m_backward, a0, b0, n, m, offset, true};
    for (int64_t d = 0; d < steps; ++d) {
      // An odd delta meets on the forward step, an even one on the backward.
      if (Advance(forward, backward, d, delta, front, splitX, splitY)) return true;
      if (Advance(backward, forward, d, delta, !front, splitX, splitY)) return true;
    }
    if (steps < maxD) {
      Stop(a0, b0);
      return false;
    }
    // Nothing in common on any path: all of one replaced by all of the other.
    Add(a0, a1, b0, b1);
    return false;
  }

  const std::vector<uint64_t>& m_a;
  const std::vector<uint64_t>& m_b;
  const size_t m_limit;
  size_t m_found = 0;
  std::vector<int64_t> m_forward;
  std::vector<int64_t> m_backward;
  DiffResult m_result;
};

}  // namespace

DiffResult DiffSequences(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                         size_t limit) {
  Differ differ(a, b, limit);
  differ.Compare(0, a.size(), 0, b.size());
  return differ.Take();
}

}  // namespace quorl
