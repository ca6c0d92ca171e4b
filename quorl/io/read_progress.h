// How far a long read has come, for a person at a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

namespace quorl {

// A line on the terminal that a command shows once it has read a capture for
// a few seconds ("quorl: reading big.jsonl.zst: 41% (112 of 270 MiB)"),
// brings up to date a few times a second, and takes away when the reading
// ends. It is also the buffer the command's diagnostics go through, so that
// it is taken away before any of them is written, not written over.
class ReadProgress : public std::streambuf {
 public:
  using tClock = std::chrono::steady_clock;
  static constexpr tClock::duration kShowAfter = std::chrono::seconds(2);
  static constexpr tClock::duration kEvery = std::chrono::milliseconds(250);

  // terminal: where the line and the diagnostics go. total: the capture's
  // size in bytes, 0 when it is not known (a pipe); read: the bytes read
  // from it so far.
  ReadProgress(std::ostream& terminal, std::string name, uint64_t total,
               std::function<uint64_t()> read);
  ReadProgress(const ReadProgress&) = delete;
  ReadProgress& operator=(const ReadProgress&) = delete;
  ~ReadProgress() override;

  // After each record: cheap, the clock is read every few records only.
  void Tick();
  // The reading ended: the line goes.
  void Finish();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  void Show(tClock::time_point now);
  void Hide();

  std::streambuf* m_out;
  const std::string m_name;
  const uint64_t m_total;
  const std::function<uint64_t()> m_read;
  const tClock::time_point m_start = tClock::now();
  tClock::time_point m_shown{};
  unsigned m_ticks = 0;
  bool m_visible = false;
  bool m_finished = false;
};

}  // namespace quorl
