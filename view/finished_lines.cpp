#include "view/finished_lines.h"

namespace quorl {

bool FinishedLines::Take(std::string_view bytes) {
  if (m_stopped) return false;
  for (const char c : bytes) {
    ++m_taken;
    // No record begins with a blank: the recording library fills a place
    // with blanks and copies its record's opening brace in last, so a line
    // that begins with one is a record still being copied, whatever may
    // stand whole after it on the same line.
    const bool first = m_atStart;
    m_atStart = false;
    if (c == '\0' || (first && c == ' ')) {
      m_stopped = true;
      return false;
    }
    if (c == '\n') {
      if (!m_blank) {
        if (m_broken || m_inString || m_depth != 0 || !m_closed) {
          m_stopped = true;
          return false;
        }
        m_finished = m_taken;
      }
      m_depth = 0;
      m_atStart = true;
      m_blank = true;
      m_inString = false;
      m_escaped = false;
      m_closed = false;
      m_broken = false;
      continue;
    }
    if (m_inString) {
      if (m_escaped) {
        m_escaped = false;
      } else if (c == '\\') {
        m_escaped = true;
      } else if (c == '"') {
        m_inString = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') continue;
    m_blank = false;
    m_closed = false;
    if (c == '"') {
      m_inString = true;
    } else if (c == '{' || c == '[') {
      ++m_depth;
    } else if (c == '}' || c == ']') {
      if (m_depth == 0) {
        m_broken = true;
      } else {
        m_closed = --m_depth == 0;
      }
    }
  }
  return true;
}

}  // namespace quorl
