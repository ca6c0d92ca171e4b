// The items diff keeps from its one reading come back exactly as they went
// in, across its blocks, or not at all once past the budget.
#include "quorl/diff/kept_items.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using quorl::DiffItem;
using quorl::KeptItems;

// Any byte value can occur, zeros and newlines included, and the text may be empty. Storage that
// relied on a terminator or separator would fail here.
std::string RandomText(std::mt19937& random, size_t most) {
  std::string text(std::uniform_int_distribution<size_t>(0, most)(random), '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

// The texts together take at most about 2.4 times the given size: 60 allows 60 + 15 + 7 + 60 = 142
// bytes.
DiffItem RandomItem(std::mt19937& random, size_t most) {
  DiffItem item;
  item.number = std::to_string(random());
  item.text = RandomText(random, most);
  item.detail = RandomText(random, most / 4);
  // The generator gives 32 bits at a time, so two draws fill the hash and loss of its upper half
  // would show.
  item.hash = (uint64_t{random()} << 32) | random();
  item.messages = RandomText(random, most / 8);
  item.message = random() % 2;
  item.received = random() % 2;
  item.firstCall = random();
  item.lastCall = random();
  item.bytes = RandomText(random, most);
  item.size = random();
  item.hidesBytes = random() % 2;
  return item;
}

// A field added to DiffItem must be added here and to RandomItem, or its loss would go unnoticed.
void ExpectSame(const DiffItem& got, const DiffItem& want) {
  EXPECT_EQ(got.number, want.number);
  EXPECT_EQ(got.text, want.text);
  EXPECT_EQ(got.detail, want.detail);
  EXPECT_EQ(got.hash, want.hash);
  EXPECT_EQ(got.messages, want.messages);
  EXPECT_EQ(got.message, want.message);
  EXPECT_EQ(got.received, want.received);
  EXPECT_EQ(got.firstCall, want.firstCall);
  EXPECT_EQ(got.lastCall, want.lastCall);
  EXPECT_EQ(got.bytes, want.bytes);
  EXPECT_EQ(got.size, want.size);
  EXPECT_EQ(got.hidesBytes, want.hidesBytes);
}

TEST(KeptItems, GivesBackEveryItemAsItWentIn) {
  struct Case {
    const char* what;
    size_t count;
    size_t most;  // bytes of an item's longest text
  };
  // clang-format off
  const Case cases[] = {
      {"none",                          0,      40     },
      {"one",                           1,      40     },
      {"many small, over many blocks",  60000,  60     },
      {"a few large, one a block",      12,     3 << 20},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fixed seed for each case makes a failure repeatable.
    std::mt19937 random(static_cast<unsigned>(c.count));
    std::vector<DiffItem> items;
    // One GiB is far more than any case needs: twelve of the largest items stay under 90 MiB, so
    // nothing is dropped.
    KeptItems kept(size_t{1} << 30);
    for (size_t k = 0; k < c.count; ++k) {
      items.push_back(RandomItem(random, c.most));
      kept.Add(items.back());
    }
    kept.Finish();
    ASSERT_TRUE(kept.Kept());
    ASSERT_EQ(kept.Count(), c.count);
    // In order, as the hunks take them, with positions skipped between
    // them, and then again from the start.
    DiffItem got;
    // The step varies with the position: 0, 1, 3, 7, 8, 10, 14 and so on, mixing neighbours with
    // short skips. The same item is filled each time, so whatever an earlier, longer text left in
    // it must be replaced.
    for (size_t k = 0; k < c.count; k += 1 + k % 7) {
      kept.Get(k, got);
      ExpectSame(got, items[k]);
    }
    // Starts over behind the last position read, then takes long jumps: 60000 items are read at 0,
    // 12001, 24002, 36003 and 48004.
    for (size_t k = 0; k < c.count; k += 1 + c.count / 5) {
      kept.Get(k, got);
      ExpectSame(got, items[k]);
    }
  }
}

TEST(KeptItems, KeepsNothingPastItsBudget) {
  std::mt19937 random(7);
  for (const size_t budget : {size_t{0}, size_t{1000}}) {
    SCOPED_TRACE(budget);
    KeptItems kept(budget);
    for (int k = 0; k < 20000; ++k) kept.Add(RandomItem(random, 100));
    kept.Finish();
    EXPECT_FALSE(kept.Kept());
    // Items still count after their contents are given up, so the total holds for both budgets.
    EXPECT_EQ(kept.Count(), 20000u);
  }
}

}  // namespace
