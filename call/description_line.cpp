#include "call/description_line.h"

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

void CDescriptionLine::Grow(size_t size) {
  m_storage.resize(size * 2);
}

}  // namespace nQuorlLog210
