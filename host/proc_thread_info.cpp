/*
 * Tracks a thread's indent, held between 0 and INT_MAX.
 */
#include "host/proc_thread_info.h"

#include <climits>

namespace nQuorlLog210 {

CProcThreadInfo::CProcThreadInfo(unsigned threadId) : m_threadId(threadId) {}

void CProcThreadInfo::IncrementIndent(int level) {
  if (level <= 0) return;
  // Comparing with the room left avoids signed overflow: at INT_MAX - 2, level 5 gives INT_MAX.
  m_indent = level > INT_MAX - m_indent ? INT_MAX : m_indent + level;
}

void CProcThreadInfo::DecrementIndent(int level) {
  if (level <= 0) return;
  m_indent = level >= m_indent ? 0 : m_indent - level;
}

}  // namespace nQuorlLog210
