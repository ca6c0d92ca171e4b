// `quorl props`: the calls of a capture that props keeps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "capture/capture_reader.h"
#include "host/plugin_library.h"
#include "host/zeb_call.h"
#include "quorl/calls/call_driver.h"

namespace quorl {

// Drives one call object per captured call, as `list` does, but keeps only
// the calls named and those still waiting for their output: every other
// call is dropped once it has returned.
class PropsStream {
 public:
  PropsStream(const nQuorlLog210::CPluginLibrary& plugin, std::set<unsigned> wanted)
      : m_driver(plugin), m_wanted(std::move(wanted)) {}

  // False when the plug-in gave no call object for an input record.
  bool Add(CaptureRecord& record) {
    if (!record.output) {
      std::unique_ptr<nQuorlLog210::CZebCall> call = m_driver.Input(record);
      if (!call) return false;
      const unsigned number = m_driver.CallCount();
      m_calls[number] = std::move(call);
      m_open[record.call] = number;
      return true;
    }
    // The reader pairs records: an output always has its open call.
    const auto open = m_open.find(record.call);
    if (open == m_open.end()) return true;
    const unsigned number = open->second;
    m_open.erase(open);
    const auto found = m_calls.find(number);
    if (found == m_calls.end()) return true;
    CallDriver::Output(*found->second, record);
    if (m_wanted.count(number)) {
      ++m_returnedWanted;
    } else {
      m_calls.erase(found);
    }
    return true;
  }

  // Every call named has returned: nothing further can change them.
  bool Done() const { return m_returnedWanted == m_wanted.size(); }

  // The call of that number, while it is kept.
  nQuorlLog210::CZebCall* Find(unsigned number) const {
    const auto found = m_calls.find(number);
    return found == m_calls.end() ? nullptr : found->second.get();
  }

  unsigned CallCount() const { return m_driver.CallCount(); }

  // Drops the calls still open that were not named.
  void DropUnwanted() {
    for (auto it = m_calls.begin(); it != m_calls.end();)
      it = m_wanted.count(it->first) ? std::next(it) : m_calls.erase(it);
    m_open.clear();
  }

 private:
  // Calls point to the driver's thread information: it goes after them.
  CallDriver m_driver;
  const std::set<unsigned> m_wanted;
  size_t m_returnedWanted = 0;
  std::map<unsigned, std::unique_ptr<nQuorlLog210::CZebCall>> m_calls;
  std::unordered_map<uint64_t, unsigned> m_open;  // capture id to number
};

}  // namespace quorl
