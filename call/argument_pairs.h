// The host records an argument passed by address twice: the address under
// the argument's name, then the value behind it under the same name or the
// name with a "*" in front. This is how the two are recognised.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/quorl_logger.h"

namespace nQuorlLog210 {

// Both names present, and b equal to a or to "*" followed by a.
inline bool NamesMatch(const char* a, const char* b) {
  if (!a || !b) return false;
  if (b[0] == '*' && std::strcmp(a, b + 1) == 0) return true;
  return std::strcmp(a, b) == 0;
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
