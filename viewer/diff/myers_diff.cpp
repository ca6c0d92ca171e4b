#include "viewer/diff/myers_diff.h"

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
    int64_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    const auto A = [&](int64_t i) { return m_a[a0 + static_cast<size_t>(i)]; };
    const auto B = [&](int64_t i) { return m_b[b0 + static_cast<size_t>(i)]; };
    auto& v1 = m_forward;
    auto& v2 = m_backward;
    const auto at = [](std::vector<int64_t>& v, int64_t index) -> int64_t& {
      return v[static_cast<size_t>(index)];
    };
    for (int64_t d = 0; d < steps; ++d) {
      for (int64_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
        const int64_t k1o = offset + k1;
        int64_t x1 = (k1 == -d || (k1 != d && at(v1, k1o - 1) < at(v1, k1o + 1)))
                         ? at(v1, k1o + 1)
                         : at(v1, k1o - 1) + 1;
        int64_t y1 = x1 - k1;
        while (x1 < n && y1 < m && A(x1) == B(y1)) ++x1, ++y1;
        at(v1, k1o) = x1;
        if (x1 > n) {
          k1end += 2;
        } else if (y1 > m) {
          k1start += 2;
        } else if (front) {
          const int64_t k2o = offset + delta - k1;
          if (k2o >= 0 && k2o < length && at(v2, k2o) != -1 && x1 >= n - at(v2, k2o)) {
            splitX = static_cast<size_t>(x1);
            splitY = static_cast<size_t>(y1);
            return true;
          }
        }
      }
      for (int64_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
        const int64_t k2o = offset + k2;
        int64_t x2 = (k2 == -d || (k2 != d && at(v2, k2o - 1) < at(v2, k2o + 1)))
                         ? at(v2, k2o + 1)
                         : at(v2, k2o - 1) + 1;
        int64_t y2 = x2 - k2;
        while (x2 < n && y2 < m && A(n - x2 - 1) == B(m - y2 - 1)) ++x2, ++y2;
        at(v2, k2o) = x2;
        if (x2 > n) {
          k2end += 2;
        } else if (y2 > m) {
          k2start += 2;
        } else if (!front) {
          const int64_t k1o = offset + delta - k2;
          if (k1o >= 0 && k1o < length && at(v1, k1o) != -1) {
            const int64_t x1 = at(v1, k1o);
            const int64_t y1 = offset + x1 - k1o;
            if (x1 >= n - x2) {
              splitX = static_cast<size_t>(x1);
              splitY = static_cast<size_t>(y1);
              return true;
            }
          }
        }
      }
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
