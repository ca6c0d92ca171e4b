// The slot of a virtual operation in its class's table of virtual
// operations, counting the destructor as slot 0 as the interfaces do.
#pragma once

#include <cstdint>
#include <cstring>

namespace quorl_test {

// Under the Itanium C++ ABI a pointer to a virtual member holds one plus the
// byte offset of its entry, and a virtual destructor takes two entries.
template <typename MemberPointer>
long VtableSlot(MemberPointer member) {
  static_assert(sizeof member == 2 * sizeof(void*));
  uintptr_t raw[2];
  std::memcpy(raw, &member, sizeof raw);
  if ((raw[0] & 1) == 0) return -1;  // not virtual
  const long entry = static_cast<long>((raw[0] - 1) / sizeof(void*));
  return entry - 1;
}

}  // namespace quorl_test
