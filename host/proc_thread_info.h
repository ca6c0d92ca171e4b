// What the host keeps per traced thread.
#pragma once

#include "host/host_export.h"

namespace nQuorlLog210 {

// The indentation depth of the thread's calls: a call raises it by its level
// when it is entered and lowers it by the same level when it returns, so the
// calls it makes are shown inside it.
class QUORL_CLASSES_API CProcThreadInfo {
 public:
  explicit CProcThreadInfo(unsigned threadId = 0);

  unsigned GetThreadId() const { return m_threadId; }
  int GetIndent() const { return m_indent; }
  void IncrementIndent(int level);
  // Never below 0: a capture that starts inside nested calls returns from
  // calls it never saw enter.
  void DecrementIndent(int level);

 private:
  unsigned m_threadId;
  int m_indent = 0;
};

}  // namespace nQuorlLog210
