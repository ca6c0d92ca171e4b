/*
 * Gathers text into blocks and writes them to a descriptor, on a second thread once a block has
 * filled. Full strings reach that thread through one queue and emptied ones come back through
 * another, which reuses their memory. A write error is kept and stops further output. The writer
 * must be joined before the remainder is written, or text would come out of order.
 */
#include "viewer/output_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <system_error>

namespace quorl {

OutputSink::OutputSink(int fd) : m_fd(fd) {}

OutputSink::~OutputSink() {
  Flush();
}

void OutputSink::WriteNow(std::string_view text) {
  while (!text.empty() && !Failed()) {
    const ssize_t written = ::write(m_fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      m_error.store(errno, std::memory_order_relaxed);
      return;
    }
    // write may take only part of the text; the loop goes on with the rest.
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void OutputSink::Write(std::string_view text) {
  if (Failed()) return;
  m_filling.append(text);
  if (m_filling.size() >= kBlock) HandOn();
}

bool OutputSink::Flush() {
  StopWriter();
  WriteNow(m_filling);
  m_filling.clear();
  return !Failed();
}

void OutputSink::HandOn() {
  if (!m_writer.joinable() && !m_stopped) {
    try {
      m_writer = std::thread([this] { WriteBlocks(); });
    } catch (const std::system_error&) {
    }
  }
  if (!m_writer.joinable()) {
    // No thread: everything is written here.
    WriteNow(m_filling);
    m_filling.clear();
    return;
  }
  std::string next;
  m_empty.TryPop(next);
  next.clear();
  m_filling.swap(next);
  // The writer closes the queue when a write fails: the block is dropped.
  m_full.Push(next);
}

void OutputSink::StopWriter() {
  // Keeps HandOn from starting another thread once the queue is closed.
  m_stopped = true;
  if (!m_writer.joinable()) return;
  m_full.Close();
  m_writer.join();
}

void OutputSink::WriteBlocks() {
  std::string block;
  while (m_full.Pop(block)) {
    WriteNow(block);
    if (Failed()) {
      m_full.Cancel();
      return;
    }
    block.clear();
    // Kept for the next block to fill, while there is room; never waited for.
    m_empty.TryPush(block);
  }
}

int ReportWriteError(const OutputSink& out, std::ostream& diagnostics) {
  // A reader that closed the pipe early gets no message, only the status.
  if (out.Error() != EPIPE)
    diagnostics << "quorl: write error: " << std::strerror(out.Error()) << '\n';
  return 2;
}

}  // namespace quorl
