#include "plugins/visa/format/output_bounds.h"

#include <cstdint>

namespace nQuorlLog210 {

namespace {
// Initial-exec: the plug-in's few bytes of per-thread state come from the
// static TLS that the loader keeps for libraries opened later, so an access
// is one load, and no dynamic TLS block is left behind when the plug-in is
// unloaded (LeakSanitizer's exit scan trips over such a block).
[[gnu::tls_model("initial-exec")]] thread_local const COutputBounds* t_innermost = nullptr;
}  // namespace

COutputBounds::COutputBounds(char* buffer, size_t capacity)
    : m_begin(buffer), m_end(buffer + capacity), m_outer(t_innermost) {
  t_innermost = this;
}

COutputBounds::~COutputBounds() {
  t_innermost = m_outer;
}

size_t COutputBounds::RoomAt(const char* out) {
  // Compared as addresses: out need not point into any declared buffer. A
  // position at the very end of a buffer has no room at all.
  const auto at = reinterpret_cast<uintptr_t>(out);
  for (const COutputBounds* bounds = t_innermost; bounds; bounds = bounds->m_outer) {
    const auto begin = reinterpret_cast<uintptr_t>(bounds->m_begin);
    const auto end = reinterpret_cast<uintptr_t>(bounds->m_end);
    if (at >= begin && at <= end) return end - at;
  }
  return kUndeclaredRoom;
}

}  // namespace nQuorlLog210
