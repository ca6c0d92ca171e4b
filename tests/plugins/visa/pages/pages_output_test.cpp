// The Output page, and the values of many calls paired by their names.
#include <gtest/gtest.h>

#include "tests/plugins/visa/pages/pages_fixture.h"

namespace quorl_pages_test {
namespace {

// Status descriptions come from the interface's status-description file.
class OutputPageTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    m_file = ::testing::TempDir() + "pages_test_status.ini";
    std::ofstream ini(m_file);
    ini << "[English]\n"
           "3FFF0006=The number of bytes read is equal to the input count.\n";
    ini.close();
    ASSERT_TRUE(RegSetStringValue(HKEY_CURRENT_USER, kApi3Key, "StatusIniFile", m_file));
  }
  void TearDown() override {
    PagesTest::TearDown();
    std::remove(m_file.c_str());
  }

  std::string m_file;
};

TEST_F(OutputPageTest, ReturnedValuesReturnValueAndDescription) {
  // A label or text is shown when it has a text.
  struct Case {
    const char* what;
    TracedCall::Setup setup;
    tRows rows;
    const char* returnedLabel;
    const char* returned;
    const char* descriptionLabel;
    const char* description;
  };
  constexpr const char* kReturned = "Function returned:";
  constexpr const char* kDescribed = "Status description:";
  constexpr const char* kMaxCount = "The number of bytes read is equal to the input count.";
  // clang-format off
  const TracedCall::Setup statusOnly = {.input = {U32("count", kUInt32, 5)},
                                        .returned = true,
                                        .output = {U32("status", kStatus, 0x3FFF0006)},
                                        .returnIndex = 0};
  const TracedCall::Setup noStatus = {.input = {U32("retCount", kPUInt32, 0x10), U32("*retCount", kUInt32, 0)},
                                      .returned = true,
                                      .output = {U32("*retCount", kUInt32, 6)}};
  const Case cases[] = {
      {"a count, a described status", ReturnedRead(), {{"*retCount", "6 (0x6)"}}, kReturned, "0x3FFF0006 (VI_SUCCESS_MAX_CNT)", kDescribed, kMaxCount},
      {"the return value alone",      statusOnly,     {},                         kReturned, "0x3FFF0006 (VI_SUCCESS_MAX_CNT)", kDescribed, kMaxCount},
      {"a status not described",      OutputOnly(),   {},                         kReturned, "0xBFFF0015 (VI_ERROR_TMO)",       "",         ""       },
      {"no return value",             noStatus,       {{"*retCount", "6 (0x6)"}}, "",        "",                                "",         ""       },
  };
  // clang-format on
  for (const Case& c : cases) {
    TracedCall call(c.setup);
    Show(call);
    const int index = IndexOf(kOut);
    ASSERT_GT(index, 0) << c.what;
    CPropertyPage* output = Activate(index);
    EXPECT_EQ(Rows(output), c.rows) << c.what;
    EXPECT_EQ(Item(output, 3004)->visible, !c.rows.empty()) << c.what;
    const std::pair<int, const char*> texts[] = {
        {3000, c.returnedLabel   },
        {3002, c.returned        },
        {3001, c.descriptionLabel},
        {3003, c.description     },
    };
    for (const auto& [id, text] : texts) {
      const tWindow* item = Item(output, id);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->text, text) << c.what << ", " << id;
      EXPECT_EQ(item->visible, text[0] != '\0') << c.what << ", " << id;
    }
    Activate(0);
  }
}

// Names paired by the rule itself, one value against every argument: what
// the pages show of many values must be what it gives.
std::string CountText(uint32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%u (0x%X)", value, value);
  return text;
}

// Many values whose names pair in every way the rule knows: the output's
// "*" and the argument's name, the same name, an argument of the value's
// own type (a buffer) before or after one of another type, and names that
// pair with nothing.
struct tManyValues {
  std::vector<std::string> names;  // the storage the Args' names point into
  TracedCall::Setup setup;
};

