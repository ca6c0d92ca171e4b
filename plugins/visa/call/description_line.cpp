#include "plugins/visa/call/description_line.h"

#include <vector>

namespace nQuorlLog210 {

namespace {
// Initial-exec, as the formatter's bounds are: see output_bounds.cpp.
std::vector<char>& ThreadStorage() {
  [[gnu::tls_model("initial-exec")]] thread_local std::vector<char> storage;
  return storage;
}
}  // namespace

void CDescriptionLine::Grow(size_t size) {
  std::vector<char>& storage = ThreadStorage();
  if (storage.size() < size) storage.resize(size * 2);
  // The line so far, its NUL included, when it leaves the object.
  if (m_data == m_inline) std::memcpy(storage.data(), m_inline, m_length + 1);
  m_data = storage.data();
  m_size = storage.size();
}

}  // namespace nQuorlLog210
