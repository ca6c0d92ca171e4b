// A temporary file for output that waits too long to stay in memory.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quorl {

// An anonymous temporary file in $TMPDIR (else /tmp), created on first use
// and unlinked at once, so that it goes when quorl ends, however it ends.
// Text is appended at its end and read back by offset; once nothing in it
// is wanted any more it is emptied. Failures throw std::system_error.
class SpillFile {
 public:
  SpillFile() = default;
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;
  ~SpillFile();

  // Appends text; returns its offset.
  off_t Append(std::string_view text);
  // Leaves length bytes unwritten at the end (a hole, read as zeros), as if
  // they had been appended and let go.
  void Skip(uint64_t length) { m_end += static_cast<off_t>(length); }
  // Reads length bytes at offset into out (replacing its contents).
  void Read(off_t offset, size_t length, std::string& out);
  // Bytes appended that are still wanted: each read piece is let go.
  void Release(size_t length);
  off_t End() const { return m_end; }

 private:
  void Open();

  int m_fd = -1;
  off_t m_end = 0;
  size_t m_wanted = 0;
};

}  // namespace quorl
