// `quorl view`: the capture's bytes, read once as a stream and again by
// offset, also while a recorder writes them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "viewer/pipeline.h"
#include "viewer/spill_file.h"

namespace quorl {

// Where the lines that a stretch of the stream brought begin, in bytes from
// the capture's start, in order: each byte after a line feed, and the end
// of a last line that has none.
struct tLineStarts {
  std::vector<uint64_t> starts;
  uint64_t read = 0;       // the bytes read so far
  bool following = false;  // more may come
};

// A stream buffer over the capture's file descriptor for the capture
// reader. A regular file that a program holds open for writing (a recorder)
// is followed as `tail -f` does: at its end the stream waits for more until
// the writer closes it, or until Interrupt; line feeds at its end are room
// that a recorder may write records over, taken only once something follows
// them or the writer has gone. A pipe is read to its end, and
// its bytes are copied to an unlinked temporary file as they come, so that
// they can be read again by offset as a file's are.
class CaptureSource : public std::streambuf {
 public:
  // Interrupt may be called from the start, Attach before anything else.
  CaptureSource();
  CaptureSource(const CaptureSource&) = delete;
  CaptureSource& operator=(const CaptureSource&) = delete;
  ~CaptureSource() override;

  // The capture's file descriptor, which stays the caller's: it is not
  // closed here.
  void Attach(int fd);

  // Whether the capture is followed, as it was when it was opened.
  bool Following() const { return m_following; }
  // Its size now, or -1 for a pipe.
  long long Size() const;

  // Ends every wait for more; reading then fails, so that a line cut short
  // is not taken as a line.
  void Interrupt();
  bool Interrupted() const { return m_interrupted.load(); }

  // The line starts met, for the thread that takes the records: it pairs
  // each record's line with its bytes. Closed at the end of the stream.
  Pipeline<tLineStarts>& LineStarts() { return m_lines; }

  // Reads length bytes at offset into out, from any thread, once the line
  // starts that name them were taken. Failures throw std::system_error.
  void Read(uint64_t offset, size_t length, std::string& out);

 protected:
  int_type underflow() override;

 private:
  // Whether a program other than quorl holds the file open for writing.
  bool Written() const;
  // Waits a moment for more of a file; false once interrupted.
  bool Wait();
  // Of the got bytes just read of a file that is written, those that can be
  // taken now. A recorder may make room ahead of its records with line
  // feeds, and write its records over them: line feeds at the end of what
  // is written are left to be read again.
  size_t Settled(size_t got) const;
  // Whether the file holds anything but line feeds from offset on.
  bool WrittenAfter(uint64_t offset) const;
  void Hand(size_t got);

  static constexpr size_t kBuffer = size_t{1} << 18;
  int m_fd = -1;
  bool m_pipe = false;
  bool m_following = false;
  bool m_stillFollowing = false;  // the reading thread's: a writer was there at the last look
  int m_wake = -1;  // an eventfd, readable once interrupted
  std::atomic<bool> m_interrupted{false};
  std::unique_ptr<char[]> m_buffer;
  uint64_t m_read = 0;
  bool m_lineEnded = true;  // the last byte read was a line feed, or none was read
  SpillFile m_copy;         // a pipe's bytes
  // Far more than the reader reads ahead: the reading thread never waits
  // for the taker.
  Pipeline<tLineStarts> m_lines{size_t{1} << 16};
};

}  // namespace quorl