const tManyValues& ManyValues() {
  static const tManyValues many = [] {
    constexpr int kGroups = 2000;
    tManyValues made;
    made.names.reserve(10 * kGroups);
    auto name = [&](std::string text) { return made.names.emplace_back(std::move(text)).c_str(); };
    std::vector<Arg>& input = made.setup.input;
    std::vector<Arg>& output = made.setup.output;
    for (uint32_t k = 0; k < kGroups; ++k) {
      const std::string id = std::to_string(k);
      switch (k % 5) {
        case 0:  // "*a" of a count returned through "a"
          input.push_back(U32(name("a" + id), kPUInt32, k));
          output.push_back(U32(name("*a" + id), kUInt32, k));
          break;
        case 1:  // through "b" and "*b" alike
          input.push_back(U32(name("*b" + id), kPUInt32, k));
          input.push_back(U32(name("b" + id), kPUInt32, k));
          output.push_back(U32(name("*b" + id), kUInt32, k));
          break;
        case 2:  // under its own name, then a buffer of its type ends the pairing
          input.push_back(U32(name("c" + id), kPUInt32, k));
          input.push_back(U32(name("c" + id), kUInt32, k));
          input.push_back(U32(name("*c" + id), kPUInt32, k));
          output.push_back(U32(name("c" + id), kUInt32, k));
          break;
        case 3:  // a buffer first: no row
          input.push_back(U32(name("*d" + id), kUInt32, k));
          input.push_back(U32(name("d" + id), kPUInt32, k));
          output.push_back(U32(name("*d" + id), kUInt32, k));
          break;
        default:  // no argument of its name
          output.push_back(U32(name("*e" + id), kUInt32, k));
          break;
      }
    }
    output.push_back(U32("status", kStatus, 0));
    made.setup.returned = true;
    made.setup.returnIndex = static_cast<int>(output.size()) - 1;
    return made;
  }();
  return many;
}

TEST_F(PagesTest, ManyValuesAreListedAsTheirNamesPairOneByOne) {
  const TracedCall::Setup& setup = ManyValues().setup;
  auto matches = [](const char* a, const char* b) {
    return std::strcmp(a, b) == 0 || (b[0] == '*' && std::strcmp(a, b + 1) == 0);
  };
  auto returned = [&](const char* name) {
    for (const Arg& o : setup.output)
      if (matches(name, o.name)) return true;
    return false;
  };
  auto value = [](const Arg& arg) {
    uint32_t read = 0;
    for (size_t i = 0; i < 4; ++i) read |= uint32_t{arg.bytes[i]} << (8 * i);
    return CountText(read);
  };
  tRows outputRows;
  for (size_t o = 0; o + 1 < setup.output.size(); ++o) {
    for (const Arg& i : setup.input) {
      if (!matches(i.name, setup.output[o].name)) continue;
      if (i.type == setup.output[o].type) break;
      outputRows.push_back({setup.output[o].name, value(setup.output[o])});
    }
  }
  // The Input page's values are the arguments' own: the pairing names them.
  tStrings inputNames;
  for (size_t at = 0; at < setup.input.size(); ++at) {
    const Arg& i = setup.input[at];
    const bool pair = at + 1 < setup.input.size() && matches(i.name, setup.input[at + 1].name);
    const bool behind = at >= 1 && matches(setup.input[at - 1].name, i.name);
    std::string row = i.name;
    if (pair || (i.name[0] != '&' && returned(i.name)))
      row = "&" + row;
    else if (behind && i.name[0] != '*')
      row = "*" + row;
    inputNames.push_back(row);
  }
  ASSERT_GT(outputRows.size(), 1000u);

  TracedCall call(setup);
  Show(call);
  EXPECT_EQ(Rows(Activate(IndexOf(kOut))), outputRows);
  tStrings shownNames;
  for (const tStrings& row : Rows(Activate(IndexOf(kIn)))) shownNames.push_back(row.at(0));
  EXPECT_EQ(shownNames, inputNames);
}

}  // namespace
}  // namespace quorl_pages_test
