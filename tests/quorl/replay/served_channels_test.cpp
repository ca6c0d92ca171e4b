// The served channels put together from calls' facts, without a capture:
// which channels, their numbers as talk gives them, and each message with
// the replies that followed it.
#include "quorl/replay/served_channels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nQuorlLog210::tConversationFacts;
using quorl::RecordedExchange;
using quorl::ServedChannel;
using quorl::ServedChannelsBuilder;
using quorl::TalkCall;
using eDirection = tConversationFacts::eDirection;

// The channel that Write and Read below talk on. kOther is a second id, for channels that must
// take a number of their own beside it.
constexpr uint64_t kSocket = 0x1001;
constexpr uint64_t kOther = 0x1002;

// A call that opens a channel. The channel is given only in opened; hasChannel and channel are not
// set, as they are for calls that talk on one.
TalkCall Open(unsigned number, uint64_t channel, const std::string& name, bool byteStream) {
  TalkCall call;
  call.number = number;
  call.facts.opens = true;
  // byteStream decides whether the channel is served at all: one opened with false takes a number
  // but is missing from the result.
  call.facts.opened = {channel, name, byteStream};
  call.facts.outcome = tConversationFacts::eOutcome::kSucceeded;
  return call;
}

// A successful call that carries one message. With whole false the call still counts as succeeded
// and only its bytes are incomplete, which is what separates it from TimedOut.
TalkCall Message(unsigned number, uint64_t channel, eDirection direction, const std::string& bytes,
                 bool whole = true) {
  TalkCall call;
  call.number = number;
  call.facts.hasChannel = true;
  call.facts.channel = channel;
  call.facts.outcome = tConversationFacts::eOutcome::kSucceeded;
  tConversationFacts::tMessage message;
  message.direction = direction;
  message.bytes = bytes;
  message.whole = whole;
  if (!whole) message.note = "cut short";
  call.facts.messages.push_back(message);
  return call;
}

TalkCall Write(unsigned number, const std::string& bytes, bool whole = true) {
  return Message(number, kSocket, eDirection::kSent, bytes, whole);
}
TalkCall Read(unsigned number, const std::string& bytes, bool whole = true) {
  return Message(number, kSocket, eDirection::kReceived, bytes, whole);
}

// A read that timed out: the capture holds none of its bytes.
TalkCall TimedOut(unsigned number) {
  // Empty and not whole, like a write without its bytes; only the failed outcome set next differs.
  // It lets the builder take the read as having got nothing, so "NEVER?\n" ends up with an empty
  // reply and not with "<part>".
  TalkCall call = Read(number, "", false);
  call.facts.outcome = tConversationFacts::eOutcome::kFailed;
  return call;
}

// Adds the calls in the order given and then finishes. That order matters, since both the pairing
// of replies and the numbers of the channels follow from it.
std::vector<ServedChannel> Served(const std::vector<TalkCall>& calls) {
  ServedChannelsBuilder builder;
  for (const TalkCall& call : calls) builder.Add(call);
  return builder.Finish();
}

// What a test compares of an exchange: the message, then what answers it
// ("<part>" when the capture lacks some of it).
std::vector<std::string> Exchanges(const ServedChannel& channel) {
  std::vector<std::string> out;
  // Replies that are not whole are left out of the text, so the tests do not fix which bytes the
  // builder keeps of them.
  for (const RecordedExchange& exchange : channel.exchanges)
    out.push_back(exchange.message + "=" + (exchange.repliesWhole ? exchange.replies : "<part>"));
  return out;
}

// One conversation on a single socket and what must come of it. The calls start at number 2,
// because the test puts the opening before them as call 1.
struct ExchangeCase {
  const char* what;
  std::vector<TalkCall> calls;  // after the socket's opening
  std::vector<std::string> exchanges;
  // What was read before the first write; it belongs to no message and so is not among the
  // exchanges.
  std::string greeting;
  // The byte that ends messages, found from the writes themselves. With one "\r" and one "\n" the
  // line feed wins, so "A\r" and "B\n" make the single message "A\rB\n".
  char terminator;
};

