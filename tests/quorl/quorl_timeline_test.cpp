// quorl timeline: Chrome trace events that nest as the calls did, one per
// call.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/quorl/quorl_runner.h"
#include "tests/quorl/talk_captures.h"
#include "tests/quorl/timed_capture.h"
#include "tests/support/capture_lines.h"

namespace {

using quorl_test::RunQuorl;
using quorl_test::TimedCapture;

// Runs the timeline command, parses the trace it writes and checks that its events carry the right
// times and nest on their threads. Parse turns the JSON into plain events with whole nanoseconds,
// so that times compare exactly, and ExpectNested checks the order of starts and ends on each
// thread. One test compares a small capture field by field; another generates a long one and
// checks what must hold for any capture. The rest cover the output file, calls without times,
// refused arguments and the args of events, for which the JSON is read directly.
struct Event {
  uint64_t n = 0;
  std::string name;
  uint64_t thread = 0;
  int64_t start = 0;  // nanoseconds
  // Start plus duration; an event that begins exactly here comes after this one, not inside it.
  int64_t end = 0;
  // False for a call whose output the capture lacks; its end is then the capture's last time.
  bool returned = false;
};

// ts and dur are microseconds with at most three decimals: whole nanoseconds.
int64_t Nanoseconds(double microseconds) {
  // Rounds rather than truncates, because a decimal such as 0.333 has no exact binary form and its
  // product may fall just below the whole number.
  return std::llround(microseconds * 1000);
}

// The parsed output, its calls in the order they were written. The strings are copies, so a Trace
// outlives the parser that produced it.
struct Trace {
  std::vector<Event> calls;
  std::map<uint64_t, std::string> threadNames;
  std::string processName;
};

// Text that is not JSON adds a test failure and returns an empty trace. A field that is absent or
// of another type makes simdjson throw, which ends the test as failed.
Trace Parse(const std::string& json) {
  Trace trace;
  simdjson::dom::parser parser;
  // simdjson reads past the end of its input, so the text is copied into a buffer with padding.
  const simdjson::padded_string padded(json);
  simdjson::dom::element root;
  if (parser.parse(padded).get(root) != simdjson::SUCCESS) {
    ADD_FAILURE() << "not JSON: " << json;
    return trace;
  }
  for (simdjson::dom::element event : root["traceEvents"].get_array()) {
    const std::string_view phase = event["ph"].get_string();
    // Metadata events carry names and no times. One called thread_name is filed under its tid; any
    // other is taken as the process name, the last one winning.
    if (phase == "M") {
      const std::string name(event["args"]["name"].get_string().value());
      if (event["name"].get_string().value() == "thread_name")
        trace.threadNames[event["tid"].get_uint64()] = name;
      else
        trace.processName = name;
      continue;
    }
    EXPECT_EQ(phase, "X");
    EXPECT_EQ(event["pid"].get_uint64().value(), 1u);
    Event call;
    call.n = event["args"]["n"].get_uint64();
    call.name = std::string(event["name"].get_string().value());
    call.thread = event["tid"].get_uint64();
    call.start = Nanoseconds(event["ts"].get_double());
    // Both values are rounded before they are added, so the sum is exact. Adding the microseconds
    // first could shift the end by a nanosecond and upset the nesting check.
    call.end = call.start + Nanoseconds(event["dur"].get_double());
    call.returned = event["args"]["returned"].get_bool();
    trace.calls.push_back(call);
  }
  return trace;
}

// On each thread, an event that starts inside another ends inside it too.
void ExpectNested(const std::vector<Event>& calls) {
  // Threads are checked apart, since calls of different threads may overlap freely.
  std::map<uint64_t, std::vector<Event>> threads;
  for (const Event& call : calls) threads[call.thread].push_back(call);
  for (auto& [thread, events] : threads) {
    // Of two events with the same start, the longer comes first, so that a parent precedes a child
    // that begins with it. Without this the child would be open first and the parent would seem to
    // overrun it.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    // The events still running at the current start, outermost first. Take 0 to 500, 100 to 200
    // and 300 to 600: the second fits in the first and is dropped when the third starts, and the
    // third fails, for 600 is past 500.
    std::vector<Event> open;
    for (const Event& event : events) {
      while (!open.empty() && open.back().end <= event.start) open.pop_back();
      // Comparing with the innermost is enough: it was itself checked against the one around it.
      if (!open.empty()) {
        EXPECT_LE(event.end, open.back().end)
            << "call " << event.n << " overlaps call " << open.back().n << " on thread " << thread;
      }
      open.push_back(event);
    }
  }
}

TEST(QuorlTimeline, EveryCallOnceNestedOnItsThread) {
  const auto result = RunQuorl({"timeline", TimedCapture()});
  EXPECT_EQ(result.status, 0) << result.err;
  // A call that did not return is no cause for a warning.
  EXPECT_EQ(result.err, "");
  const Trace trace = Parse(result.out);
  // Times are in microseconds from the capture's first time stamp, which is 1.0 s: the last,
  // 3.001, becomes 2001000.
  struct Expected {
    uint64_t n;
    const char* name;
    uint64_t thread;
    int64_t startUs;
    int64_t endUs;
    bool returned;
  };
  // Call 5 never returned: it lasts to the capture's last time, 3.001.
  const Expected expected[] = {
      {1, "viOpen",        1, 0,       500000,  true },
      {2, "viWrite",       1, 100000,  200000,  true },
      {3, "viRead",        2, 300000,  350000,  true },
      {4, "viRead",        1, 1000000, 1010500, true },
      {5, "viWaitOnEvent", 2, 1100000, 2001000, false},
      {6, "viClose",       1, 2000000, 2001000, true },
  };
  // Stops the test on a wrong count, before the loop indexes expected by the position of a call.
  ASSERT_EQ(trace.calls.size(), std::size(expected));
  for (size_t i = 0; i < trace.calls.size(); ++i) {
    const Event& call = trace.calls[i];
    EXPECT_EQ(call.n, expected[i].n);
    EXPECT_EQ(call.name, expected[i].name);
    EXPECT_EQ(call.thread, expected[i].thread);
    EXPECT_EQ(call.start, expected[i].startUs * 1000) << "call " << call.n;
    EXPECT_EQ(call.end, expected[i].endUs * 1000) << "call " << call.n;
    EXPECT_EQ(call.returned, expected[i].returned);
  }
  ExpectNested(trace.calls);
  EXPECT_EQ(trace.threadNames, (std::map<uint64_t, std::string>{
                                   {1, "thread 1"},
                                   {2, "thread 2"}
  }));
  // The process is named by the capture's path as it was given.
  EXPECT_EQ(trace.processName, TimedCapture());
}

// Many threads, calls nested deep, times that share microseconds: each
// returned call comes once, and the events nest.
TEST(QuorlTimeline, ALongCaptureNestsAndKeepsEveryReturnedCall) {
  // 200 rounds of four calls make 800, handed to threads 1 to 3 in turn.
  std::string capture = quorl_test::kCaptureHeader;
  int call = 0;
  double time = 0.5;
  constexpr int kThreads = 3;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    const int thread = round % kThreads + 1;
    // Three levels: outer, middle, two inner ones; the times step by a
    // third of a microsecond, so that rounding has to keep them nested.
    const int outer = ++call;
    // Numbers are taken in the order the calls begin, so a parent's is lower than its children's.
    const int middle = ++call;
    capture += quorl_test::InputLine(outer, "viPrintf", thread, time += 1e-6 / 3);
    capture += quorl_test::InputLine(middle, "viWrite", thread, time += 1e-6 / 3);
    for (int inner = 0; inner < 2; ++inner) {
      const int n = ++call;
      capture += quorl_test::InputLine(n, "viFlush", thread, time += 1e-6 / 3);
      capture += quorl_test::OutputLine(n, "viFlush", thread, time += 1e-6 / 3);
    }
    // No step here: the middle call ends at the very time its second inner call does, which tests
    // that a shared end still counts as nested.
    capture += quorl_test::OutputLine(middle, "viWrite", thread, time);
    capture += quorl_test::OutputLine(outer, "viPrintf", thread, time += 1e-6 / 3);
  }
  const auto result = RunQuorl({"timeline", "-"}, capture);
  EXPECT_EQ(result.status, 0) << result.err;
  const Trace trace = Parse(result.out);
  // Sorted and compared with 1 to 800, the numbers reveal a lost call as well as a repeated one,
  // whatever order the events were written in.
  std::vector<uint64_t> numbers;
  for (const Event& event : trace.calls) {
    numbers.push_back(event.n);
    EXPECT_TRUE(event.returned);
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<uint64_t> all(static_cast<size_t>(call));
  for (size_t i = 0; i < all.size(); ++i) all[i] = i + 1;
  EXPECT_EQ(numbers, all);
  ExpectNested(trace.calls);
}

TEST(QuorlTimeline, WritesTheFileGivenAndLeavesOutCallsWithoutTimes) {
  const std::string path = quorl_test::TempPath("timeline.json");
  // Call 1 has no times and cannot be placed. Call 2 runs from 0.25 to 0.5 s, the 250000000 ns
  // expected below.
  const std::string capture = quorl_test::kCaptureHeader + quorl_test::InputLine(1, "viOpen") +
                              quorl_test::OutputLine(1, "viOpen") +
                              quorl_test::InputLine(2, "viRead", 1, 0.25) +
                              quorl_test::OutputLine(2, "viRead", 1, 0.5);
  const auto result =
      RunQuorl({"timeline", "-o", path, "--filter", "call>=0 || thread=1", "-"}, capture);
  EXPECT_EQ(result.status, 2);  // call takes "=": the filter is refused
  const auto written = RunQuorl({"timeline", "-o", path, "-"}, capture);
  EXPECT_EQ(written.status, 0) << written.err;
  // With -o the trace goes to the file alone, while the warning still reaches standard error.
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(written.err, "quorl: warning: 1 call without a time stamp is not in the timeline\n");
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const Trace trace = Parse(text.str());
  ASSERT_EQ(trace.calls.size(), 1u);
  EXPECT_EQ(trace.calls[0].n, 2u);
  EXPECT_EQ(trace.calls[0].end - trace.calls[0].start, 250000000);

  // Writing here would destroy the capture being read, so the program refuses and names the path.
  const auto over = RunQuorl({"timeline", "-o", TimedCapture(), TimedCapture()});
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(over.err, "quorl: -o " + TimedCapture() + " is the capture itself\n");
  const auto nowhere = RunQuorl({"timeline", "-o", "/nonexistent/t.json", TimedCapture()});
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(nowhere.err, "quorl: cannot write /nonexistent/t.json: No such file or directory\n");
}

// Each event is named by its function, so that viewers sum one function's
// calls; its args are the call's number, description, status by name and
// messages as talk shows them. --no-args leaves args out, and only them.
TEST(QuorlTimeline, EventsNamedByFunctionWithTheirMessagesAsArgs) {
  // The header #3400 announces 400 bytes. With its 5 characters and the line feed the read returns
  // 406, the count in the expected description.
  const std::string block = "#3400" + std::string(400, '\x07') + "\n";
  // Longer than a message may be in the args: the first 1000 characters are kept and "..." is
  // added. The description still gives the full 1501.
  const std::string longReply = std::string(1500, 'z') + "\n";
  quorl_test::ConversationCapture capture;
  capture.Write(5, "*IDN?\n").Read(5, "ACME,4200\n");
  capture.Write(5, "CURV?\n").Read(5, block);
  capture.Write(5, "LONG?\n").Read(5, longReply);
  capture.Other(5, "viClear", 0xBFFF0015);
  const std::string path = quorl_test::WriteTempFile("timeline-talk.jsonl", capture.Text());
  // What the args of one event must hold, in order of call number.
  struct Expected {
    const char* name;
    const char* description;
    const char* status;
    std::string messages;  // empty: no "messages"
  };
  const std::vector<Expected> expected{
      {"viWrite", "viWrite (0x00000005, {0x2A,0x49,...}, 6, 6)",     "VI_SUCCESS",           "-> *IDN?"            },
      {"viRead",  "viRead (0x00000005, {0x41,0x43,...}, 256, 10)",   "VI_SUCCESS_TERM_CHAR",
       "<- ACME,4200"                                                                                              },
      {"viWrite", "viWrite (0x00000005, {0x43,0x55,...}, 6, 6)",     "VI_SUCCESS",           "-> CURV?"            },
      {"viRead",  "viRead (0x00000005, {0x23,0x33,...}, 256, 406)",  "VI_SUCCESS_TERM_CHAR",
       "<- <block of 400 bytes>"                                                                                   },
      {"viWrite", "viWrite (0x00000005, {0x4C,0x4F,...}, 6, 6)",     "VI_SUCCESS",           "-> LONG?"            },
      {"viRead",  "viRead (0x00000005, {0x7A,0x7A,...}, 256, 1501)", "VI_SUCCESS_TERM_CHAR",
       "<- " + std::string(1000,                                                                                     'z') + "..."},
      {"viClear",         "viClear (0x00000005)",                                                  "VI_ERROR_TMO",                                          ""},
  };
  const auto result = RunQuorl({"timeline", path});
  ASSERT_EQ(result.status, 0) << result.err;
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(result.out);
  simdjson::dom::element root;
  ASSERT_EQ(parser.parse(padded).get(root), simdjson::SUCCESS) << result.out;
  // Both the index into expected and, once incremented, the number of the call, which is why args
  // n is compared with k itself.
  size_t k = 0;
  for (simdjson::dom::element event : root["traceEvents"].get_array()) {
    if (event["ph"].get_string().value() != "X") continue;
    ASSERT_LT(k, expected.size());
    SCOPED_TRACE(k + 1);
    const Expected& call = expected[k++];
    EXPECT_EQ(event["name"].get_string().value(), call.name);
    simdjson::dom::element args = event["args"];
    EXPECT_EQ(args["n"].get_uint64().value(), k);
    EXPECT_EQ(args["description"].get_string().value(), call.description);
    EXPECT_EQ(args["status"].get_string().value(), call.status);
    std::string_view messages;
    // A call that sent or received nothing must lack the member altogether; an empty string would
    // fail.
    if (call.messages.empty())
      EXPECT_EQ(args["messages"].error(), simdjson::NO_SUCH_FIELD);
    else if (args["messages"].get_string().get(messages) == simdjson::SUCCESS)
      EXPECT_EQ(messages, call.messages);
    else
      ADD_FAILURE() << "no messages";
  }
  // The loop would also pass on a trace that stops early, so the count is checked.
  EXPECT_EQ(k, expected.size());

  const auto bare = RunQuorl({"timeline", "--no-args", path});
  ASSERT_EQ(bare.status, 0) << bare.err;
  // The parser is used again, which invalidates elements of the first document; root is replaced
  // here and nothing older is read afterwards.
  const simdjson::padded_string barePadded(bare.out);
  ASSERT_EQ(parser.parse(barePadded).get(root), simdjson::SUCCESS) << bare.out;
  size_t events = 0;
  for (simdjson::dom::element event : root["traceEvents"].get_array()) {
    if (event["ph"].get_string().value() != "X") {
      EXPECT_EQ(event["args"].error(), simdjson::SUCCESS);  // metadata keeps its names
      continue;
    }
    EXPECT_EQ(event["name"].get_string().value(), expected[events].name);
    EXPECT_EQ(event["args"].error(), simdjson::NO_SUCH_FIELD);
    ++events;
  }
  EXPECT_EQ(events, expected.size());
}

}  // namespace
