#include "quorl/replay/message_matcher.h"

#include <algorithm>

namespace quorl {

MessageIndex::MessageIndex(const ServedChannel& channel) {
  for (size_t at = 0; at < channel.exchanges.size(); ++at)
    m_places[channel.exchanges[at].message].push_back(static_cast<uint32_t>(at));
}

const std::vector<uint32_t>& MessageIndex::Places(std::string_view message) const {
  static const std::vector<uint32_t> kNone;
  const auto found = m_places.find(message);
  return found == m_places.end() ? kNone : found->second;
}

std::optional<size_t> MessageMatcher::Match(std::string_view message) {
  const std::vector<uint32_t>& places = m_index->Places(message);
  if (places.empty()) return std::nullopt;
  const auto after = std::lower_bound(places.begin(), places.end(), m_next);
  const size_t place = after == places.end() ? places.front() : *after;
  m_next = place + 1;
  return place;
}

}  // namespace quorl
