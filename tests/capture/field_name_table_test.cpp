// The table of field names: every name is found, by its raw text in a line
// and by its unescaped key, and nothing else is.
#include "capture/field_name_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "capture/record_rules.h"

namespace {

using quorl::capture::kRecordFieldNames;
using quorl::capture::kRecordFields;
using quorl::capture::kValueFieldNames;
using quorl::capture::kValueFields;
using quorl::capture::tNameTable;

// The raw text of a key in a line: the name, its closing quote, more of the
// line, and the padding after the line.
int FindRaw(const auto& table, const std::string& rest) {
  const std::string line = rest + std::string(64, '\0');
  return table.FindRaw(line.data(), line.data() + rest.size());
}

template <size_t N>
void ExpectEveryNameFound(const tNameTable<N>& table,
                          const std::array<std::string_view, N>& names) {
  for (size_t i = 0; i < N; ++i) {
    const std::string name(names[i]);
    SCOPED_TRACE(name);
    EXPECT_EQ(table.Find(name), static_cast<int>(i));
    EXPECT_EQ(table.Name(static_cast<int>(i)), name);
    EXPECT_EQ(FindRaw(table, name + "\": 1}"), static_cast<int>(i));
    // A longer or shorter key, or one cut at the end of the line, is none.
    EXPECT_EQ(table.Find(name + "s"), -1);
    EXPECT_EQ(table.Find(name.substr(0, name.size() - 1)), -1);
    EXPECT_EQ(FindRaw(table, name + "s\": 1}"), -1);
    EXPECT_EQ(FindRaw(table, name.substr(0, name.size() - 1) + "\": 1}"), -1);
    EXPECT_EQ(FindRaw(table, name), -1);
    // A key that differs inside, with the same length and ends.
    std::string inside = name;
    if (inside.size() > 2) {
      inside[1] = inside[1] == 'x' ? 'y' : 'x';
      EXPECT_EQ(table.Find(inside), -1);
      EXPECT_EQ(FindRaw(table, inside + "\""), -1);
    }
  }
}

TEST(FieldNameTable, FindsEachRecordAndValueFieldAndNoOtherKey) {
  static_assert(kRecordFields.Distinct() && kValueFields.Distinct());
  ExpectEveryNameFound(kRecordFields, kRecordFieldNames);
  ExpectEveryNameFound(kValueFields, kValueFieldNames);
  for (const char* other :
       {"", "c", "Call", "CALL", "time ", "value", "u128", "f16", "hex\\u0000"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(kRecordFields.Find(other), -1);
    EXPECT_EQ(kValueFields.Find(other), -1);
  }
}

TEST(FieldNameTable, NamesThatShareAPlaceAreNotDistinct) {
  // The same length and ends: the same place by their sketch.
  constexpr tNameTable<2> kSameEnds(std::array<std::string_view, 2>{"abcz", "axyz"});
  static_assert(!kSameEnds.Distinct());
  // The same first two bytes: the same raw place.
  constexpr tNameTable<2> kSameStart(std::array<std::string_view, 2>{"ab", "abc"});
  static_assert(!kSameStart.Distinct());
  constexpr tNameTable<1> kTooShort(std::array<std::string_view, 1>{"a"});
  static_assert(!kTooShort.Distinct());
}

}  // namespace
