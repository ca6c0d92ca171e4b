// Matching a client's messages by message: from just after the last match,
// wrapping round.
#include "quorl/replay/message_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quorl::MessageIndex;
using quorl::MessageMatcher;
using quorl::ServedChannel;

// Drives one fresh matcher through a client's messages and compares the places it gives with those
// expected. A place counts from 0 in recorded, and each depends on the messages sent before it in
// the same row, so their order matters. The two lists are compared whole, so places needs one
// entry for each message sent.
struct MatchCase {
  const char* what;
  std::vector<std::string> recorded;  // the channel's messages, in order
  std::vector<std::string> sent;      // the client's, in order
  std::vector<int> places;            // the exchange each gets; -1: none
};

// With A, B, A, C recorded, C gets 3, the last place, so the search for A goes round to 0. An
// unknown message leaves the place alone: after A at 0 and an X, the next A gets 2. The s suffix
// keeps the bytes after a zero byte, where a plain literal would end.
TEST(MessageMatcher, FindsEachMessageFromTheLastMatchOnWrappingRound) {
  using namespace std::string_literals;
  // clang-format off
  const std::vector<MatchCase> cases = {
      {"in order",                          {"A\n", "B\n", "C\n"},         {"A\n", "B\n", "C\n"},        {0, 1, 2}     },
      {"a repeated message, then round",    {"R\n", "R\n", "R\n"},         {"R\n", "R\n", "R\n", "R\n"}, {0, 1, 2, 0}  },
      {"ahead, then round to the first",    {"A\n", "B\n", "A\n", "C\n"},  {"C\n", "A\n"},               {3, 0}        },
      {"from the last match on",            {"A\n", "B\n", "A\n", "B\n"},  {"B\n", "A\n", "A\n"},        {1, 2, 0}     },
      {"the same message again goes on",    {"A\n", "B\n"},                {"A\n", "A\n", "B\n"},        {0, 0, 1}     },
      {"unknown: none, the place stays",    {"A\n", "B\n", "A\n"},         {"A\n", "X\n", "A\n"},        {0, -1, 2}    },
      {"a message is all of its bytes",     {"*IDN?\n"},                   {"*IDN?", "*IDN?\r\n", "*idn?\n"}, {-1, -1, -1}},
      {"nothing recorded",                  {},                            {"A\n"},                      {-1}          },
      {"bytes of any value",                {"a\0b\n"s, "a\0c\n"s, "\xff\n"}, {"a\0c\n"s, "\xff\n", "a\0b\n"s}, {1, 2, 0}},
  };
  // clang-format on
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    ServedChannel channel;
    for (const std::string& message : c.recorded)
      channel.exchanges.emplace_back().message = message;
    // Made once the channel holds all its exchanges. Channel, index and matcher are declared in
    // this order so that each outlives the one made from it.
    const MessageIndex index(channel);
    MessageMatcher matcher(index);
    std::vector<int> places;
    for (const std::string& message : c.sent) {
      const auto place = matcher.Match(message);
      // Place 0 is a match, so the test is whether there is a place, not its value.
      places.push_back(place ? static_cast<int>(*place) : -1);
    }
    EXPECT_EQ(places, c.places);
  }
}

// Two clients of one channel each go through the recorded messages on
// their own.
TEST(MessageMatcher, EachClientHasItsOwnPlace) {
  ServedChannel channel;
  for (const char* message : {"READ?\n", "READ?\n"})
    channel.exchanges.emplace_back().message = message;
  const MessageIndex index(channel);
  MessageMatcher first(index);
  MessageMatcher second(index);
  // The calls take turns on purpose: with one place shared between the two, the second client's
  // first READ? would get 1 instead of 0.
  EXPECT_EQ(first.Match("READ?\n"), 0u);
  EXPECT_EQ(second.Match("READ?\n"), 0u);
  EXPECT_EQ(first.Match("READ?\n"), 1u);
  EXPECT_EQ(second.Match("READ?\n"), 1u);
}

}  // namespace
