// The traced interfaces the host knows, by number.
#pragma once

namespace nQuorlLog210 {

// The host numbers every traced interface; the numbers are the host's and
// stable across captures. Only the range is fixed here.
enum EQuorlApiType : int {
  eQuorlApiTypeFirst = 0,
  eQuorlApiTypeLast = 63,
  eQuorlApiTypeCount = 64,
};

inline bool IsValidApiType(int api) {
  return api >= eQuorlApiTypeFirst && api <= eQuorlApiTypeLast;
}

}  // namespace nQuorlLog210
