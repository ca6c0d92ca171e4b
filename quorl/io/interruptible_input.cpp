/*
 * Fills a fixed buffer from a descriptor, sleeping in poll on both it and an eventfd so that
 * another thread can end the wait. Interrupt sets a flag and then makes the eventfd readable;
 * underflow tests the flag before each wait. The eventfd is never drained, so an interruption is
 * lasting, though characters already buffered are still handed out.
 */
#include "quorl/io/interruptible_input.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace quorl {

InterruptibleInput::InterruptibleInput(int fd) : m_fd(fd), m_buffer(new char[kBuffer]) {
  m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  setg(m_buffer.get(), m_buffer.get(), m_buffer.get());
}

InterruptibleInput::~InterruptibleInput() {
  if (m_wake >= 0) close(m_wake);
}

void InterruptibleInput::Interrupt() {
  // The flag must be set before the write: a reader woken by the eventfd goes back to test it.
  m_interrupted.store(true);
  if (m_wake < 0) return;
  const uint64_t one = 1;
  // A full counter is readable already, which is all that counts.
  [[maybe_unused]] const ssize_t ignored = write(m_wake, &one, sizeof one);
}

std::streamsize InterruptibleInput::showmanyc() {
  return m_interrupted.load() ? -1 : 0;
}

InterruptibleInput::int_type InterruptibleInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    if (m_interrupted.load()) return traits_type::eof();
    if (m_wake >= 0) {
      pollfd waits[2] = {
          {m_fd,   POLLIN, 0},
          {m_wake, POLLIN, 0}
      };
      if (poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "cannot read the file");
      }
      if (waits[1].revents != 0) continue;
    }
    // A hang-up or error on m_fd ends the poll too, and read then tells which: 0 for the end, or
    // errno.
    const ssize_t got = read(m_fd, m_buffer.get(), kBuffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw std::system_error(errno, std::generic_category(), "cannot read the file");
    }
    if (got == 0) return traits_type::eof();
    m_bytesRead.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
    setg(m_buffer.get(), m_buffer.get(), m_buffer.get() + got);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace quorl
