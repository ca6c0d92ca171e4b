// Buffered writing of the program's output.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace quorl {

// Collects output and writes it in large blocks: a capture of a million
// calls is a million small lines. Once there is more than a block, blocks
// are written on a thread of their own while the next one fills, so that a
// slow file or pipe does not hold up the reading and formatting.
class OutputSink {
 public:
  explicit OutputSink(std::FILE* file) : m_file(file) {}
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  ~OutputSink() {
    Flush();
    if (!m_writer.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_changed.notify_all();
    m_writer.join();
  }

  void Write(std::string_view text) {
    if (text.size() >= kWholePiece) {
      // A large piece goes out as it is, after what came before, rather
      // than copied once more.
      HandOn(true);
      WaitForWriter();
      std::fwrite(text.data(), 1, text.size(), m_file);
      return;
    }
    m_filling.append(text);
    if (m_filling.size() >= kBlock) HandOn(false);
  }
  // Writes out everything so far.
  void Flush() {
    HandOn(true);
    WaitForWriter();
    std::fflush(m_file);
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;
  static constexpr size_t kWholePiece = size_t{1} << 17;

  // Until the writing thread, if any, has written all it was given.
  void WaitForWriter() {
    if (!m_writer.joinable()) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_full; });
  }

  // Gives the block to the writing thread, once it is done with the one
  // before. Output that ends within its first block is written here, and so
  // is all of it when no thread can start.
  void HandOn(bool last) {
    if (m_filling.empty()) return;
    if (!m_writer.joinable() && !last) {
      try {
        m_writer = std::thread([this] { WriteBlocks(); });
      } catch (const std::system_error&) {
      }
    }
    if (!m_writer.joinable()) {
      std::fwrite(m_filling.data(), 1, m_filling.size(), m_file);
      m_filling.clear();
      return;
    }
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return !m_full; });
      m_writing.swap(m_filling);
      m_full = true;
    }
    m_changed.notify_all();
    m_filling.clear();
  }

  void WriteBlocks() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [this] { return m_full || m_stopping; });
      if (!m_full) return;
      lock.unlock();
      std::fwrite(m_writing.data(), 1, m_writing.size(), m_file);
      m_writing.clear();
      lock.lock();
      m_full = false;
      m_changed.notify_all();
    }
  }

  std::FILE* m_file;
  std::string m_filling;  // the block being collected
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_writing;  // the block being written, while m_full
  bool m_full = false;
  bool m_stopping = false;
  std::thread m_writer;
};

}  // namespace quorl
