// How talk reads messages: their text, the blocks in them, queries.
#include "quorl/talk/message_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using quorl::FindBlock;
using quorl::MessageBlock;
using P = MessageBlock::eProblem;

// The text for the block in a message of which all bytes are at hand, or "(none)" when FindBlock
// finds no block, so that a table can compare both outcomes as strings.
std::string BlockText(const std::string& bytes) {
  const MessageBlock block = FindBlock(bytes);
  if (!block.found) return "(none)";
  std::string text;
  quorl::AppendBlockText(text, block);
  return text;
}

TEST(MessageText, ShowsBytesAsTheyStandWithLineEndsAndControlBytesEscaped) {
  const struct {
    // A std::string and not a char pointer, because one case holds a zero byte, which would end a
    // C string; that case gives its length explicitly.
    std::string bytes;
    std::string text;
  } cases[] = {
  // clang-format off
      {"*IDN?",                  "*IDN?"         },
      {"a\nb",                   "a\\nb"         },
      {std::string("\0\x7F", 2), "\\x00\\x7F"    },
      {"\r\t\\",                 "\\r\\x09\\\\"  },
      {"\xE0\xFF",               "\\xE0\\xFF"    },
  // clang-format on
  };
  for (const auto& c : cases) {
    std::string text;
    quorl::AppendMessageText(text, c.bytes);
    EXPECT_EQ(text, c.text) << c.bytes;
  }
  // At most one line end is taken off, with "\r\n" counting as one: "ab\n\n" keeps its first line
  // feed.
  EXPECT_EQ(quorl::WithoutFinalLineEnd("ab\n"), "ab");
  EXPECT_EQ(quorl::WithoutFinalLineEnd("ab\r\n"), "ab");
  EXPECT_EQ(quorl::WithoutFinalLineEnd("ab\n\n"), "ab\n");
  EXPECT_EQ(quorl::WithoutFinalLineEnd(""), "");
}

// The width counts the escaped text alone, without the leading "-> " or the closing "...", and a
// width of 0 means no limit.
TEST(MessageText, CutsASummaryAfterTheWidthBetweenEscapesOnly) {
  // Texts of plain bytes and every kind of escape, cut at every width:
  // each byte's escape goes whole or not at all, as one byte at a time
  // would have it.
  const std::string alphabet("ab \\\n\r\x01\x7F\xE9", 9);
  // A fixed seed, used without a distribution, gives the same strings on every run and platform,
  // so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const int size = 1 + static_cast<int>(random() % 30);
    for (int k = 0; k < size; ++k) bytes += alphabet[random() % alphabet.size()];
    bytes += 'z';  // no line end at the end, which the summary leaves out
    nQuorlLog210::tConversationFacts facts;
    // The direction stays at its default, which the expected "-> " relies on being shown as sent.
    facts.messages.push_back({});
    facts.messages.back().bytes = bytes;
    // No escape is longer than the four characters of "\xE9", so the last widths exceed the whole
    // text and check that nothing is cut then.
    for (size_t width = 0; width <= 4 * bytes.size() + 1; ++width) {
      std::string expected = "-> ";
      size_t used = 0;
      for (const char c : bytes) {
        std::string escape;
        quorl::AppendMessageText(escape, std::string_view(&c, 1));
        // An escape that just fills the width still fits. For "ab\nz" at width 3, a and b use 2
        // and the two characters of "\n" would make 4, so the result is "-> ab...".
        if (width && used + escape.size() > width) {
          expected += "...";
          break;
        }
        expected += escape;
        used += escape.size();
      }
      std::string summary;
      quorl::AppendMessagesSummary(summary, facts, width);
      EXPECT_EQ(summary, expected) << "width " << width;
    }
  }
}

