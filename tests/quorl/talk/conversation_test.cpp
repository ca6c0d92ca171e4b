// The conversation put together from calls' facts, without a capture.
#include "quorl/talk/conversation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nQuorlLog210::tConversationFacts;
using quorl::Conversation;
using quorl::TalkCall;
using quorl::TalkLine;

TalkCall Read(unsigned number, const std::string& bytes, bool ends) {
  TalkCall call;
  call.number = number;
  call.function = "viRead";
  call.facts.hasChannel = true;
  call.facts.channel = 0x1004;
  call.facts.outcome = tConversationFacts::eOutcome::kSucceeded;
  tConversationFacts::tMessage message;
  message.direction = tConversationFacts::eDirection::kReceived;
  message.bytes = bytes;
  message.ends = ends;
  call.facts.messages.push_back(message);
  return call;
}

// A reply in parts longer than what is kept of it: memory stays bounded,
// and its block is still judged by all of its bytes.
TEST(Conversation, KeepsTheStartOfALongReplyAndJudgesItsBlockWhole) {
  std::vector<TalkLine> lines;
  Conversation conversation([&lines](const TalkLine& line) { lines.push_back(line); });
  constexpr size_t kPart = size_t{8} << 20;
  constexpr size_t kData = 5 * kPart;
  conversation.Add(Read(1, "#8" + std::to_string(kData), false));
  for (unsigned part = 0; part < 5; ++part)
    conversation.Add(Read(2 + part, std::string(kPart, 'x'), false));
  conversation.Add(Read(7, "\n", true));
  ASSERT_EQ(lines.size(), 1u);
  const TalkLine& line = lines[0];
  EXPECT_EQ(line.firstCall, 1u);
  EXPECT_EQ(line.lastCall, 7u);
  EXPECT_EQ(line.bytes.size(), Conversation::kKeptBytes);
  EXPECT_EQ(line.size, 10 + kData + 1);
  EXPECT_EQ(line.block.problem, quorl::MessageBlock::eProblem::kNone);
  EXPECT_EQ(line.block.received, kData);
  std::string text;
  quorl::AppendTalkLine(text, line);
  EXPECT_EQ(text, "   1-7  S1 <- <block of 41943040 bytes>  ! a reply with no query before it");

  // A long reply without a block: its first bytes and its size.
  lines.clear();
  conversation.Add(Read(8, std::string(Conversation::kKeptBytes, 'y'), false));
  conversation.Add(Read(9, "zz\n", true));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size, Conversation::kKeptBytes + 3);
  text.clear();
  quorl::AppendTalkBody(text, lines[0]);
  EXPECT_TRUE(text.ends_with("yyy... (16777219 bytes in all)  ! a reply with no query before it"))
      << text.substr(text.size() - 80);
}

TalkCall Write(unsigned number, const std::string& bytes) {
  TalkCall call = Read(number, bytes, true);
  call.function = "viWrite";
  call.facts.messages[0].direction = tConversationFacts::eDirection::kSent;
  return call;
}

// Queries never read pile up only so far: past the bound the oldest are
// forgotten, and replies pair with the ones kept.
TEST(Conversation, KeepsABoundedNumberOfQueriesWaiting) {
  std::vector<TalkLine> lines;
  Conversation conversation([&lines](const TalkLine& line) { lines.push_back(line); });
  constexpr unsigned kQueries = Conversation::kWaitingQueries + 6;
  for (unsigned n = 1; n <= kQueries; ++n) conversation.Add(Write(n, "MEAS?\n"));
  conversation.Add(Read(kQueries + 1, "1\n", true));
  ASSERT_EQ(lines.size(), kQueries + 1);
  EXPECT_EQ(lines.back().query, 7u);
  EXPECT_TRUE(lines.back().behind);
  std::string text;
  quorl::AppendTalkBody(text, lines.back());
  EXPECT_EQ(text, "S1 <- 1  ! out of step: answers the query of call 7 (MEAS?)");
}

// A channel opened again under the run's name of one in use is a new one:
// the reply that was coming in parts on the old one ends there.
TEST(Conversation, AChannelOpenedAgainIsANewChannel) {
  std::vector<std::string> texts;
  Conversation conversation([&texts](const TalkLine& line) {
    std::string text;
    quorl::AppendTalkLine(text, line);
    texts.push_back(text);
  });
  TalkCall open;
  open.number = 1;
  open.function = "viOpen";
  open.facts.opens = true;
  open.facts.opened = {0x1004, "GPIB0::5::INSTR", false};
  conversation.Add(open);
  conversation.Add(Read(2, "AB", false));
  open.number = 3;
  open.facts.opened.name = "GPIB0::6::INSTR";
  conversation.Add(open);
  conversation.Add(Read(4, "C\n", true));
  conversation.Finish();
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "     1  S1 = GPIB0::5::INSTR",
                       "     2  S1 <- AB  ! a reply with no query before it",
                       "     3  S2 = GPIB0::6::INSTR",
                       "     4  S2 <- C  ! a reply with no query before it",
                   }));
}

}  // namespace