// Messages are cut at the terminator and not at the borders of writes: "MEAS:" and "VOLT?\n" join
// into one, while "A\nB?\n" gives two, of which the last gets the reply. A write whose bytes are
// lacking drops the message begun before it, so "AB", the gap and "C\n" leave only "C\n", and a
// reply read right after such a gap is given to no message.
TEST(ServedChannels, EachMessageWithTheRepliesThatFollowedIt) {
  // clang-format off
  const std::vector<ExchangeCase> cases = {
      {"a query and its reply",             {Write(2, "*IDN?\n"), Read(3, "ACME\n")},                     {"*IDN?\n=ACME\n"},                 "",       '\n'},
      {"a reply read in parts",             {Write(2, "CURV?\n"), Read(3, "#14ab"), Read(4, "\ncd\n")},   {"CURV?\n=#14ab\ncd\n"},            "",       '\n'},
      {"a command without reply",           {Write(2, "*RST\n"), Write(3, "READ?\n"), Read(4, "1\n")},    {"*RST\n=", "READ?\n=1\n"},         "",       '\n'},
      {"two messages in one write",         {Write(2, "A\nB?\n"), Read(3, "b\n")},                        {"A\n=", "B?\n=b\n"},               "",       '\n'},
      {"one message in two writes",         {Write(2, "MEAS:"), Write(3, "VOLT?\n"), Read(4, "1\n")},     {"MEAS:VOLT?\n=1\n"},               "",       '\n'},
      {"a reply before its message ended",  {Write(2, "A"), Read(3, "x\n"), Write(4, "\n")},              {"A\n=x\n"},                        "",       '\n'},
      {"read before anything was sent",     {Read(2, "HELLO\n"), Write(3, "A\n"), Read(4, "a\n")},        {"A\n=a\n"},                        "HELLO\n", '\n'},
      {"a reply the capture cut short",     {Write(2, "CURV?\n"), Read(3, "#3100abc", false)},            {"CURV?\n=<part>"},                 "",       '\n'},
      {"a read that timed out got nothing", {Write(2, "NEVER?\n"), TimedOut(3), Write(4, "A?\n"), Read(5, "a\n")}, {"NEVER?\n=", "A?\n=a\n"}, "", '\n'},
      {"a write without its bytes",         {Write(2, "", false), Read(3, "x\n"), Write(4, "A\n"), Read(5, "a\n")}, {"A\n=a\n"},              "",       '\n'},
      {"a write without its bytes, mid-message", {Write(2, "AB"), Write(3, "", false), Write(4, "C\n"), Read(5, "c\n")}, {"C\n=c\n"},       "",       '\n'},
      {"the capture ends inside a message", {Write(2, "A\n"), Write(3, "B")},                              {"A\n=", "B="},                     "",       '\n'},
      {"carriage returns end the writes",   {Write(2, "A?\r"), Read(3, "a\r"), Write(4, "B\r")},         {"A?\r=a\r", "B\r="},               "",       '\r'},
      {"as many of each: the line feed",    {Write(2, "A\r"), Write(3, "B\n")},                           {"A\rB\n="},                        "",       '\n'},
  };
  // clang-format on
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The opening has to come first and say byte stream, as a channel that was never opened is not
    // served.
    std::vector<TalkCall> calls = {Open(1, kSocket, "TCPIP0::h::5025::SOCKET", true)};
    calls.insert(calls.end(), c.calls.begin(), c.calls.end());
    const std::vector<ServedChannel> served = Served(calls);
    // Stops this test when the count is wrong, since the checks below index served[0].
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(Exchanges(served[0]), c.exchanges);
    EXPECT_EQ(served[0].greeting.replies, c.greeting);
    EXPECT_EQ(served[0].terminator, c.terminator);
    // Worked out again from the exchanges, terminator included: "MEAS:VOLT?\n" counts 11 bytes.
    size_t longest = 0;
    for (const RecordedExchange& exchange : served[0].exchanges)
      longest = std::max(longest, exchange.message.size());
    EXPECT_EQ(served[0].longestMessage, longest);
  }
}

// Numbers follow the first talk on a channel and not its opening. The channels left out use up
// numbers too: kOther takes 1, the socket 2 and 0x1009 takes 3, so the silent socket on port 5026
// gets 4, where counting the openings would give it 3.
TEST(ServedChannels, TheByteStreamsNumberedAsTalkNumbersChannels) {
  const std::vector<ServedChannel> served = Served({
      Open(1, kOther, "TCPIP0::h::inst0::INSTR", false),
      Open(2, kSocket, "TCPIP0::h::5025::SOCKET", true),
      Open(3, 0x1003, "TCPIP0::h::5026::SOCKET", true),  // never talked to
      Message(4, kOther, eDirection::kSent, "*IDN?\n"),  // S1, not a byte stream
      Write(5, "*IDN?\n"),                               // S2
      Message(6, 0x1009, eDirection::kSent, "X\n"),      // S3, never opened
  });
  // Only two of the four channels are served: kOther is not a byte stream, and 0x1009 has no
  // opening to tell what it is.
  ASSERT_EQ(served.size(), 2u);
  EXPECT_EQ(served[0].number, 2u);
  EXPECT_EQ(served[0].name, "TCPIP0::h::5025::SOCKET");
  EXPECT_EQ(Exchanges(served[0]), std::vector<std::string>{"*IDN?\n="});
  // A channel talk never shows comes after those it shows.
  EXPECT_EQ(served[1].number, 4u);
  EXPECT_EQ(served[1].name, "TCPIP0::h::5026::SOCKET");
  // A socket that was opened but never used is still served, with nothing to replay on it.
  EXPECT_TRUE(served[1].exchanges.empty());
}

// A call that names a channel counts as talk on it even when it carries no message, because its
// failure is shown. Numbers here must agree with those talk gives, or the same channel would have
// two.
TEST(ServedChannels, AFailureWithoutAMessageNumbersItsChannel) {
  TalkCall failed;
  failed.number = 3;
  // Set by hand, as Message would add a message, and the case is about a call that has none.
  failed.facts.hasChannel = true;
  failed.facts.channel = kOther;
  failed.facts.outcome = tConversationFacts::eOutcome::kFailed;
  const std::vector<ServedChannel> served =
      Served({Open(1, kSocket, "TCPIP0::h::5025::SOCKET", true), failed, Write(4, "A\n")});
  ASSERT_EQ(served.size(), 1u);
  // The failed call on kOther came first and took number 1. If only messages gave numbers, the
  // socket would be 1.
  EXPECT_EQ(served[0].number, 2u);
}

}  // namespace
