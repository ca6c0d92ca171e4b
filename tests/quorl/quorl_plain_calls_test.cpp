// Commands ask the plug-in only for what they show, and a filter rejects
// calls from their input records before the plug-in describes them: every
// command's output, error and exit status must be those of the plain path
// (QUORL_PLAIN_CALLS=1: every call described in full and rendered).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/quorl/quorl_runner.h"

namespace {

using quorl_test::RunQuorl;
using quorl_test::RunResult;

struct TemplateCall {
  std::string input;
  std::string output;  // empty: the example's call never returns
};

// The example's calls, each with its two record lines (fields from "phase" on).
std::vector<TemplateCall> ExampleCalls() {
  std::ifstream file(std::string(QUORL_SOURCE_DIR) + "/examples/visa-session.jsonl");
  std::vector<TemplateCall> calls;
  std::string line;
  std::getline(file, line);  // the header
  const std::regex record(
      R"re(^\{"call": ([0-9]+), ("phase": "(in|out)", "thread": [0-9]+, "time": [0-9.e-]+, (.*))$)re");
  std::vector<std::pair<std::string, size_t>> open;
  while (std::getline(file, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, record)) continue;
    if (match[3] == "in") {
      calls.push_back({match[4].str(), {}});
      open.emplace_back(match[1].str(), calls.size() - 1);
      continue;
    }
    for (auto it = open.begin(); it != open.end(); ++it) {
      if (it->first != match[1].str()) continue;
      calls[it->second].output = match[4].str();
      open.erase(it);
      break;
    }
  }
  return calls;
}

