#include "quorl/io/output_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace quorl {

OutputSink::OutputSink(int fd) : m_fd(fd) {
  // Into a pipe, a block goes in a few writes rather than sixteen: each one
  // that fills the pipe waits for its reader to wake. Only a wish: an
  // unprivileged process gets up to /proc/sys/fs/pipe-max-size, and a file
  // that is no pipe refuses it.
  fcntl(m_fd, F_SETPIPE_SZ, static_cast<int>(kBlock));
}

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
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void OutputSink::Write(std::string_view text) {
  if (Failed()) return;
  if (text.size() >= kBlock) {
    // A large piece goes out as it is, after what came before, rather than
    // copied once more.
    Drain();
    WriteNow(m_filling);
    m_filling.clear();
    WriteNow(text);
    return;
  }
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
  if (!m_writer && !m_stopped) {
    m_writer.emplace(kInFlight, 1, [this](std::string& block) { WriteNow(block); });
    if (m_writer->Workers() == 0) m_writer.reset();
  }
  if (!m_writer) {
    // After the last flush, or with no thread: written here.
    WriteNow(m_filling);
    m_filling.clear();
    return;
  }
  std::string next;
  // The oldest block back, once written, when all are out: a slow reader of
  // the output holds up the program, not its memory.
  if (m_inFlight == kInFlight && m_writer->Pop(next)) --m_inFlight;
  next.clear();
  m_filling.swap(next);
  if (m_writer->Push(next)) ++m_inFlight;
}

void OutputSink::Drain() {
  std::string written;
  while (m_writer && m_inFlight > 0 && m_writer->Pop(written)) --m_inFlight;
}

void OutputSink::StopWriter() {
  m_stopped = true;
  if (!m_writer) return;
  m_writer->Close();
  std::string written;
  while (m_writer->Pop(written)) {
  }
  m_writer.reset();
}

int ReportWriteError(const OutputSink& out, std::ostream& diagnostics) {
  if (out.Error() != EPIPE)
    diagnostics << "quorl: write error: " << std::strerror(out.Error()) << '\n';
  return 2;
}

int WriteStdout(std::string_view text, int status, std::ostream& diagnostics) {
  OutputSink out(STDOUT_FILENO);
  out.Write(text);
  return out.Flush() ? status : ReportWriteError(out, diagnostics);
}

}  // namespace quorl
