#include "quorl/io/read_progress.h"

#include <cstdio>
#include <utility>

namespace quorl {

namespace {

constexpr unsigned kTicksPerLook = 128;
// Back to the line's start, and the line cleared to its end.
constexpr char kClear[] = "\r\x1b[K";

std::string Size(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

}  // namespace

ReadProgress::ReadProgress(std::ostream& terminal, std::string name, uint64_t total,
                           std::function<uint64_t()> read)
    : m_out(terminal.rdbuf()),
      m_name(std::move(name)),
      m_total(total),
      m_read(std::move(read)) {}

ReadProgress::~ReadProgress() {
  Finish();
}

void ReadProgress::Tick() {
  if (m_finished || ++m_ticks < kTicksPerLook) return;
  m_ticks = 0;
  const tClock::time_point now = tClock::now();
  if (now - m_start < kShowAfter || (m_visible && now - m_shown < kEvery)) return;
  Show(now);
}

void ReadProgress::Show(tClock::time_point now) {
  const uint64_t read = m_read();
  std::string line = std::string(kClear) + "quorl: reading " + m_name + ": ";
  if (m_total > 0) {
    const uint64_t shown = read < m_total ? read : m_total;
    line += std::to_string(shown * 100 / m_total) + "% (" + Size(shown) + " of " + Size(m_total) +
            ")";
  } else {
    line += Size(read);
  }
  m_out->sputn(line.data(), static_cast<std::streamsize>(line.size()));
  m_out->pubsync();
  m_visible = true;
  m_shown = now;
}

void ReadProgress::Hide() {
  if (!m_visible) return;
  m_out->sputn(kClear, sizeof kClear - 1);
  m_out->pubsync();
  m_visible = false;
}

void ReadProgress::Finish() {
  Hide();
  m_finished = true;
}

ReadProgress::int_type ReadProgress::overflow(int_type c) {
  Hide();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  return m_out->sputc(traits_type::to_char_type(c));
}

std::streamsize ReadProgress::xsputn(const char* text, std::streamsize count) {
  Hide();
  return m_out->sputn(text, count);
}

int ReadProgress::sync() {
  return m_out->pubsync();
}

}  // namespace quorl
