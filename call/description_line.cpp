/*
 * Lends each line its thread's buffer, which keeps any growth for the lines built after it.
 */
#include "call/description_line.h"

namespace nQuorlLog210 {

namespace {
std::vector<char>& ThreadStorage() {
  thread_local std::vector<char> storage(CDescriptionLine::kArgumentRoom * 2);
  return storage;
}
}  // namespace

CDescriptionLine::CDescriptionLine()
    : m_storage(ThreadStorage()), m_data(m_storage.data()), m_size(m_storage.size()) {
  m_data[0] = '\0';
}

void CDescriptionLine::Grow(size_t size) {
  m_storage.resize(size * 2);
  // The resize may have moved the characters, leaving the old pointer dangling.
  m_data = m_storage.data();
  m_size = m_storage.size();
}

}  // namespace nQuorlLog210
