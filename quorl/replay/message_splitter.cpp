#include "quorl/replay/message_splitter.h"

#include <algorithm>

namespace quorl {

MessageSplitter::MessageSplitter(char terminator, size_t limit)
    : m_terminator(terminator), m_limit(limit) {}

void MessageSplitter::Begin() {
  m_state = eState::kText;
  m_ended = false;
  m_dropping = false;
  m_started = false;
  m_last = 0;
  m_size = 0;
  m_digits = 0;
  m_count = 0;
  m_message.clear();
}

void MessageSplitter::Reset() {
  Begin();
  m_grew = false;
}

void MessageSplitter::Keep(std::string_view bytes) {
  m_size += bytes.size();
  if (m_dropping) return;
  if (m_size > m_limit) {
    m_dropping = true;
    m_grew = true;
    m_message.clear();
    return;
  }
  m_message += bytes;
}

bool MessageSplitter::Step(char byte) {
  const bool first = !m_started;
  const char before = m_last;
  m_started = true;
  m_last = byte;
  Keep(std::string_view(&byte, 1));
  const bool digit = byte >= '0' && byte <= '9';
  switch (m_state) {
    case eState::kHash:
      // "#0" has no length: its data runs to the termination, as text does.
      if (digit && byte != '0') {
        m_digits = static_cast<unsigned>(byte - '0');
        m_count = 0;
        m_state = eState::kLength;
        return false;
      }
      m_state = eState::kText;
      return byte == m_terminator;
    case eState::kLength:
      if (!digit) {
        m_state = eState::kText;
        return byte == m_terminator;
      }
      m_count = m_count * 10 + static_cast<uint64_t>(byte - '0');
      if (--m_digits == 0) {
        m_state = m_count == 0 ? eState::kText : eState::kData;
        // A block longer than the limit is dropped at its header, before
        // its data comes.
        if (!m_dropping && m_size + m_count > m_limit) {
          m_dropping = true;
          m_grew = true;
          m_message.clear();
        }
      }
      return false;
    case eState::kText:
    case eState::kData:
      break;
  }
  if (byte == m_terminator) return true;
  // A block stands at the start of the message or after a blank or a comma
  // (":TRAC:DATA #3400...", "1,#14abcd"); elsewhere '#' is text ("#H1F").
  if (byte == '#' && (first || before == ' ' || before == ',')) m_state = eState::kHash;
  return false;
}

MessageSplitter::eEvent MessageSplitter::Take(std::string_view data, size_t& taken) {
  if (m_ended) Begin();
  taken = 0;
  while (taken < data.size()) {
    bool ends = false;
    if (m_state == eState::kData) {
      const size_t part = static_cast<size_t>(
          std::min<uint64_t>(m_count, static_cast<uint64_t>(data.size() - taken)));
      Keep(data.substr(taken, part));
      m_last = data[taken + part - 1];
      taken += part;
      m_count -= part;
      if (m_count == 0) m_state = eState::kText;
    } else {
      ends = Step(data[taken++]);
    }
    if (m_grew) {
      m_grew = false;
      // Said once; the message still ends where it ends, unkept.
      if (ends) Begin();
      return eEvent::kDropped;
    }
    if (!ends) continue;
    if (m_dropping) {
      Begin();
      continue;
    }
    m_ended = true;
    return eEvent::kMessage;
  }
  return eEvent::kMore;
}

}  // namespace quorl