// The digit after "#" tells how many digits of length follow: "#3400" is three digits, 400 bytes.
// One final line end after the data is not counted as extra, so "ab\n" after a full block is 2
// extra bytes.
TEST(MessageText, NamesEachKindOfBrokenBlock) {
  const std::string data400(400, 'x');
  const std::string data120(120, 'x');
  const struct {
    std::string bytes;
    P problem;
    // Stays 0 where no length can be read: for "#0", for a length that is not digits, and for
    // "#34", which ends before its three digits do.
    uint64_t declared;
    // In a block ended early the line feed counts as data, 120 + 1 = 121; after an indefinite
    // block it is a line end and is left out, giving 120.
    uint64_t received;
    std::string text;
  } cases[] = {
      {"#3400" + data400 + "\n",   P::kNone,            400, 400, "<block of 400 bytes>"                     },
      {"#3400" + data400,          P::kNone,            400, 400, "<block of 400 bytes>"                     },
      {"#3400" + data400 + "\r\n", P::kNone,            400, 400, "<block of 400 bytes>"                     },
      {"#10",                      P::kNone,            0,   0,   "<block of 0 bytes>"                       },
      {"#3400" + data120,          P::kShort,           400, 120, "<block of 400 bytes, short: 120 received>"},
      {"#3400" + data120 + "\n",   P::kEndedAtLineFeed, 400, 121,
       "<block of 400 bytes, ended early at a line feed after 121 bytes (termination character "
       "on?)>"                                                                                               },
      {"#3400" + data400 + "ab\n", P::kExtraBytes,      400, 400,
       "<block of 400 bytes, 2 extra bytes after it>"                                                        },
      {"#0" + data120 + "\n",      P::kIndefinite,      0,   120, "<indefinite block (#0) of 120 bytes>"     },
      {"#34a0" + data400,          P::kBadLength,       0,   0,   "<block whose length field is not digits>" },
      {"#A400",                    P::kBadLength,       0,   0,   "<block whose length field is not digits>" },
      {"#34",                      P::kShort,           0,   0,   "<block of 0 bytes, short: 0 received>"    },
  };
  for (const auto& c : cases) {
    const MessageBlock block = FindBlock(c.bytes);
    ASSERT_TRUE(block.found) << c.text;
    EXPECT_EQ(block.problem, c.problem) << c.text;
    EXPECT_EQ(block.declared, c.declared) << c.text;
    EXPECT_EQ(block.received, c.received) << c.text;
    EXPECT_EQ(BlockText(c.bytes), c.text);
  }
}

// A long reply keeps only its first bytes: its block is judged by its size
// and its last bytes, as the whole would be.
TEST(MessageText, JudgesABlockOfWhichOnlyTheStartIsKept) {
  // The data itself ends in "\n\r": 998 + 2 = 1000 bytes, then one "\n" closes the message. The
  // last two bytes look like a "\r\n" line end, but taking both off would leave the block one byte
  // short, so the declared length has to decide.
  const std::string whole = "#41000" + std::string(998, 'x') + "\n\r\n";
  // Just the header, the header with four bytes of data, and everything.
  for (const size_t kept : {size_t{6}, size_t{10}, whole.size()}) {
    const std::string_view bytes(whole);
    const MessageBlock block =
        FindBlock(bytes.substr(0, kept), whole.size(), bytes.substr(whole.size() - 2));
    EXPECT_EQ(block.problem, P::kNone) << kept;
    EXPECT_EQ(block.received, 1000u) << kept;
  }
  // The size is now 1007 + 3 = 1010. Less 6 of header and 1000 of data that leaves 4, and as "ab"
  // is no line end, all of them are extra.
  const MessageBlock extra = FindBlock(whole.substr(0, 8), whole.size() + 3, "ab");
  EXPECT_EQ(extra.problem, P::kExtraBytes);
  EXPECT_EQ(extra.extra, 4u);  // the line feed that closed the whole is data now
  const MessageBlock indefinite = FindBlock("#0abc", 5000, "\r\n");
  EXPECT_EQ(indefinite.problem, P::kIndefinite);
  // 5000 less the two bytes of "#0" and the two of the final "\r\n".
  EXPECT_EQ(indefinite.received, 4996u);
}

TEST(MessageText, FindsBlocksAtTheStartOrAfterACommandHeaderOnly) {
  EXPECT_EQ(BlockText(":TRAC:DATA #15abcde\n"), "<block of 5 bytes>");
  // The index of the "#" itself, past the 11 characters of ":TRAC:DATA " with its space.
  EXPECT_EQ(FindBlock(":TRAC:DATA #15abcde\n").start, 11u);
  // A "#" inside a reply's text or after other values starts no block, even when digits follow it.
  EXPECT_EQ(BlockText("ACME Test,#1"), "(none)");
  EXPECT_EQ(BlockText("1.5;#12ab"), "(none)");
  // A lone "#" is no block at all, unlike "#34" above, which counts as one cut short.
  EXPECT_EQ(BlockText("#"), "(none)");
  EXPECT_EQ(BlockText(""), "(none)");
}

// A question mark counts only at the end of a header, and one such header among commands joined by
// semicolons is enough: ":INIT;*OPC?" is a query. Parameters may follow it, as in "MEAS:VOLT?
// DEF", but a question mark within a quoted string or a block's data does not count.
TEST(MessageText, TellsQueriesByTheirHeaders) {
  const struct {
    std::string bytes;
    bool query;
  } cases[] = {
      {"*IDN?\n",               true },
      {"*CLS;*ESE 1;*SRE 32\n", false},
      {":INIT;*OPC?\n",         true },
      {"MEAS:VOLT? DEF\n",      true },
      {"SYST:ERR?",             true },
      {":DISP:TEXT 'why?'\n",   false},
      {":TRAC:DATA #13a?c\n",   false},
      {"",                      false},
  };
  for (const auto& c : cases) EXPECT_EQ(quorl::IsQuery(c.bytes), c.query) << c.bytes;
}

}  // namespace
