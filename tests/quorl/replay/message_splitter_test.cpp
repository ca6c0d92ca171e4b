// Where messages end on a byte stream: at the termination byte, outside the
// data of definite-length blocks, and what is dropped past the limit.
#include "quorl/replay/message_splitter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using quorl::MessageSplitter;

// As large as a size can be, so only the rows that give a limit of their own expect a drop.
constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();
// Stands in the same list as the messages, so that the order of drops and messages is checked too;
// no row may have it as a message.
const std::string kDropped = "<dropped>";

// A message in events keeps its termination byte. Bytes that have not ended a message belong in
// unfinished, which is empty after a drop even when the input stops there.
struct SplitCase {
  const char* what;
  char terminator;
  size_t limit;
  std::string input;
  std::vector<std::string> events;  // each message, or kDropped
  std::string unfinished;
};

// The events of input taken in pieces of the given size, and what is left.
std::vector<std::string> Split(MessageSplitter& splitter, const std::string& input, size_t piece) {
  // The splitter is the caller's and keeps its state from one piece to the next, so a message or a
  // block's header may be cut anywhere. The piece size must be above 0, or the loop would not move
  // on.
  std::vector<std::string> events;
  for (size_t at = 0; at < input.size(); at += piece) {
    std::string_view rest = std::string_view(input).substr(at, piece);
    while (!rest.empty()) {
      size_t taken = 0;
      const auto event = splitter.Take(rest, taken);
      // One call gives at most one event and may leave bytes over, which the loop hands in again.
      // It goes on only by what was taken, so each call has to take something.
      EXPECT_GT(taken, 0u);
      // Fetched before the next call to Take, while the message is the one just ended. An event of
      // another kind adds nothing to the list.
      if (event == MessageSplitter::eEvent::kMessage) events.push_back(splitter.Message());
      if (event == MessageSplitter::eEvent::kDropped) events.push_back(kDropped);
      rest.remove_prefix(taken);
    }
  }
  return events;
}

// In ":DATA #13a\nb\nX\n" the 1 says that the length has one digit, the 3 that three bytes follow:
// a, a line feed and b. Only the next line feed ends the message. The termination counts towards
// the limit: at 3, "AB\n" passes and "ABC\n" is dropped. A dropped block is still passed over by
// its length, so the line feed within "#15ab\ncd\n" starts no new message.
TEST(MessageSplitter, EndsMessagesAtTheTerminationOutsideBlocks) {
  using namespace std::string_literals;
  // clang-format off
  const std::vector<SplitCase> cases = {
      {"lines",                              '\n', kNoLimit, "A\nB\n",                   {"A\n", "B\n"},                 ""     },
      {"the last one not ended",             '\n', kNoLimit, "A\nB",                     {"A\n"},                        "B"    },
      {"nothing",                            '\n', kNoLimit, "",                         {},                             ""     },
      {"the termination alone",              '\n', kNoLimit, "\n\n",                     {"\n", "\n"},                   ""     },
      {"a carriage return ends them",        '\r', kNoLimit, "A\rB\n\r",                 {"A\r", "B\n\r"},               ""     },
      {"a block holds the termination",      '\n', kNoLimit, ":DATA #13a\nb\nX\n",      {":DATA #13a\nb\n", "X\n"},     ""     },
      {"a block at the start",               '\n', kNoLimit, "#210\n\n\n\n\n\n\n\n\n\n\n", {"#210\n\n\n\n\n\n\n\n\n\n\n"}, ""  },
      {"a block after a comma",              '\n', kNoLimit, "X 1,#12\n\n\n",            {"X 1,#12\n\n\n"},              ""     },
      {"a block of any bytes",               '\n', kNoLimit, "D #14\0\n\xff#\n"s,        {"D #14\0\n\xff#\n"s},          ""     },
      {"a block not ended yet",              '\n', kNoLimit, "D #15ab\n",                {},                             "D #15ab\n"},
      {"'#' within a word is text",          '\n', kNoLimit, "A#12\nB\n",                {"A#12\n", "B\n"},              ""     },
      {"#0 runs to the termination",         '\n', kNoLimit, "D #0ab\n",                 {"D #0ab\n"},                   ""     },
      {"#H is a number, not a block",        '\n', kNoLimit, "*ESE #H20\n",              {"*ESE #H20\n"},                ""     },
      {"a header cut short at '#'",          '\n', kNoLimit, "X #\nY\n",                 {"X #\n", "Y\n"},               ""     },
      {"a header cut short in its length",   '\n', kNoLimit, "X #3\nY\n",                {"X #3\n", "Y\n"},              ""     },
      {"an empty block",                     '\n', kNoLimit, "X #10\n",                  {"X #10\n"},                    ""     },
      {"at the limit",                       '\n', 3,        "AB\nABC\nA\n",             {"AB\n", kDropped, "A\n"},      ""     },
      {"dropped once, read to its end",      '\n', 4,        "ABCDEFGHIJ\nAB\n",         {kDropped, "AB\n"},             ""     },
      {"a block too long dropped at its head", '\n', 5,      "#15ab\ncd\nX\n",           {kDropped, "X\n"},              ""     },
      {"past the limit at the termination",  '\n', 2,        "AB\nA\n",                  {kDropped, "A\n"},              ""     },
      {"nothing kept of a dropped one",      '\n', 2,        "ABC",                      {kDropped},                     ""     },
  };
  // clang-format on
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Bytes come as the network hands them: all at once, or one by one.
    for (const size_t piece : {c.input.size() + 1, size_t{1}, size_t{3}}) {
      // One more than the input's size takes it whole and stays above 0 for the empty input.
      // Single bytes cut every header apart, as "#13" into three, and the events must still be the
      // same.
      SCOPED_TRACE(piece);
      // A new one for each piece size, so that nothing left unfinished by one run reaches the
      // next.
      MessageSplitter splitter(c.terminator, c.limit);
      EXPECT_EQ(Split(splitter, c.input, piece), c.events);
      EXPECT_EQ(splitter.Unfinished(), c.unfinished);
    }
  }
}

TEST(MessageSplitter, ResetForgetsTheMessageBeingRead) {
  MessageSplitter splitter('\n', kNoLimit);
  // The header promises nine bytes and only two come, so there is no event and the splitter is
  // left inside a block.
  EXPECT_EQ(Split(splitter, "AB #19xx", 100), std::vector<std::string>{});
  splitter.Reset();
  // Both the text held and the bytes still owed to the block must be gone: otherwise "C\n" would
  // count as block data and end nothing, or come out with "AB " before it.
  EXPECT_EQ(Split(splitter, "C\n", 100), std::vector<std::string>{"C\n"});
}

}  // namespace
