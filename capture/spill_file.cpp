/*
 * Keeps text on disk until it is read back by offset. Append counts its bytes as wanted; Read
 * leaves that count alone, so the caller passes the length to Release afterwards. At zero the file
 * is emptied and offsets start again from 0.
 */
#include "capture/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace quorl {

namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

SpillFile::~SpillFile() {
  if (m_fd >= 0) close(m_fd);
}

void SpillFile::Open() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") + "/quorl-queue-XXXXXX";
  // mkostemp writes the chosen name into path, which unlink then needs.
  m_fd = mkostemp(path.data(), O_CLOEXEC);
  if (m_fd < 0) Fail("cannot create a temporary file");
  unlink(path.c_str());
}

off_t SpillFile::Append(std::string_view text) {
  if (m_fd < 0) Open();
  const off_t offset = m_end;
  while (!text.empty()) {
    // After a short write the rest goes on at the moved m_end.
    const ssize_t written = pwrite(m_fd, text.data(), text.size(), m_end);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write a temporary file");
    }
    m_end += written;
    m_wanted += static_cast<size_t>(written);
    text.remove_prefix(static_cast<size_t>(written));
  }
  return offset;
}

void SpillFile::Read(off_t offset, size_t length, std::string& out) {
  out.resize(length);
  size_t done = 0;
  while (done < length) {
    const ssize_t got =
        pread(m_fd, out.data() + done, length - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // End of file sets no errno, and Fail reports errno.
      if (got == 0) errno = EIO;
      Fail("cannot read a temporary file");
    }
    done += static_cast<size_t>(got);
  }
}

void SpillFile::Release(size_t length) {
  // An excess counts as all of it: subtracting would wrap around.
  m_wanted = length < m_wanted ? m_wanted - length : 0;
  if (m_wanted > 0 || m_fd < 0) return;
  // Nothing in it is wanted: its disk space goes back.
  if (ftruncate(m_fd, 0) != 0) Fail("cannot empty a temporary file");
  m_end = 0;
}

}  // namespace quorl
