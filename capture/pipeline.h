// The one way quorl's threads hand each other work: a small bounded pipeline.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorl {

// Jobs go in at one end, in order; a few worker threads of the pipeline's
// own (or none) work on them, any of them on any job; they come out at the
// other end in the order they went in, once worked on. At most a fixed
// number of jobs are inside at once: a producer that gets ahead waits.
//
// Everything a job holds passes between threads under the pipeline's one
// mutex: the producer's writes before Push come before the worker's work,
// and the work before Pop returns the job. No other synchronisation is
// needed, and ThreadSanitizer checks all of it.
//
// Either end may stop it: Close() when no more jobs come (those inside
// still come out), Cancel() when no more are wanted (those inside are
// dropped, and a producer waiting for room gives up).
template <typename Job>
class Pipeline {
 public:
  using tWork = std::function<void(Job&)>;

  // With no workers, or none that could start, jobs come out as they went
  // in; when some could not start, those that did do all the work.
  Pipeline(size_t capacity, size_t workers = 0, tWork work = {})
      : m_capacity(capacity > 0 ? capacity : 1), m_work(std::move(work)) {
    if (!m_work) workers = 0;
    for (size_t at = 0; at < workers; ++at) {
      try {
        m_workers.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    if (m_workers.empty()) m_work = {};
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline() {
    Cancel();
    for (std::thread& worker : m_workers) worker.join();
  }

  // The worker threads that started.
  size_t Workers() const { return m_workers.size(); }

  // Waits for room, then puts job in. False once the pipeline is closed or
  // cancelled; job is then left as it was.
  bool Push(Job& job) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_room.wait(lock, [this] { return m_closed || m_slots.size() < m_capacity; });
      if (m_closed) return false;
      m_slots.push_back(tSlot{std::move(job), !m_work, false});
    }
    if (m_work) {
      m_jobs.notify_one();
    } else {
      m_out.notify_one();
    }
    return true;
  }
  bool Push(Job&& job) { return Push(job); }

  // Waits for the next job in order to be worked on and takes it. False once
  // the pipeline is closed and empty, or cancelled.
  bool Pop(Job& job) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_out.wait(lock, [this] { return Ready() || Finished(); });
    if (!Ready()) return false;
    TakeFront(job, lock);
    return true;
  }

  // Takes the next job if it is ready, without waiting.
  bool TryPop(Job& job) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!Ready()) return false;
    TakeFront(job, lock);
    return true;
  }

  void Close() {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_closed = true;
    }
    NotifyAll();
  }

  // Stops taking jobs in or handing them out; those inside are dropped once
  // no worker holds them.
  void Cancel() {
    std::deque<tSlot> dropped;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_closed = true;
      m_cancelled = true;
      NotifyAll();
      m_out.wait(lock, [this] { return m_working == 0; });
      dropped.swap(m_slots);
    }
    NotifyAll();
  }

 private:
  struct tSlot {
    Job job;
    bool done;   // worked on: it may come out
    bool taken;  // a worker has it
  };

  bool Ready() const { return !m_cancelled && !m_slots.empty() && m_slots.front().done; }
  bool Finished() const { return m_cancelled || (m_closed && m_slots.empty()); }

  void TakeFront(Job& job, std::unique_lock<std::mutex>& lock) {
    job = std::move(m_slots.front().job);
    m_slots.pop_front();
    lock.unlock();
    m_room.notify_one();
  }

  void NotifyAll() {
    m_room.notify_all();
    m_jobs.notify_all();
    m_out.notify_all();
  }

  void Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      tSlot* slot = nullptr;
      m_jobs.wait(lock, [this, &slot] {
        if (m_cancelled) return true;
        for (tSlot& candidate : m_slots) {
          if (!candidate.taken && !candidate.done) {
            slot = &candidate;
            return true;
          }
        }
        return m_closed;
      });
      if (!slot) return;
      slot->taken = true;
      ++m_working;
      lock.unlock();
      // Slots stay put in the deque while others are pushed and popped, and
      // this one is not popped before it is done.
      m_work(slot->job);
      lock.lock();
      slot->done = true;
      --m_working;
      // Only the first job in order can come out; a canceller waits for
      // the workers to let go.
      if (slot == &m_slots.front() || m_cancelled) m_out.notify_all();
    }
  }

  const size_t m_capacity;
  tWork m_work;
  std::mutex m_mutex;
  std::condition_variable m_room;  // for a producer: a job came out
  std::condition_variable m_jobs;  // for a worker: a job went in
  std::condition_variable m_out;   // for a consumer: the first job was worked on
  std::deque<tSlot> m_slots;
  size_t m_working = 0;
  bool m_closed = false;
  bool m_cancelled = false;
  std::vector<std::thread> m_workers;
};

}  // namespace quorl
