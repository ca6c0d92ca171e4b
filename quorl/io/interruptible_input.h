// Reading a file descriptor in a way another thread can cut short.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>

namespace quorl {

// A stream buffer over a file descriptor (a file, a pipe, a terminal) whose
// waiting for input another thread can end: once Interrupt() is called,
// every read ends as at the end of the input. A command that has what it
// needs (props, or a failed write) thus stops a reading thread that waits
// on a pipe whose writer goes on, instead of waiting with it.
class InterruptibleInput : public std::streambuf {
 public:
  // fd stays the caller's: it is not closed here.
  explicit InterruptibleInput(int fd);
  InterruptibleInput(const InterruptibleInput&) = delete;
  InterruptibleInput& operator=(const InterruptibleInput&) = delete;
  ~InterruptibleInput() override;

  // False when the means to interrupt could not be made; reading then works
  // without them.
  bool CanInterrupt() const { return m_wake >= 0; }
  void Interrupt();
  // The bytes read from fd so far, for a progress line on another thread.
  uint64_t BytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }

 protected:
  int_type underflow() override;
  std::streamsize showmanyc() override;

 private:
  static constexpr size_t kBuffer = size_t{1} << 18;
  const int m_fd;
  int m_wake = -1;  // an eventfd, readable once interrupted
  std::atomic<bool> m_interrupted{false};
  std::atomic<uint64_t> m_bytesRead{0};
  std::unique_ptr<char[]> m_buffer;
};

}  // namespace quorl
