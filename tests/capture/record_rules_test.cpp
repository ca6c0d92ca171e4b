// The rules of record lines that are plain data: the ranges of the integer
// byte forms, their texts, and how names are shown in messages.
#include "capture/record_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using quorl::capture::eForm;
using quorl::capture::IntegerFormRange;
using quorl::capture::kByteForms;
using quorl::capture::kFirstByteForm;
using quorl::capture::kValueFieldNames;
using quorl::capture::Quoted;
using quorl::capture::RangeText;
using quorl::capture::ShownName;

TEST(RecordRules, EachIntegerFormTakesTheRangeOfItsSize) {
  const struct {
    std::string_view name;
    int64_t min;
    uint64_t max;
  } kCases[] = {
      {"u8",  0,                                   255                                 },
      {"u16", 0,                                   65535                               },
      {"u32", 0,                                   4294967295u                         },
      {"u64", 0,                                   std::numeric_limits<uint64_t>::max()},
      {"i8",  -128,                                127                                 },
      {"i16", -32768,                              32767                               },
      {"i32", -2147483648LL,                       2147483647u                         },
      {"i64", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max() },
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name));
    size_t row = 0;
    while (kValueFieldNames[kFirstByteForm + row] != c.name) ++row;
    const auto& form = kByteForms[row];
    ASSERT_TRUE(form.form == eForm::kUnsigned || form.form == eForm::kSigned);
    const auto range = IntegerFormRange(form);
    EXPECT_EQ(range.min, c.min);
    EXPECT_EQ(range.max, c.max);
  }
  EXPECT_EQ(RangeText(IntegerFormRange(kByteForms[6])), "must be an integer from -128 to 127");
}

TEST(RecordRules, NamesAreShownEscapedAndCutBeforeACharacter) {
  // The last case: a two-byte character across the 64th byte goes whole.
  struct tCase {
    std::string name;
    std::string shown;
  };
  const std::string controls("\0\x1F\x7F", 3);
  const std::string n63(63, 'n');
  const std::string n64(64, 'n');
  const std::string n65(65, 'n');
  const tCase kCases[] = {
      {"plain",          "\"plain\""                },
      {"",               "\"\""                     },
      {"a\"b\\c",        "\"a\\\"b\\\\c\""          },
      {controls,         "\"\\u0000\\u001F\\u007F\""},
      {"caf\xC3\xA9",    "\"caf\xC3\xA9\""          },
      {n64,              "\"" + n64 + "\""          },
      {n65,              "\"" + n64 + "...\""       },
      {n63 + "\xC3\xA9", "\"" + n63 + "...\""       },
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(ShownName(c.name), c.shown);
  }
  EXPECT_EQ(Quoted("ret"), "\"ret\"");
}

}  // namespace
