#include "call/description_line.h"

#include <cstring>

namespace nQuorlLog210 {

namespace {
std::vector<char>& ThreadStorage() {
  thread_local std::vector<char> storage(CDescriptionLine::kArgumentRoom * 2);
  return storage;
}
}  // namespace

CDescriptionLine::CDescriptionLine() : m_storage(ThreadStorage()) {
  m_storage[0] = '\0';
}

char* CDescriptionLine::Reserve(size_t room) {
  if (m_storage.size() < m_length + room) m_storage.resize((m_length + room) * 2);
  m_storage[m_length] = '\0';
  return m_storage.data() + m_length;
}

void CDescriptionLine::Advance(int written) {
  if (written <= 0) return;
  const size_t count = static_cast<size_t>(written);
  // A formatter never reports more than it had room for; a wrong count must
  // still not move the line past what was written.
  m_length += count < kArgumentRoom ? count : kArgumentRoom - 1;
}

void CDescriptionLine::Append(std::string_view text) {
  char* out = Reserve(text.size() + 1);
  std::memcpy(out, text.data(), text.size());
  m_length += text.size();
  m_storage[m_length] = '\0';
}

}  // namespace nQuorlLog210
