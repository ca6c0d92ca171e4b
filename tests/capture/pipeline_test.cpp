// The one pipeline between quorl's threads: jobs come out in the order they
// went in whatever worker took them, no more are inside than it holds, and
// either end can stop it without a thread left waiting.
#include "capture/pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace {

using quorl::Pipeline;

// A job whose work takes longer for some than for others, so that workers
// finish out of order.
struct tJob {
  size_t number = 0;
  std::unique_ptr<std::vector<size_t>> result;
};

void Work(tJob& job) {
  auto result = std::make_unique<std::vector<size_t>>();
  const size_t steps = (job.number * 7919) % 5000;
  for (size_t at = 0; at < steps; ++at) result->push_back(at ^ job.number);
  result->push_back(job.number);
  job.result = std::move(result);
}

TEST(Pipeline, JobsComeOutInTheirOrderFromAnyNumberOfWorkers) {
  for (const size_t workers : {0, 1, 3, 8}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    constexpr size_t kJobs = 2000;
    Pipeline<tJob> pipeline(4, workers, Work);
    std::thread producer([&pipeline] {
      for (size_t number = 0; number < kJobs; ++number) {
        tJob job{number, nullptr};
        if (!pipeline.Push(job)) return;
      }
      pipeline.Close();
    });
    size_t expected = 0;
    for (tJob job; pipeline.Pop(job); ++expected) {
      ASSERT_EQ(job.number, expected);
      if (workers > 0) {
        ASSERT_TRUE(job.result);
        ASSERT_EQ(job.result->back(), expected);
      }
    }
    producer.join();
    EXPECT_EQ(expected, kJobs);
  }
}

// A consumer that wants no more: a producer waiting for room gives up, and
// nothing comes out after.
TEST(Pipeline, CancelEndsAProducerThatWaitsForRoom) {
  Pipeline<tJob> pipeline(2, 2, Work);
  std::atomic<size_t> pushed = 0;
  std::thread producer([&] {
    for (size_t number = 0;; ++number) {
      tJob job{number, nullptr};
      if (!pipeline.Push(job)) return;
      ++pushed;
    }
  });
  tJob first;
  ASSERT_TRUE(pipeline.Pop(first));
  EXPECT_EQ(first.number, 0u);
  pipeline.Cancel();
  producer.join();
  tJob after;
  EXPECT_FALSE(pipeline.Pop(after));
  EXPECT_FALSE(pipeline.TryPop(after));
  // Never more inside than it holds, the one taken out besides.
  EXPECT_LE(pushed.load(), 2u + 1u + 1u);
}

}  // namespace
