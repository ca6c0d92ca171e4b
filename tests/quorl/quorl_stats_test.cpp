// quorl stats over generated captures: nested calls of several threads,
// their records interleaved, whose times the test knows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/quorl/quorl_runner.h"
#include "tests/support/capture_lines.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::WriteTempFile;

const char* const kFunctions[] = {"viQueryf", "viWrite", "viRead", "viGetAttribute"};

struct Call {
  unsigned id = 0;
  unsigned thread = 0;
  int depth = 0;
  std::vector<size_t> children;
  double in = 0;
  double out = 0;
};

// One record of a thread's sequence: a call's input or output.
struct Event {
  size_t call = 0;
  bool output = false;
};

struct Generated {
  std::string text;
  std::vector<Call> calls;
  double span = 0;  // the last time stamp less the first
};

// Each thread's calls nest at random, up to three deep; the threads' records
// interleave at random, each record a little later than the one before.
Generated Generate(std::mt19937& random) {
  Generated generated;
  std::vector<Call>& calls = generated.calls;
  std::vector<std::vector<Event>> threads(1 + random() % 4);
  const auto addCall = [&](auto& self, unsigned thread, int depth) -> size_t {
    const size_t index = calls.size();
    calls.push_back({static_cast<unsigned>(index + 1), thread + 1, depth, {}, 0, 0});
    threads[thread].push_back({index, false});
    const unsigned children = depth < 3 ? random() % 4 : 0;
    for (unsigned k = 0; k < children; ++k) {
      const size_t child = self(self, thread, depth + 1);
      calls[index].children.push_back(child);
    }
    threads[thread].push_back({index, true});
    return index;
  };
  for (unsigned thread = 0; thread < threads.size(); ++thread)
    for (unsigned top = 1 + random() % 6; top > 0; --top) addCall(addCall, thread, 0);
  std::vector<size_t> next(threads.size(), 0);
  double time = 1.0;
  const double first = time;
  generated.text = quorl_test::kCaptureHeader;
  for (;;) {
    std::vector<size_t> open;
    for (size_t t = 0; t < threads.size(); ++t)
      if (next[t] < threads[t].size()) open.push_back(t);
    if (open.empty()) break;
    const size_t t = open[random() % open.size()];
    const Event event = threads[t][next[t]++];
    Call& call = calls[event.call];
    time += static_cast<double>(1 + random() % 5000) * 1e-6;
    (event.output ? call.out : call.in) = time;
    const std::string function = kFunctions[call.depth];
    generated.text +=
        "{\"call\": " + std::to_string(call.id) + ", \"phase\": \"" +
        (event.output ? "out" : "in") + "\", \"thread\": " + std::to_string(call.thread) +
        ", \"time\": " + std::to_string(time) + ", \"api\": 3, \"id\": 259, \"function\": \"" +
        function + "\", \"values\": [" +
        (event.output ? "{\"name\": \"status\", \"type\": 23, \"u32\": 0}"
                      : "{\"name\": \"vi\", \"type\": 33, \"u32\": 1}") +
        "]}\n";
  }
  generated.span = time - first;
  return generated;
}

double Duration(const Call& call) {
  return call.out - call.in;
}

// The rows of stats --json: each row's key (thread or function) and total.
std::map<std::string, double> Totals(const std::string& out) {
  static const std::regex kRow(
      R"re(^\{"(?:thread|function)": ("?)([^",]*)\1, .*"total": ([0-9.e-]+),)re");
  std::map<std::string, double> totals;
  for (const std::string& line : Lines(out)) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(line, match, kRow)) << line;
    if (!match.empty()) totals[match[2]] = std::stod(match[3]);
  }
  return totals;
}

// A call's own time is its duration less its children's: a thread's total is
// then the time of its outermost calls, never past the capture's span; with
// --inclusive, every call's whole duration.
TEST(QuorlStats, CountsANestedCallsTimeOnceAndInclusiveCountsItInEachCall) {
  std::mt19937 random(20270103);
  for (int round = 0; round < 20; ++round) {
    const Generated generated = Generate(random);
    const std::string path =
        WriteTempFile("nested-" + std::to_string(round) + ".jsonl", generated.text);
    std::map<std::string, double> ownByThread, ownByFunction, wholeByFunction;
    for (const Call& call : generated.calls) {
      double own = Duration(call);
      for (const size_t child : call.children) own -= Duration(generated.calls[child]);
      if (call.depth == 0) ownByThread[std::to_string(call.thread)] += Duration(call);
      ownByFunction[kFunctions[call.depth]] += own;
      wholeByFunction[kFunctions[call.depth]] += Duration(call);
    }
    const auto check = [&](const std::vector<std::string>& args,
                           std::map<std::string, double> expected) {
      std::vector<std::string> command{"stats", "--json"};
      command.insert(command.end(), args.begin(), args.end());
      command.push_back(path);
      const auto result = RunQuorl(command);
      ASSERT_EQ(result.status, 0) << result.err;
      std::map<std::string, double> totals = Totals(result.out);
      double sum = 0;
      for (const auto& [key, total] : expected) sum += total;
      expected["null"] = sum;  // the total row, whose key is null
      ASSERT_EQ(totals.size(), expected.size()) << result.out;
      for (const auto& [key, total] : expected)
        EXPECT_NEAR(totals[key], total, 1e-8) << "row " << key << " of round " << round;
    };
    check({"--by", "thread"}, ownByThread);
    check({}, ownByFunction);
    check({"--inclusive"}, wholeByFunction);
    for (const auto& [thread, total] : ownByThread)
      EXPECT_LE(total, generated.span + 1e-9) << "thread " << thread << " of round " << round;
  }
}

}  // namespace
