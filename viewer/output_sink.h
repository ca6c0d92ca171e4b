// Buffered writing of the program's output.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorl {

// Collects output and writes it in large blocks: a capture of a million
// calls is a million small lines.
class OutputSink {
 public:
  explicit OutputSink(std::FILE* file) : m_file(file) { m_buffer.reserve(kBlock * 2); }
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  ~OutputSink() { Flush(); }

  void Write(std::string_view text) {
    // A piece of a block or more goes out as it is, after what came before.
    if (text.size() >= kBlock) {
      if (!m_buffer.empty()) std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file);
      m_buffer.clear();
      std::fwrite(text.data(), 1, text.size(), m_file);
      return;
    }
    m_buffer.append(text);
    if (m_buffer.size() >= kBlock) Flush();
  }
  void Flush() {
    if (!m_buffer.empty()) std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file);
    m_buffer.clear();
    std::fflush(m_file);
  }

 private:
  static constexpr size_t kBlock = 1 << 16;
  std::FILE* m_file;
  std::string m_buffer;
};

}  // namespace quorl
