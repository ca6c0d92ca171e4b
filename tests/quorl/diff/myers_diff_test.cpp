// The edit scripts of the diff: shortest, in order, and bounded.
#include "quorl/diff/myers_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/edit_script.h"

namespace {

using quorl::DiffChange;
using quorl::DiffResult;
using quorl::DiffSequences;

// One item for each character, so the cases below can be written as plain strings.
std::vector<uint64_t> Items(const std::string& text) {
  return std::vector<uint64_t>(text.begin(), text.end());
}

// b, rebuilt from a and the changes, and the edits they make.
std::vector<uint64_t> Apply(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                            const DiffResult& result, size_t& edits) {
  const quorl_test::AppliedScript applied = quorl_test::ApplyChanges(a, b, result);
  EXPECT_TRUE(applied.inOrder);
  // The edits go back through the reference, since the return value is the rebuilt sequence that
  // the callers compare with b.
  edits = applied.edits;
  return applied.rebuilt;
}

TEST(MyersDiff, FindsTheShortestEditScript) {
  // An edit is one item inserted or deleted, so replacing an item costs two: "x" to "y" is 2.
  // Going from "abab" to "baba" also takes 2, dropping the first a and adding one at the end.
  const struct {
    std::string a;
    std::string b;
    size_t edits;
  } cases[] = {
      {"",        "",        0},
      {"abc",     "abc",     0},
      {"",        "abc",     3},
      {"abc",     "",        3},
      {"abcabba", "cbabac",  5}, // the example of Myers' paper
      {"abcdef",  "abXdef",  2},
      {"abcdef",  "abcXdef", 1},
      {"abcdef",  "abdef",   1},
      {"x",       "y",       2},
      {"aaaa",    "bbbb",    8},
      {"abab",    "baba",    2},
  };
  for (const auto& c : cases) {
    const auto a = Items(c.a);
    const auto b = Items(c.b);
    const DiffResult result = DiffSequences(a, b, 10000);
    size_t edits = 0;
    // Both checks are needed. Deleting all of a and inserting all of b would rebuild b too, and
    // only the count shows that the script is the shortest.
    EXPECT_EQ(Apply(a, b, result, edits), b) << c.a << " / " << c.b;
    EXPECT_EQ(edits, c.edits) << c.a << " / " << c.b;
    EXPECT_FALSE(result.stopped);
  }
}

TEST(MyersDiff, MatchesAQuadraticReferenceOnRandomSequences) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 39 and only four values occur, so empty sequences, repeats and several
    // equally short scripts are common.
    std::vector<uint64_t> a(random() % 40), b(random() % 40);
    for (auto& item : a) item = random() % 4;
    for (auto& item : b) item = random() % 4;
    // The edit distance with insertions and deletions only: n + m - 2 LCS.
    std::vector<std::vector<size_t>> lcs(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Filled from the end: each cell has the longest common subsequence of what is left of a from
    // i and of b from j. The extra row and column stay zero and stand for an empty rest, so empty
    // sequences need no special case.
    for (size_t i = a.size(); i-- > 0;)
      for (size_t j = b.size(); j-- > 0;)
        lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    const DiffResult result = DiffSequences(a, b, 10000);
    size_t edits = 0;
    ASSERT_EQ(Apply(a, b, result, edits), b);
    // Several scripts may be equally short, so the length is compared and not the changes
    // themselves. For "abab" and "baba" the common part is 3 long, which gives 4 + 4 - 6 = 2.
    ASSERT_EQ(edits, a.size() + b.size() - 2 * lcs[0][0]);
    for (size_t k = 1; k < result.changes.size(); ++k) {
      // Changes that meet in both sequences have no equal item between them and must be given as
      // one.
      const bool touching = result.changes[k].aBegin == result.changes[k - 1].aEnd &&
                            result.changes[k].bBegin == result.changes[k - 1].bEnd;
      EXPECT_FALSE(touching);
    }
  }
}

TEST(MyersDiff, StopsPastTheLimitKeepingTheChangesBefore) {
  // Two changes near the start, then a stretch where everything differs.
  std::vector<uint64_t> a, b;
  for (uint64_t k = 0; k < 100; ++k) {
    a.push_back(k);
    // The replaced items become 1010 and 1020, values found nowhere in a, so each costs exactly
    // two edits.
    b.push_back(k == 10 || k == 20 ? 1000 + k : k);
  }
  // The two ranges share no value, so this stretch alone needs 500 deletions and 500 insertions.
  // With the four edits before it that makes 1004: past the limit of 100 but well within 10000.
  for (uint64_t k = 0; k < 500; ++k) {
    a.push_back(5000 + k);
    b.push_back(9000 + k);
  }
  const DiffResult result = DiffSequences(a, b, 100);
  EXPECT_TRUE(result.stopped);
  // At least two, since part of the differing stretch may also be reported before the stop.
  ASSERT_GE(result.changes.size(), 2u);
  EXPECT_EQ(result.changes[0].aBegin, 10u);
  EXPECT_EQ(result.changes[0].aEnd, 11u);
  EXPECT_EQ(result.changes[1].aBegin, 20u);
  EXPECT_EQ(result.changes[1].aEnd, 21u);
  size_t edits = 0;
  for (const DiffChange& change : result.changes)
    edits += (change.aEnd - change.aBegin) + (change.bEnd - change.bBegin);
  // What is reported before the stop keeps to the limit as well.
  EXPECT_LE(edits, 100u);
  // Item 21 is the first after the second change, so the stop may not lie before the changes
  // already given.
  EXPECT_GE(result.stoppedAtA, 21u);

  const DiffResult unlimited = DiffSequences(a, b, 10000);
  EXPECT_FALSE(unlimited.stopped);
  // The two replacements and the whole tail, which is a single change however long it is.
  EXPECT_EQ(unlimited.changes.size(), 3u);
}

}  // namespace
