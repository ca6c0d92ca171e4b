// Where each name stands among a record's values, to pair the values of
// two records by name in time that grows with their number, not with its
// square.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plugins/visa/call/argument_pairs.h"

namespace nQuorlLog210 {

class CValueNameIndex {
 public:
  // The record's named values, those that skip(i) leaves; the names stay
  // the record's, which must outlive the index.
  template <typename tSkip>
  CValueNameIndex(const IQuorlLogger& record, tSkip skip) {
    const int count = record.GetArgCount();
    for (int i = 0; i < count; ++i) {
      const char* name = ArgName(record, i);
      if (name && !skip(i)) m_places[name].push_back(i);
    }
  }

  // The values i of the record, in their order, whose names match b by
  // NamesMatch(name of i, b): named b, or b without its leading "*".
  template <typename tVisit>
  void ForEachMatch(const char* b, tVisit visit) const {
    if (!b) return;
    const std::vector<int>& same = Places(b);
    const std::vector<int>& unmarked = b[0] == '*' ? Places(b + 1) : kNone;
    auto s = same.begin();
    auto u = unmarked.begin();
    while (s != same.end() || u != unmarked.end()) {
      const bool fromSame = u == unmarked.end() || (s != same.end() && *s < *u);
      if (!visit(fromSame ? *s++ : *u++)) return;
    }
  }

  // Some value is named name or "*" and name: NamesMatch(name, its name).
  bool MatchedBy(std::string_view name) const {
    if (m_places.count(name)) return true;
    m_marked.assign(1, '*');
    m_marked.append(name);
    return m_places.count(m_marked) > 0;
  }

 private:
  const std::vector<int>& Places(std::string_view name) const {
    const auto found = m_places.find(name);
    return found == m_places.end() ? kNone : found->second;
  }

  static inline const std::vector<int> kNone;
  std::unordered_map<std::string_view, std::vector<int>> m_places;
  mutable std::string m_marked;
};

}  // namespace nQuorlLog210