// The example's calls over and over in shapes a seed picks: calls of three
// threads whose records interleave, calls nested in others, outputs that
// come long after their input or never, outputs handed over as not
// matching, calls that raised, error statuses, records without a time and
// lines rejected between records (unless clean: diff compares only
// captures read whole).
std::string VariedCapture(unsigned seed, int rounds, bool clean = false) {
  const std::vector<TemplateCall> calls = ExampleCalls();
  std::mt19937 random(seed);
  const auto chance = [&random](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  std::string capture = "{\"format\": \"quorl-capture\", \"version\": 1}\n";
  uint64_t id = 0;
  double time = 0;
  const auto line = [&](uint64_t call, const char* phase, int thread, std::string fields) {
    time += 0.000137;
    std::string text = "{\"call\": " + std::to_string(call) + ", \"phase\": \"" + phase +
                       "\", \"thread\": " + std::to_string(thread);
    if (!chance(3)) text += ", \"time\": " + std::to_string(time);
    return text + ", " + fields + "\n";
  };
  struct Waiting {
    uint64_t call;
    int thread;
    std::string output;
    int after;  // calls still to come before it
  };
  std::vector<Waiting> waiting;
  for (int round = 0; round < rounds; ++round) {
    for (const TemplateCall& call : calls) {
      const int thread = 1 + static_cast<int>(random() % 3);
      capture += line(++id, "in", thread, call.input);
      if (!clean && chance(2)) capture += "{\"call\": " + std::to_string(id) + ", \"phase\": \n";
      if (call.output.empty() || chance(3)) continue;
      std::string output = call.output;
      if (chance(10))
        output = std::regex_replace(output, std::regex(R"("status", "type": 23, "u32": 0)"),
                                    R"("status", "type": 23, "u32": 3221159957)");
      if (chance(4)) output = "\"exception\": \"TimeoutError: no reply\", " + output;
      if (chance(3)) output = "\"matching\": false, " + output;
      const int after = chance(20) ? static_cast<int>(random() % 6) : 0;
      waiting.push_back({id, thread, output, after});
      for (auto it = waiting.begin(); it != waiting.end();) {
        if (it->after-- > 0) {
          ++it;
          continue;
        }
        capture += line(it->call, "out", it->thread, it->output);
        it = waiting.erase(it);
      }
    }
  }
  return capture;
}

RunResult RunWith(const std::vector<std::string>& args, bool plain) {
  if (plain)
    setenv("QUORL_PLAIN_CALLS", "1", 1);
  else
    unsetenv("QUORL_PLAIN_CALLS");
  RunResult result = RunQuorl(args);
  unsetenv("QUORL_PLAIN_CALLS");
  return result;
}

TEST(QuorlPlainCalls, EveryCommandWritesWhatThePlainPathWrites) {
  const auto write = [](const std::string& name, unsigned seed, int rounds, bool clean) {
    return quorl_test::WriteTempFile(name + ".jsonl", VariedCapture(seed, rounds, clean));
  };
  const std::string other = write("plain-other", 3, 300, true);
  // {c} is the capture, {k} the same without its rejected lines, {o}
  // another of the same shapes.
  // clang-format off
  const std::vector<std::vector<std::string>> commands = {
      {"list", "{c}"},
      {"list", "--json", "{c}"},
      {"list", "--times", "--color=always", "{c}"},
      {"export", "{c}"},
      {"export", "--json", "--use", "2", "{c}"},
      {"stats", "{c}"},
      {"stats", "--json", "--by", "thread", "{c}"},
      {"timeline", "{c}"},
      {"talk", "{c}"},
      {"talk", "--json", "{c}"},
      {"props", "--json", "{c}", "2", "9"},
      {"diff", "{k}", "{o}"},
      {"diff", "--talk", "{k}", "{o}"},
      {"diff", "--json", "--context", "1", "{k}", "{o}"},
      {"diff", "--talk", "--color=always", "--context", "0", "{o}", "{k}"},
      {"list", "--filter", "function=viWrite,viRead", "{c}"},
      {"list", "--filter", "thread=2||status=error", "{c}"},
      {"list", "--filter", "!(call=1-40,90-200)&&returned=yes", "{c}"},
      {"list", "--json", "--filter", "time>=5ms&&time<30ms||duration>1ms", "{c}"},
      {"list", "--filter", "!function=viClose&&text~0x00001004", "{c}"},
      {"export", "--filter", "function=viGetAttribute,viWaitOnEvent||thread=3", "{c}"},
      {"stats", "--filter", "!thread=1&&status=success", "{c}"},
      {"stats", "--filter", "text~TMO_VALUE", "{c}"},
      {"timeline", "--filter", "function=viRead||returned=no", "{c}"},
      {"timeline", "--no-args", "{c}"},
      {"timeline", "--no-args", "--filter", "text~TMO_VALUE||function=viClose", "{c}"},
      {"talk", "--filter", "thread=1,3", "{c}"},
      {"talk", "--filter", "text~0x00001004||function=viOpen", "{c}"},
  };
  // clang-format on
  for (const auto& [name, seed, rounds] : {
           std::tuple{"plain-small", 1u, 4  },
           {"plain-large", 2u, 300}
  }) {
    const std::string capture = write(name, seed, rounds, false);
    const std::string clean = write(std::string(name) + "-clean", seed, rounds, true);
    for (std::vector<std::string> args : commands) {
      for (std::string& arg : args) {
        if (arg == "{c}") arg = capture;
        if (arg == "{k}") arg = clean;
        if (arg == "{o}") arg = other;
      }
      std::string shown;
      for (const std::string& arg : args) shown += " " + arg;
      SCOPED_TRACE("quorl" + shown);
      const RunResult plain = RunWith(args, true);
      const RunResult saved = RunWith(args, false);
      EXPECT_EQ(saved.status, plain.status);
      EXPECT_EQ(saved.err, plain.err);
      // Compared whole: a difference anywhere fails, shown by its place.
      EXPECT_EQ(saved.out.size(), plain.out.size());
      const auto [at, ignored] =
          std::mismatch(saved.out.begin(), saved.out.end(), plain.out.begin(), plain.out.end());
      EXPECT_TRUE(saved.out == plain.out)
          << "first difference at byte " << (at - saved.out.begin()) << ": "
          << saved.out.substr(static_cast<size_t>(at - saved.out.begin()), 200);
      // The captures' shapes reach every command: none may come out empty.
      EXPECT_FALSE(plain.out.empty()) << plain.err;
    }
  }
}

}  // namespace
