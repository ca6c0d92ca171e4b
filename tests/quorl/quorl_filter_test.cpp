// --filter end to end: list and export show the calls it selects, with
// their numbers from the whole capture; a malformed one stops quorl first.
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

// The numbers of the lines of list --json.
std::vector<int> Numbers(const std::string& out) {
  std::vector<int> numbers;
  for (const std::string& line : Lines(out)) numbers.push_back(std::stoi(line.substr(6)));
  return numbers;
}

TEST(QuorlFilter, ListShowsTheCallsSelectedWithTheirNumbers) {
  struct Case {
    const char* expression;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"status=error || duration>100ms",          {1, 3}},
      {"returned=no",                             {5}   },
      {"thread=2",                                {3, 5}},
      {"function=viRead,viClose && time>=0.5",    {4, 6}},
      {"text~\"viWrite (0x\"",                    {2}   },
      {"call=2-4 && !status=error",               {2, 4}},
      {"duration<=10.5ms",                        {4, 6}},
      {"time<1 && (thread=2 || function=viOpen)", {1, 3}},
      {"status=0xbfff0015",                       {3}   },
      {"function=viFindRsrc",                     {}    },
  };
  for (const Case& c : cases) {
    const auto result = RunQuorl({"list", "--json", "--filter", c.expression, TimedCapture()});
    EXPECT_EQ(result.status, 0) << c.expression << ": " << result.err;
    EXPECT_EQ(Numbers(result.out), c.numbers) << c.expression;
  }
}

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

TEST(QuorlFilter, ExportWritesOnlyTheCallsSelected) {
  const auto result = RunQuorl({"export", "--filter", "status=error", TimedCapture()});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> expected = {
      "> 3.  viRead (0x00000001)",
      "> Status: 0xBFFF0015 (VI_ERROR_TMO)",
      "",
  };
  EXPECT_EQ(Lines(result.out), expected);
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
