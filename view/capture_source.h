// `quorl view`: the capture's bytes, read once as a stream, also while a
// recorder writes them, and its text again by offset.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "capture/decompressing_input.h"
#include "capture/spill_file.h"

namespace quorl {

// A stream buffer over the capture's file descriptor for the capture
// reader. A regular file that a program holds open for writing (a recorder)
// is followed as `tail -f` does: at its end the stream waits for more until
// the last writer closes it, or until Interrupt. While it is written, a
// plain capture is given only as far as its lines are finished
// (FinishedLines), and read again from there, so that a record that a
// recorder is still copying in is taken once it is whole; once the writers
// have gone the rest is read as it is. A pipe is read to its end.
//
// The text the reader decodes comes back through Keep: that of a pipe or of
// a compressed capture is kept in an unlinked temporary file, so that lines
// can be read again by their offsets in the text, as a plain file's are read
// from the file itself.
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
  // Whether it still is: a writer was there at the last look, or a pipe has
  // not ended.
  bool StillFollowing() const { return m_stillFollowing.load(); }
  // Its size now, or -1 for a pipe.
  long long Size() const;
  // The bytes of the capture (compressed, as Size counts them) read so far.
  uint64_t BytesRead() const { return m_read.load(); }

  // Ends every wait for more; reading then fails, so that a line cut short
  // is not taken as a line.
  void Interrupt();
  bool Interrupted() const { return m_interrupted.load(); }

  // The reader's text, piece by piece in order (CaptureReader::tKeepText).
  void Keep(uint64_t offset, std::string_view text);
  // Reads length bytes of the text at offset into out, from any thread,
  // once the reader handed out the record they hold. Failures throw
  // std::system_error.
  void Read(uint64_t offset, size_t length, std::string& out);

 protected:
  int_type underflow() override;

 private:
  // Whether a program other than quorl holds the file open for writing.
  bool Written() const;
  // Waits a moment for more of a file; false once interrupted.
  bool Wait();
  // How the file's first bytes say it is coded.
  capture::DecompressingInput::eCoding FileCoding() const;
  // Whether the file, written, is followed as a plain capture; decided by
  // its first bytes.
  bool PlainWhileWritten();
  // How far the lines of the file from m_read on are finished.
  uint64_t FinishedEnd();
  void Hand(size_t got);

  static constexpr size_t kBuffer = size_t{1} << 18;
  int m_fd = -1;
  bool m_pipe = false;
  bool m_following = false;
  std::atomic<bool> m_stillFollowing{false};
  int m_wake = -1;  // an eventfd, readable once interrupted
  std::atomic<bool> m_interrupted{false};
  std::unique_ptr<char[]> m_buffer;
  std::atomic<uint64_t> m_read{0};
  uint64_t m_finished = 0;  // the file's bytes known to be finished lines
  int m_plain = -1;         // for a file written: 1 plain, 0 compressed, -1 not known yet
  int m_copied = -1;        // whether the text is kept: -1 not known yet
  SpillFile m_copy;         // the text of a pipe or of a compressed capture
};

}  // namespace quorl
