// Pairing a capture's records by call id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory_resource>
#include <string>
#include <unordered_map>

namespace quorl::capture {

// The closed call ids kept, as intervals: enough for any capture whose ids
// mostly increase, a few hundred KiB at most.
constexpr size_t kMostClosedIntervals = 4096;

// Call ids waiting for their output record, with the number of each call
// (its input record's place among those opened, from 1: the number every
// command shows), and the closed ones as disjoint intervals that never touch:
// neighbours merge as calls close.
class CallPairing {
 public:
  // number: the call's, 0 when the record is rejected.
  bool Open(uint64_t call, uint64_t& number, std::string& error) {
    number = 0;
    if ((m_hasLatest && m_latest == call) || m_open.count(call)) {
      error = "second input record for open call " + std::to_string(call);
      return false;
    }
    RemoveClosed(call);
    if (m_hasLatest) m_open.emplace(m_latest, m_latestNumber);
    m_latest = call;
    m_latestNumber = ++m_opened;
    m_hasLatest = true;
    number = m_opened;
    return true;
  }

  // number: that of the call the output record closes, 0 when it is rejected.
  bool Close(uint64_t call, uint64_t& number, std::string& error) {
    number = 0;
    if (m_hasLatest && m_latest == call) {
      number = m_latestNumber;
      m_hasLatest = false;
      AddClosed(call);
      return true;
    }
    if (const auto open = m_open.find(call); open != m_open.end()) {
      number = open->second;
      m_open.erase(open);
      AddClosed(call);
      return true;
    }
    if (ClosedInterval(call) != m_closed.end())
      error = "second output record for call " + std::to_string(call);
    else
      error = "output record for call " + std::to_string(call) + " without an open input record";
    return false;
  }

  bool Open(uint64_t call, std::string& error) {
    uint64_t number = 0;
    return Open(call, number, error);
  }
  bool Close(uint64_t call, std::string& error) {
    uint64_t number = 0;
    return Close(call, number, error);
  }

  size_t OpenCount() const { return m_open.size() + (m_hasLatest ? 1 : 0); }
  size_t ClosedIntervalCount() const { return m_closed.size(); }

 private:
  using tIntervals = std::pmr::map<uint64_t, uint64_t>;  // first id -> last id

  tIntervals::iterator ClosedInterval(uint64_t call) {
    auto after = m_closed.upper_bound(call);
    if (after == m_closed.begin()) return m_closed.end();
    auto interval = std::prev(after);
    return call <= interval->second ? interval : m_closed.end();
  }

  // call is in no interval.
  void AddClosed(uint64_t call) {
    auto next = m_closed.upper_bound(call);
    const bool joinsNext = next != m_closed.end() && next->first == call + 1;
    auto previous = next == m_closed.begin() ? m_closed.end() : std::prev(next);
    const bool joinsPrevious = previous != m_closed.end() && previous->second + 1 == call;
    if (joinsPrevious) {
      previous->second = joinsNext ? next->second : call;
      if (joinsNext) m_closed.erase(next);
    } else if (joinsNext) {
      const uint64_t last = next->second;
      m_closed.erase(next);
      m_closed.emplace(call, last);
    } else {
      m_closed.emplace(call, call);
      // Ids that never touch (1, 3, 5, ... of a filtered capture) would each
      // keep an interval: past the bound the lowest goes. An output record of
      // one of its ids is then reported as without an open input record.
      if (m_closed.size() > kMostClosedIntervals) m_closed.erase(m_closed.begin());
    }
  }

  void RemoveClosed(uint64_t call) {
    auto interval = ClosedInterval(call);
    if (interval == m_closed.end()) return;
    const uint64_t first = interval->first;
    const uint64_t last = interval->second;
    if (call == first) {
      m_closed.erase(interval);
      if (call != last) m_closed.emplace(call + 1, last);
    } else {
      interval->second = call - 1;
      if (call != last) m_closed.emplace(call + 1, last);
    }
  }

  // Every call takes a node and gives it back: the nodes come from a pool.
  std::pmr::unsynchronized_pool_resource m_pool;
  std::pmr::unordered_map<uint64_t, uint64_t> m_open{&m_pool};  // call id -> number
  // The call opened last, while it is open, is kept apart: most outputs
  // follow their input at once, and so spare the map a node.
  bool m_hasLatest = false;
  uint64_t m_latest = 0;
  uint64_t m_latestNumber = 0;
  uint64_t m_opened = 0;
  tIntervals m_closed{&m_pool};
};

}  // namespace quorl::capture
