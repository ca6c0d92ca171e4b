// The view's rows, made again from the index, against `quorl list --json`
// of the same capture: captures of many threads whose calls nest and
// interleave, calls that never return, calls that raise, lines rejected
// between the records, plain and compressed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/view/viewed_capture.h"
#include "tests/support/capture_lines.h"

namespace {

using namespace view_test;

// viFindRsrc holds the calls of its thread made while it runs inside it;
// viClear holds none.
constexpr int kNesting = 261;
constexpr int kLeaf = 259;

std::string RecordLine(uint64_t call, bool output, unsigned thread, int id, uint32_t status,
                       bool raises) {
  const char* function = id == kNesting ? "viFindRsrc" : "viClear";
  std::string line = "{\"call\": " + std::to_string(call) + ", \"phase\": \"" +
                     (output ? "out" : "in") + "\", \"thread\": " + std::to_string(thread) +
                     ", \"api\": 3, \"id\": " + std::to_string(id) + ", \"function\": \"" +
                     function + "\"";
  if (!output) return line + ", \"values\": [{\"name\": \"vi\", \"type\": 33, \"u32\": 1}]}\n";
  if (raises) line += ", \"exception\": \"raised in call " + std::to_string(call) + "\"";
  return line + ", \"ret\": 0, \"values\": [{\"name\": \"status\", \"type\": 23, \"u32\": " +
         std::to_string(status) + "}]}\n";
}

// A capture of about calls calls over threads threads: each thread's calls
// nest up to three deep, the threads' records interleave, some calls fail,
// raise or never return, and lines that no record is come between them.
std::string MakeCapture(size_t calls, unsigned threads, unsigned seed) {
  std::mt19937 random(seed);
  struct tOpen {
    uint64_t call;
    int id;
  };
  std::vector<std::vector<tOpen>> stacks(threads);
  std::string text = quorl_test::kCaptureHeader;
  uint64_t next = 1;
  const auto chance = [&random](unsigned percent) { return random() % 100 < percent; };
  while (next <= calls) {
    const auto thread = static_cast<unsigned>(random() % threads);
    auto& stack = stacks[thread];
    if (chance(3)) text += chance(50) ? "{\"call\": \n" : "  \n";
    if (chance(2)) text += RecordLine(next + 1000000, true, thread + 1, kLeaf, 0, false);
    const bool close = !stack.empty() && (stack.back().id == kLeaf || chance(35));
    if (close) {
      const tOpen open = stack.back();
      stack.pop_back();
      // A call now and then never returns: its thread goes on as if it had.
      if (chance(4)) continue;
      const uint32_t status = chance(10) ? 0xBFFF0015u : 0;
      text += RecordLine(open.call, true, thread + 1, open.id, status, chance(5));
      continue;
    }
    const int id = stack.size() < 3 && chance(30) ? kNesting : kLeaf;
    text += RecordLine(next, false, thread + 1, id, 0, false);
    stack.push_back({next++, id});
  }
  return text;
}

// The row of the view that a line of `list --json` stands for, as far as
// both hold it; a row without an exception ends its fields without one.
std::string RowOfListLine(const std::string& line) {
  static const std::regex fields(
      R"(\{"n": (\d+), "thread": (\d+), "indent": (\d+), "description": ("(?:[^"\\]|\\.)*"), "status": ("(?:[^"\\]|\\.)*")(, "exception": "(?:[^"\\]|\\.)*")?\}\n)");
  std::smatch match;
  if (!std::regex_match(line, match, fields)) return "no row for " + line;
  return "{\"n\": " + match[1].str() + ", \"thread\": " + match[2].str() +
         ", \"indent\": " + match[3].str() + ", \"status\": " + match[5].str() +
         ", \"description\": " + match[4].str() + ", ";
}

struct tCase {
  size_t calls;
  unsigned threads;
  const char* compress;  // a command that compresses standard input, or none
};

TEST(ViewRows, AreTheListsForNestedInterleavedAndBrokenCaptures) {
  const tCase cases[] = {
      {1,    1, nullptr      },
      {60,   1, nullptr      },
      {400,  3, nullptr      },
      {400,  3, "gzip -c"    },
      {3000, 4, "zstd -q -c" },
      {3000, 4, nullptr      },
  };
  unsigned seed = 1;
  for (const tCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.calls) + " calls, " + std::to_string(test.threads) +
                 " threads, " + (test.compress ? test.compress : "plain"));
    std::string path = WriteCapture(MakeCapture(test.calls, test.threads, seed++));
    if (test.compress) {
      const std::string packed = path + ".packed";
      ASSERT_EQ(std::system((std::string(test.compress) + " < " + path + " > " + packed).c_str()), 0);
      std::remove(path.c_str());
      path = packed;
    }
    const std::vector<std::string> list = ListJson(path);
    ASSERT_FALSE(list.empty());
    {
      Viewed viewed(path);
      ASSERT_TRUE(viewed.started);
      auto client = viewed.Client();
      const std::string state = Await(client, "/api/state", "\"done\": true");
      ASSERT_NE(state.find("{\"calls\": " + std::to_string(list.size()) + ","), std::string::npos)
          << state;
      // Every row, a page at a time, as one array.
      std::string rows = "{\"rows\": [";
      for (size_t from = 1; from <= list.size() + 1; from += 1000) {
        const std::string page =
            Body(client, "/api/rows?from=" + std::to_string(from) + "&count=1000");
        const size_t begin = page.find('[') + 1;
        const std::string part = page.substr(begin, page.rfind(']') - begin);
        if (part.empty()) continue;
        if (from > 1) rows += ", ";
        rows += part;
      }
      rows += "], ";
      // Each row where the one before ended, and nothing after the last.
      size_t at = rows.find("[") + 1;
      size_t nested = 0;
      for (const std::string& line : list) {
        if (line.find("\"indent\": 0,") == std::string::npos) ++nested;
        const std::string row = RowOfListLine(line);
        const size_t found = rows.find(row, at);
        const size_t want = line == list.front() ? at : at + 2;  // after ", "
        ASSERT_EQ(found, want) << row << "\n" << rows.substr(at, 400);
        at = rows.find("}", found + row.size()) + 1;
        // The exception, the list's exactly, or none in either.
        const std::string rest = rows.substr(found + row.size(), at - found - row.size());
        const size_t raised = line.find(", \"exception\": ");
        const std::string exception =
            raised == std::string::npos ? "" : line.substr(raised, line.rfind('"') + 1 - raised);
        if (exception.empty()) {
          EXPECT_EQ(rest.find("\"exception\""), std::string::npos) << rest;
        } else {
          EXPECT_NE(rest.find(exception), std::string::npos) << exception << "\n" << rest;
        }
      }
      EXPECT_EQ(rows.substr(at, 2), "],") << rows.substr(at, 100);
      // The capture nests calls: indentation is what is compared.
      if (test.calls > 100) {
        EXPECT_GT(nested, 0u);
      }
    }
    std::remove(path.c_str());
  }
}

}  // namespace
