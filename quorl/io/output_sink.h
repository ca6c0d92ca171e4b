// Buffered writing of the program's output, and noticing when it fails.
#pragma once

#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "capture/pipeline.h"

namespace quorl {

// Collects output and writes it to a file descriptor in large blocks: a
// capture of a million calls is a million small lines. Once there is more
// than a block, blocks are written on a thread of their own while the next
// one fills, so that a slow file or pipe does not hold up the reading and
// formatting. The first failed write stops all writing; Failed() says so
// from then on, so that the commands stop reading.
class OutputSink {
 public:
  explicit OutputSink(int fd);
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  // Flushes; a failure then is only seen by calling Flush() before.
  ~OutputSink();

  void Write(std::string_view text);
  // Writes out everything so far and waits for it; what comes after is
  // written at once. False when a write failed.
  bool Flush();

  // A write failed: nothing more is written.
  bool Failed() const { return m_error.load(std::memory_order_relaxed) != 0; }
  // The errno of the failed write, or 0.
  int Error() const { return m_error.load(std::memory_order_relaxed); }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;

  // Writes everything there is on this thread; records the first failure.
  void WriteNow(std::string_view text);
  // Hands the block being filled to the writing thread, starting it first.
  void HandOn();
  // Until the writing thread has written all it was given.
  void Drain();
  // Until the writing thread has written all it was given, and ended; no
  // other starts after it.
  void StopWriter();

  const int m_fd;
  std::string m_filling;  // the block being collected
  std::atomic<int> m_error{0};
  // Blocks go through a writing thread and come back to be filled again.
  static constexpr size_t kInFlight = 2;
  std::optional<Pipeline<std::string>> m_writer;
  size_t m_inFlight = 0;
  bool m_stopped = false;
};

// Reports a failed write once on diagnostics, as "quorl: write error: TEXT";
// a reader that went away (EPIPE) is not reported. Returns the exit status
// for it.
int ReportWriteError(const OutputSink& out, std::ostream& diagnostics);

// Writes a short text (help) to standard output at once; when that fails,
// says so as ReportWriteError does and returns 2, else status.
int WriteStdout(std::string_view text, int status, std::ostream& diagnostics);

}  // namespace quorl
