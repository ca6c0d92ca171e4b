// The one thread that talks to the plug-in, and the work handed to it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quorl {

// Work that other threads (the web server's) hand to the plug-in's thread,
// which runs it between its own steps: every plug-in call stays on that
// thread, in the order it makes them.
class PluginWork {
 public:
  // Runs work on the plug-in's thread and waits until it has run. False
  // when the thread has stopped taking work: then it never runs.
  bool Run(const std::function<void()>& work) {
    Task task{work};
    std::unique_lock lock(m_mutex);
    if (m_closed) return false;
    m_tasks.push_back(&task);
    m_wake.notify_all();
    m_done.wait(lock, [&task] { return task.done; });
    return task.ran;
  }

  // On the plug-in's thread: runs what is waiting, or, with wait, waits
  // for work (or for Close) first. False once closed.
  bool RunWaiting(bool wait) {
    std::unique_lock lock(m_mutex);
    if (wait) m_wake.wait(lock, [this] { return m_closed || !m_tasks.empty(); });
    while (!m_tasks.empty()) {
      Task* task = m_tasks.front();
      m_tasks.pop_front();
      if (!m_closed) {
        lock.unlock();
        task->work();
        lock.lock();
        task->ran = true;
      }
      task->done = true;
      m_done.notify_all();
    }
    return !m_closed;
  }

  // No more work is taken; what waits is dropped, its callers told so.
  void Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    for (Task* task : m_tasks) task->done = true;
    m_tasks.clear();
    m_wake.notify_all();
    m_done.notify_all();
  }

  bool Closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
  }

 private:
  struct Task {
    const std::function<void()>& work;
    bool ran = false;
    bool done = false;
  };

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  std::deque<Task*> m_tasks;
  bool m_closed = false;
};

}  // namespace quorl
