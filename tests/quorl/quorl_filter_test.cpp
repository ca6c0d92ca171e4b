// --filter end to end: the lines of the calls it selects are those of the
// whole list; a malformed one stops quorl first. What each expression
// selects is a row of tests/cases/TESTLIST.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorl/filter/filter_grammar.h"
#include "tests/quorl/quorl_runner.h"
#include "tests/quorl/timed_capture.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::TimedCapture;

// The lines of a call selected are those it has in the whole list, its
// nesting included.
TEST(QuorlFilter, SelectedLinesAreTheLinesOfTheWholeList) {
  const auto whole = RunQuorl({"list", "--times", TimedCapture()});
  const auto selected = RunQuorl({"list", "--times", "--filter=call=2,5", TimedCapture()});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(selected.status, 0) << selected.err;
  const std::vector<std::string> all = Lines(whole.out);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(Lines(selected.out), (std::vector<std::string>{all[1], all[4]}));
}

// Before the capture is opened: a capture that is not there, or standard
// input held open, is not what is reported.
TEST(QuorlFilter, AMalformedExpressionStopsQuorlBeforeTheCaptureIsRead) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"list", "--filter", "duration>", "missing.jsonl"},
       "quorl: --filter: expected a value after \"duration>\" at column 10\n"                              },
      {{"export", "--filter", "thread=1 &&", "-"},
       "quorl: --filter: expected a term at column 12\n"                                                   },
      {{"stats", "--filter", "colour=red", "-"},
       "quorl: --filter: unknown field \"colour\" at column 1\n"                                           },
      {{"timeline", "--filter", "(call=1", "-"},           "quorl: --filter: expected \")\" at column 8\n" },
      {{"list", "--filter", "", "-"},                      "quorl: --filter: expected a term at column 1\n"},
  };
  for (const Case& c : cases) {
    quorl_test::RunOptions options;
    options.holdInputOpen = true;
    const auto result = RunQuorl(c.args, options);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
  }
}

// The grammar is written once: --help and the README show the same text.
TEST(QuorlFilter, HelpAndReadmeShowTheSameGrammar) {
  const std::string grammar(quorl::kFilterGrammar);
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"--help" },
           { "list", "--help"},
           { "stats", "--help"}
  }) {
    const auto help = RunQuorl(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(grammar), std::string::npos) << help.out;
  }
  std::ifstream file(std::string(QUORL_SOURCE_DIR) + "/README.md");
  std::stringstream readme;
  readme << file.rdbuf();
  EXPECT_NE(readme.str().find("```\n" + grammar + "```\n"), std::string::npos);
}

}  // namespace
