// A stream that hands out its text a few bytes per refill, as a pipe does,
// and fails where it is told to.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace quorl_test {

// Hands out text a few bytes per refill; throws at failAt when that is
// inside the text.
class CTrickle : public std::streambuf {
 public:
  CTrickle(std::string text, size_t step, size_t failAt = std::string::npos)
      : m_text(std::move(text)), m_step(step), m_failAt(failAt) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (m_at >= m_failAt) throw std::runtime_error("the disk went away");
    if (m_at >= m_text.size()) return traits_type::eof();
    const size_t length = std::min({m_step, m_text.size() - m_at, m_failAt - m_at});
    char* begin = m_text.data() + m_at;
    setg(begin, begin, begin + length);
    m_at += length;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string m_text;
  size_t m_step;
  size_t m_failAt;
  size_t m_at = 0;
};

}  // namespace quorl_test
