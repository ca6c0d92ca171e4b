// The command table and its options hold together: no command takes two
// options of one name (the recorders' included), the arguments that stand
// any number of times or not at all come last, and every row says what its
// value is.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>

#include "quorl/command_line/argument_parser.h"
#include "quorl/command_table.h"
#include "quorl/commands/recorder_descriptions.h"

namespace {

using quorl::eCount;
using quorl::eTakes;
using quorl::Option;
using quorl::OptionUse;

void CheckRow(const Option& option) {
  SCOPED_TRACE(std::string(option.names));
  EXPECT_FALSE(option.help.empty());
  EXPECT_EQ(option.help.find('\n'), std::string_view::npos);
  const eTakes kind = option.takes.kind;
  if (quorl::IsArgument(option)) {
    EXPECT_NE(kind, eTakes::kNothing);
  } else if (kind == eTakes::kNothing) {
    EXPECT_TRUE(option.value.empty());
  } else {
    EXPECT_FALSE(quorl::ValueOf(option).empty());
  }
  if (kind == eTakes::kWords) {
    EXPECT_NE(option.takes.words.find(' '), std::string_view::npos);
  }
  if (kind == eTakes::kDecimal) {
    EXPECT_LE(option.takes.min, option.takes.max);
  }
}

void CheckTakes(std::string_view command, const std::vector<OptionUse>& uses) {
  SCOPED_TRACE(std::string(command));
  std::set<std::string_view> names;
  bool last = false;  // an argument that only the end of the line can follow
  for (const OptionUse& use : uses) {
    CheckRow(use.option);
    for (const std::string_view name : quorl::NamesOf(use.option))
      EXPECT_TRUE(names.insert(name).second) << name;
    if (!quorl::IsArgument(use.option)) continue;
    EXPECT_FALSE(last) << use.option.names;
    last = use.option.count != eCount::kOne || use.option.takes.kind == eTakes::kProgram;
  }
}

TEST(CommandTable, EveryCommandTakesEachNameOnceAndItsOpenArgumentLast) {
  quorl::RecorderDescriptions recorders;
  ASSERT_TRUE(recorders.Load(std::cerr));
  ASSERT_FALSE(recorders.options().empty());
  std::vector<OptionUse> program(quorl::ProgramOptions().begin(), quorl::ProgramOptions().end());
  CheckTakes("", program);
  std::set<std::string_view> commands;
  for (const quorl::Command& command : quorl::Commands()) {
    EXPECT_TRUE(commands.insert(command.name).second) << command.name;
    EXPECT_EQ(quorl::FindCommand(command.name), &command);
    EXPECT_FALSE(command.summary.empty());
    CheckTakes(command.name, quorl::OptionsOf(command, recorders.options()));
  }
}

}  // namespace
