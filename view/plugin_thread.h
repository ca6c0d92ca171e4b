// The one thread that talks to the plug-in, and what is handed to it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "capture/pipeline.h"

namespace quorl {

// Items (the records to index, from the reading thread) and work (the web
// server's requests) go to the plug-in's thread through one pipeline, in the
// order they come: every plug-in call stays on that thread, in the order it
// makes them. Work that takes long runs in slices, between other items.
template <typename Item>
class PluginWork {
 public:
  // A piece of work: true once it is finished, false to be run again later.
  using tWork = std::function<bool()>;

  struct tJob {
    Item item{};
    tWork* work = nullptr;             // null for an item
    // Told when the work is finished, and whether it ran; shared, as the
    // plug-in's thread may still be leaving it when the caller goes.
    std::shared_ptr<Pipeline<bool>> done;
  };

  explicit PluginWork(size_t capacity) : m_jobs(capacity) {}

  // From any thread but the plug-in's: runs work there, again and again
  // until it says it is finished, and waits for that. False when the
  // plug-in's thread has stopped: then it never runs.
  bool Run(tWork work) {
    const auto done = std::make_shared<Pipeline<bool>>(1);
    tJob job;
    job.work = &work;
    job.done = done;
    if (!m_jobs.Push(job)) return false;
    bool ran = false;
    return done->Pop(ran) && ran;
  }
  // Runs work that is finished in one go.
  bool RunOnce(const std::function<void()>& work) {
    return Run([&work] {
      work();
      return true;
    });
  }

  // From the reading thread: waits for room, then hands the item on. False
  // once closed.
  bool Put(Item item) {
    tJob job;
    job.item = std::move(item);
    return m_jobs.Push(job);
  }

  // On the plug-in's thread: the next job, waiting for one when told to.
  // False when none is there without waiting, or once closed and empty.
  bool Take(tJob& job, bool wait) { return wait ? m_jobs.Pop(job) : m_jobs.TryPop(job); }

  // On the plug-in's thread: tells a job's caller its work is finished (or
  // was dropped, ran false).
  static void Finish(tJob& job, bool ran) {
    bool told = ran;
    job.done->Push(told);
  }

  // No more jobs go in; those inside still come out.
  void Close() { m_jobs.Close(); }

 private:
  Pipeline<tJob> m_jobs;
};

}  // namespace quorl
