// The host records an argument passed by address twice: the address under
// the argument's name, then the value behind it under the same name or the
// name with a "*" in front. This is how the two are recognised.
#pragma once

#include <cstdint>

#include "host/quorl_logger.h"

namespace nQuorlLog210 {

// Equal texts. Names are a few characters long and most pairs differ in the
// first: compared here rather than through the library's call.
inline bool SameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Both names present, and b equal to a or to "*" followed by a.
inline bool NamesMatch(const char* a, const char* b) {
  if (!a || !b) return false;
  if (b[0] == '*' && SameName(a, b + 1)) return true;
  return SameName(a, b);
}

// The recorded name of a value, or null (also past the end of the record).
inline const char* ArgName(const IQuorlLogger& record, int index) {
  const char* name = nullptr;
  record.GetArgName(index, name);
  return name;
}

inline uint32_t ArgType(const IQuorlLogger& record, int index) {
  uint32_t type = 0;
  record.GetArgType(index, type);
  return type;
}

// Values index and index + 1 of the record form an address and the value
// behind it.
inline bool IsPair(const IQuorlLogger& record, int index) {
  return index + 1 < record.GetArgCount() &&
         NamesMatch(ArgName(record, index), ArgName(record, index + 1));
}

}  // namespace nQuorlLog210
