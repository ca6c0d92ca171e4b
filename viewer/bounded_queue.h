// The one way quorl's threads hand each other work: a small bounded queue.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace quorl {

// A first-in, first-out queue of at most a fixed number of items, for one
// or more producers and consumers. Everything an item holds passes from the
// thread that pushes it to the thread that pops it under the queue's mutex,
// so the pop sees every write made before the push; no other synchronisation
// is needed, and ThreadSanitizer checks all of it. Either side may close the
// queue: a producer when it has no more, a consumer when it wants no more.
template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : m_capacity(capacity > 0 ? capacity : 1) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Waits for room, then queues item. False once the queue is closed; item
  // is then left as it was.
  bool Push(T& item) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_notFull.wait(lock, [this] { return m_closed || m_items.size() < m_capacity; });
      if (m_closed) return false;
      m_items.push_back(std::move(item));
    }
    m_notEmpty.notify_one();
    return true;
  }
  bool Push(T&& item) { return Push(item); }

  // Queues item if there is room, without waiting; false (item left as it
  // was) when there is none or the queue is closed.
  bool TryPush(T& item) {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      if (m_closed || m_items.size() >= m_capacity) return false;
      m_items.push_back(std::move(item));
    }
    m_notEmpty.notify_one();
    return true;
  }

  // Waits for an item and takes it. False once the queue is closed and every
  // item pushed before was taken.
  bool Pop(T& item) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_notEmpty.wait(lock, [this] { return !m_items.empty() || m_closed; });
      if (m_items.empty()) return false;
      item = std::move(m_items.front());
      m_items.pop_front();
    }
    m_notFull.notify_one();
    return true;
  }

  // Takes an item if one is there, without waiting.
  bool TryPop(T& item) {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      if (m_items.empty()) return false;
      item = std::move(m_items.front());
      m_items.pop_front();
    }
    m_notFull.notify_one();
    return true;
  }

  // No more items are taken in; those queued can still be popped.
  void Close() {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_closed = true;
    }
    m_notFull.notify_all();
    m_notEmpty.notify_all();
  }

  // Closes the queue and drops what it holds: the consumer wants no more.
  void Cancel() {
    std::deque<T> dropped;
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_closed = true;
      dropped.swap(m_items);
    }
    m_notFull.notify_all();
    m_notEmpty.notify_all();
  }

 private:
  const size_t m_capacity;
  std::mutex m_mutex;
  std::condition_variable m_notFull;
  std::condition_variable m_notEmpty;
  std::deque<T> m_items;
  bool m_closed = false;
};

}  // namespace quorl
