#include "view/capture_source.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "capture/decompressing_input.h"
#include "view/finished_lines.h"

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
  m_stillFollowing.store(m_following);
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
  m_read.fetch_add(got);
  setg(m_buffer.get(), m_buffer.get(), m_buffer.get() + got);
}

capture::DecompressingInput::eCoding CaptureSource::FileCoding() const {
  char first[4];
  const ssize_t got = pread(m_fd, first, sizeof first, 0);
  return capture::DecompressingInput::CodingOf(first, got > 0 ? static_cast<size_t>(got) : 0);
}

bool CaptureSource::PlainWhileWritten() {
  if (m_plain < 0) {
    const auto coding = FileCoding();
    // Not known yet: taken as plain, whose lines are given only once
    // finished, so nothing of it goes out before it is known.
    if (coding == capture::DecompressingInput::eCoding::kUnknown) return true;
    m_plain = coding == capture::DecompressingInput::eCoding::kPlain;
  }
  return m_plain == 1;
}

uint64_t CaptureSource::FinishedEnd() {
  FinishedLines lines;
  for (uint64_t at = m_read.load();;) {
    const ssize_t got = pread(m_fd, m_buffer.get(), kBuffer, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read the capture");
    }
    if (got == 0 || !lines.Take(std::string_view(m_buffer.get(), static_cast<size_t>(got)))) break;
    at += static_cast<uint64_t>(got);
    // Enough to go on with; a line longer than this is looked through to
    // its end.
    if (lines.Finished() >= kBuffer) break;
  }
  return m_read.load() + lines.Finished();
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
      const uint64_t at = m_read.load();
      const bool written = !m_pipe && m_stillFollowing.load();
      // A plain file while it is written: only its finished lines, read by
      // offset, as what follows them may still change. They are read here
      // again after FinishedEnd found them finished: the reading that finds
      // a record's brace may catch its other bytes half copied in, and the
      // readings after it cannot.
      const bool finishedOnly = written && PlainWhileWritten();
      if (finishedOnly && m_finished <= at) m_finished = FinishedEnd();
      const size_t want =
          finishedOnly ? static_cast<size_t>(std::min<uint64_t>(kBuffer, m_finished - at)) : kBuffer;
      ssize_t got = 0;
      if (want > 0) {
        got = m_pipe ? read(m_fd, m_buffer.get(), want)
                     : pread(m_fd, m_buffer.get(), want, static_cast<off_t>(at));
      }
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        Fail("cannot read the capture");
      }
      if (got > 0) {
        Hand(static_cast<size_t>(got));
        return traits_type::to_int_type(*gptr());
      }
      if (written) {
        // Once its last writer has gone, the file is read to its end once
        // more, as it is: all that was written before it was closed.
        if (Written()) {
          Wait();
        } else {
          m_stillFollowing.store(false);
        }
        continue;
      }
      m_stillFollowing.store(false);
      return traits_type::eof();
    }
  } catch (...) {
    m_stillFollowing.store(false);
    throw;
  }
}

void CaptureSource::Keep(uint64_t offset, std::string_view text) {
  // The reader has looked at the first bytes: a file's coding is known.
  if (m_copied < 0) {
    using eCoding = capture::DecompressingInput::eCoding;
    const eCoding coding = m_pipe ? eCoding::kUnknown : FileCoding();
    m_copied = m_pipe || (coding != eCoding::kPlain && coding != eCoding::kUnknown);
  }
  if (m_copied != 1) return;
  // A rejected line, passed over, is a hole of the copy that nothing reads.
  if (offset > static_cast<uint64_t>(m_copy.End())) m_copy.Skip(offset - static_cast<uint64_t>(m_copy.End()));
  m_copy.Append(text);
}

void CaptureSource::Read(uint64_t offset, size_t length, std::string& out) {
  if (m_copied == 1) {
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
