// Pairing records by call id: what is refused, with which text, and what
// the record of closed ids keeps.
#include "capture/call_pairing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using quorl::capture::CallPairing;

struct tStep {
  bool output;
  uint64_t call;
  std::string error;  // empty: accepted
};

TEST(CallPairing, RefusesWhatDoesNotPair) {
  const std::vector<std::vector<tStep>> scripts = {
      {{false, 1, ""}, {true, 1, ""}},
      {{false, 1, ""}, {false, 1, "second input record for open call 1"}},
      {{false, 1, ""}, {true, 1, ""}, {true, 1, "second output record for call 1"}},
      {{true, 7, "output record for call 7 without an open input record"}},
      // A closed id may open a new call.
      {{false, 2, ""}, {true, 2, ""}, {false, 2, ""}, {true, 2, ""}},
      // Ids as large as they come, and their neighbours.
      {{false, UINT64_MAX, ""},
       {false, UINT64_MAX - 1, ""},
       {true, UINT64_MAX, ""},
       {true, UINT64_MAX - 1, ""},
       {true, UINT64_MAX, "second output record for call 18446744073709551615"}},
  };
  for (size_t at = 0; at < scripts.size(); ++at) {
    SCOPED_TRACE("script " + std::to_string(at));
    CallPairing calls;
    for (const tStep& step : scripts[at]) {
      std::string error;
      const bool accepted = step.output ? calls.Close(step.call, error) : calls.Open(step.call, error);
      EXPECT_EQ(accepted, step.error.empty());
      EXPECT_EQ(error, step.error);
    }
  }
}

TEST(CallPairing, ClosedIdsStayBounded) {
  CallPairing calls;
  std::string error;
  for (uint64_t call = 1; call <= 100; ++call) ASSERT_TRUE(calls.Open(call, error));
  for (uint64_t call = 1; call <= 100; ++call) ASSERT_TRUE(calls.Close(call, error));
  EXPECT_EQ(calls.ClosedIntervalCount(), 1u);  // 1 to 100
  for (uint64_t call = 1001; call < 1001 + 2 * 10000; call += 2) {
    ASSERT_TRUE(calls.Open(call, error));
    ASSERT_TRUE(calls.Close(call, error));
  }
  EXPECT_EQ(calls.OpenCount(), 0u);
  EXPECT_EQ(calls.ClosedIntervalCount(), quorl::capture::kMostClosedIntervals);
  // The latest are still known as closed; the earliest went first.
  EXPECT_FALSE(calls.Close(1001 + 2 * 9999, error));
  EXPECT_EQ(error, "second output record for call 20999");
  EXPECT_FALSE(calls.Close(50, error));
  EXPECT_EQ(error, "output record for call 50 without an open input record");
}

// Against a model that keeps every id: random opens and closes of a few ids,
// in runs where outputs mostly follow their inputs at once, as in captures,
// and sometimes long after.
TEST(CallPairing, PairsAsAModelThatKeepsEverything) {
  std::mt19937 random(20270103);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CallPairing calls;
    std::map<uint64_t, uint64_t> open;  // id -> number
    std::set<uint64_t> closed;
    uint64_t opened = 0;
    const uint64_t ids = 1 + random() % 40;
    uint64_t last = 0;
    for (int step = 0; step < 400; ++step) {
      const bool output = random() % 2 == 0;
      // Half the outputs close the call opened last.
      const uint64_t call = output && last && random() % 2 ? last : 1 + random() % ids;
      std::string error;
      uint64_t number = 0;
      std::string expectedError;
      uint64_t expectedNumber = 0;
      if (!output) {
        if (open.count(call)) {
          expectedError = "second input record for open call " + std::to_string(call);
        } else {
          closed.erase(call);
          open[call] = expectedNumber = ++opened;
          last = call;
        }
        EXPECT_EQ(calls.Open(call, number, error), expectedError.empty());
      } else {
        if (const auto it = open.find(call); it != open.end()) {
          expectedNumber = it->second;
          open.erase(it);
          closed.insert(call);
        } else if (closed.count(call)) {
          expectedError = "second output record for call " + std::to_string(call);
        } else {
          expectedError =
              "output record for call " + std::to_string(call) + " without an open input record";
        }
        EXPECT_EQ(calls.Close(call, number, error), expectedError.empty());
      }
      EXPECT_EQ(number, expectedNumber) << "step " << step;
      EXPECT_EQ(error, expectedError) << "step " << step;
      EXPECT_EQ(calls.OpenCount(), open.size()) << "step " << step;
    }
  }
}

}  // namespace
