#include "host/quorl_registry.h"

#include <vector>

namespace nQuorlLog210 {

namespace {

// Closes the key however the reading ends.
class CKeyCloser {
 public:
  explicit CKeyCloser(HKEY key) : m_key(key) {}
  ~CKeyCloser() { RegCloseKey(m_key); }
  CKeyCloser(const CKeyCloser&) = delete;
  CKeyCloser& operator=(const CKeyCloser&) = delete;

 private:
  HKEY m_key;
};

}  // namespace

bool CQuorlRegistry::GetApiValue(EQuorlApiType api, const char* name, std::string& value, bool) {
  if (!IsValidApiType(api) || !name) return false;
  const std::string subKey = "Software\\Quorl\\Api\\" + std::to_string(static_cast<int>(api));
  return GetStringValue(HKEY_CURRENT_USER, subKey.c_str(), name, value);
}

bool CQuorlRegistry::GetStringValue(HKEY root, const char* subKey, const char* name,
                                    std::string& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  CKeyCloser closer(key);
  // Ask for the size first; should the value grow between the two reads,
  // ask again rather than take a cut text.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      return false;
    std::vector<BYTE> buffer(static_cast<size_t>(size) + 1, 0);
    DWORD got = size;
    const LONG result = RegQueryValueExA(key, name, nullptr, &type, buffer.data(), &got);
    if (result == ERROR_MORE_DATA) continue;
    if (result != ERROR_SUCCESS || type != REG_SZ || got > size) return false;
    // The text ends at its first NUL; the extra byte ends it when the value
    // carries none.
    value.assign(reinterpret_cast<const char*>(buffer.data()));
    return true;
  }
  return false;
}

bool CQuorlRegistry::GetDwordValue(HKEY root, const char* subKey, const char* name, DWORD& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  CKeyCloser closer(key);
  DWORD type = 0;
  DWORD number = 0;
  DWORD size = sizeof number;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof number)
    return false;
  value = number;
  return true;
}

}  // namespace nQuorlLog210
