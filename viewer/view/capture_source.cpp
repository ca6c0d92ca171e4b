#include "viewer/view/capture_source.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorl {

namespace {

// How long a followed file's end is waited at before it is read again.
constexpr int kFollowMilliseconds = 100;

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

CaptureSource::CaptureSource() : m_buffer(new char[kBuffer]) {
  m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  setg(m_buffer.get(), m_buffer.get(), m_buffer.get());
}

void CaptureSource::Attach(int fd) {
  m_fd = fd;
  struct stat info {};
  m_pipe = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
  m_following = m_pipe || Written();
  m_stillFollowing = m_following;
}

CaptureSource::~CaptureSource() {
  if (m_wake >= 0) close(m_wake);
}

long long CaptureSource::Size() const {
  struct stat info {};
  if (m_pipe || fstat(m_fd, &info) != 0) return -1;
  return info.st_size;
}

bool CaptureSource::Written() const {
  // A read lease can be had only while no one holds the file open for
  // writing; it is let go at once. Taking it makes quorl the file's owner,
  // and a program that opens the file for writing in that moment makes the
  // kernel send the owner SIGIO, whose default action ends a process: quorl
  // takes no other use of SIGIO, so it ignores it. Where leases cannot be
  // had (another user's file, a file system without them), the file is read
  // as it is.
  static const bool sigioIgnored = signal(SIGIO, SIG_IGN) != SIG_ERR;
  static_cast<void>(sigioIgnored);
  if (fcntl(m_fd, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(m_fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
}

void CaptureSource::Interrupt() {
  m_interrupted.store(true);
  if (m_wake < 0) return;
  const uint64_t one = 1;
  // A full counter is readable already, which is all that counts.
  [[maybe_unused]] const ssize_t ignored = write(m_wake, &one, sizeof one);
}

bool CaptureSource::Wait() {
  if (m_interrupted.load()) return false;
  pollfd wake = {m_wake, POLLIN, 0};
  if (m_wake >= 0) {
    poll(&wake, 1, kFollowMilliseconds);
  } else {
    usleep(kFollowMilliseconds * 1000);
  }
  return !m_interrupted.load();
}

void CaptureSource::Hand(size_t got) {
  tLineStarts lines;
  if (m_read == 0) lines.starts.push_back(0);
  const char* data = m_buffer.get();
  const char* const end = data + got;
  for (const char* at = data; at < end;) {
    const void* feed = memchr(at, '\n', static_cast<size_t>(end - at));
    if (!feed) break;
    at = static_cast<const char*>(feed) + 1;
    lines.starts.push_back(m_read + static_cast<uint64_t>(at - data));
  }
  m_read += got;
  m_lineEnded = data[got - 1] == '\n';
  lines.read = m_read;
  lines.following = m_stillFollowing;
  if (m_pipe) m_copy.Append(std::string_view(data, got));
  m_lines.Push(lines);
  setg(m_buffer.get(), m_buffer.get(), m_buffer.get() + got);
}

size_t CaptureSource::Settled(size_t got) const {
  const char* data = m_buffer.get();
  size_t last = got;
  while (last > 0 && data[last - 1] == '\n') --last;
  // Line feeds only: the first ends a line taken before, the others are
  // blank lines if something follows them, else room.
  if (last == 0) return WrittenAfter(m_read + got) ? got : m_lineEnded ? 0 : 1;
  // A line that goes on past the buffer: the reader keeps it until it ends.
  if (last == got) return got;
  return last + 1;
}

bool CaptureSource::WrittenAfter(uint64_t offset) const {
  std::string piece(kBuffer, '\0');
  for (;;) {
    const ssize_t got = pread(m_fd, piece.data(), piece.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (piece.find_first_not_of('\n') < static_cast<size_t>(got)) return true;
    offset += static_cast<uint64_t>(got);
  }
}

CaptureSource::int_type CaptureSource::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  try {
    for (;;) {
      if (m_interrupted.load()) throw std::system_error(EINTR, std::generic_category(), "stopped");
      if (m_pipe && m_wake >= 0) {
        pollfd waits[2] = {
            {m_fd,   POLLIN, 0},
            {m_wake, POLLIN, 0}
        };
        if (poll(waits, 2, -1) < 0) {
          if (errno == EINTR) continue;
          Fail("cannot read the capture");
        }
        if (waits[1].revents != 0) continue;
      }
      // A file is read by offset: while it is written, what was read as
      // room may be written over.
      const ssize_t got = m_pipe ? read(m_fd, m_buffer.get(), kBuffer)
                                 : pread(m_fd, m_buffer.get(), kBuffer, static_cast<off_t>(m_read));
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        Fail("cannot read the capture");
      }
      const auto size = static_cast<size_t>(got);
      const size_t hand = !m_pipe && m_stillFollowing && size > 0 ? Settled(size) : size;
      if (hand > 0) {
        Hand(hand);
        return traits_type::to_int_type(*gptr());
      }
      if (!m_pipe && m_stillFollowing) {
        // Once its writer has gone, the file is read to its end once more:
        // all that was written before it was closed.
        if (Written()) {
          Wait();
        } else {
          m_stillFollowing = false;
        }
        continue;
      }
      // The end: a last line without a line feed ends there.
      tLineStarts lines;
      if (!m_lineEnded) lines.starts.push_back(m_read);
      lines.read = m_read;
      m_lines.Push(lines);
      m_lines.Close();
      return traits_type::eof();
    }
  } catch (...) {
    m_lines.Close();
    throw;
  }
}

void CaptureSource::Read(uint64_t offset, size_t length, std::string& out) {
  if (m_pipe) {
    m_copy.Read(static_cast<off_t>(offset), length, out);
    return;
  }
  out.resize(length);
  size_t done = 0;
  while (done < length) {
    const ssize_t got = pread(m_fd, out.data() + done, length - done,
                              static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) Fail("cannot read the capture again");
    done += static_cast<size_t>(got);
  }
}

}  // namespace quorl
