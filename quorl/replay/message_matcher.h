// Matching a client's messages against a channel's recorded ones: a message
// is looked up from just after the last one it matched on, wrapping round
// to the channel's first, so that a client that repeats the program's
// messages gets the program's replies in their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorl/replay/served_channels.h"

namespace quorl {

// Where each message stands among a channel's exchanges. It refers to the
// channel's messages, which must outlive it unchanged.
class MessageIndex {
 public:
  explicit MessageIndex(const ServedChannel& channel);
  // The places of the exchanges with this message, in order; empty when
  // it was never sent.
  const std::vector<uint32_t>& Places(std::string_view message) const;

 private:
  std::unordered_map<std::string_view, std::vector<uint32_t>> m_places;
};

// One client's matching, over an index.
class MessageMatcher {
 public:
  explicit MessageMatcher(const MessageIndex& index) : m_index(&index) {}
  // The exchange whose replies answer message, or none.
  std::optional<size_t> Match(std::string_view message);

 private:
  const MessageIndex* m_index;
  size_t m_next = 0;  // the place after the last match
};

}  // namespace quorl
