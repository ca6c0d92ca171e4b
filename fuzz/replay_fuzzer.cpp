// Reads the fuzzer's bytes as a channel's recorded writes and what a client
// then sends quorl replay --serve, in pieces of sizes the bytes choose: the
// messages are the same however the bytes arrive, none is longer than the
// limit or ends elsewhere than at the termination, and a match is always a
// recorded message of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/replay/message_matcher.h"
#include "quorl/replay/message_splitter.h"

namespace {

using quorl::MessageSplitter;

// Every event of bytes taken in pieces of step: each message, or "" for a
// dropped one.
std::vector<std::string> Events(MessageSplitter& splitter, std::string_view bytes, size_t step) {
  std::vector<std::string> events;
  for (size_t at = 0; at < bytes.size(); at += step) {
    std::string_view rest = bytes.substr(at, step);
    while (!rest.empty()) {
      size_t taken = 0;
      const auto event = splitter.Take(rest, taken);
      if (taken == 0 || taken > rest.size()) std::abort();
      if (event == MessageSplitter::eEvent::kMessage) events.push_back(splitter.Message());
      if (event == MessageSplitter::eEvent::kDropped) events.emplace_back();
      rest.remove_prefix(taken);
    }
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // '\n' most of the time, else any byte; the first half is recorded.
  const char terminator = data[0] < 128 ? '\n' : static_cast<char>(data[0]);
  const size_t step = data[1] % 16 + 1;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const size_t half = static_cast<size_t>(data[2]) * rest.size() / 256;
  const std::string_view recorded = rest.substr(0, half);
  const std::string_view sent = rest.substr(half);

  MessageSplitter unbounded(terminator, std::numeric_limits<size_t>::max());
  quorl::ServedChannel channel;
  channel.terminator = terminator;
  for (std::string& message : Events(unbounded, recorded, recorded.size() + 1)) {
    if (message.empty() || message.back() != terminator) std::abort();
    channel.longestMessage = std::max(channel.longestMessage, message.size());
    channel.exchanges.emplace_back().message = std::move(message);
  }
  const quorl::MessageIndex index(channel);
  quorl::MessageMatcher matcher(index);

  MessageSplitter whole(terminator, channel.longestMessage);
  MessageSplitter pieces(terminator, channel.longestMessage);
  const std::vector<std::string> once = Events(whole, sent, sent.size() + 1);
  if (Events(pieces, sent, step) != once || whole.Unfinished() != pieces.Unfinished()) std::abort();
  for (const std::string& message : once) {
    if (message.empty()) continue;
    if (message.size() > channel.longestMessage || message.back() != terminator) std::abort();
    const auto place = matcher.Match(message);
    if (place && channel.exchanges.at(*place).message != message) std::abort();
  }
  return 0;
}
