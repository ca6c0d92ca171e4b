// Descriptions of a call's return status: the host's first, then the
// status-description file of the call's interface.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/quorl_registry.h"
#include "host/quorl_utility.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "plugins/visa/call/status_ini_files.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/format/visa_generic_format.h"

namespace nQuorlLog210 {

namespace {

// The VXI interface: its statuses are keyed by function family and value,
// and its driver software tells where its description file is.
constexpr EQuorlApiType kVxiApi = static_cast<EQuorlApiType>(2);
constexpr const char* kVxiSoftwareKey = "SOFTWARE\\Morvane\\Brontel for WIN32";
constexpr const char* kVxiInstallFolder = "BRONTELPATH";
constexpr const char* kVxiStatusFile = "tbl\\Quorl\\vxistat.ini";
constexpr DWORD kInstallFolderBuffer = 128;

constexpr const char* kDescriptionSection = "English";
constexpr DWORD kDescriptionBuffer = 512;

// A string value of an open key, however long; false when there is none.
bool ReadStringValue(HKEY key, const char* name, std::string& value) {
  std::vector<BYTE> buffer(kInstallFolderBuffer);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(buffer.size());
  LONG result = RegQueryValueExA(key, name, nullptr, &type, buffer.data(), &size);
  if (result == ERROR_MORE_DATA) {
    // Too long for the usual buffer: read the whole value rather than use a
    // half-filled one.
    buffer.resize(size);
    result = RegQueryValueExA(key, name, nullptr, &type, buffer.data(), &size);
  }
  if (result != ERROR_SUCCESS || type != REG_SZ) return false;
  size = std::min<DWORD>(size, static_cast<DWORD>(buffer.size()));
  value.assign(reinterpret_cast<const char*>(buffer.data()), size);
  value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
  return true;
}

}  // namespace

void SetUpStatusIniFiles() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVxiSoftwareKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return;
  std::string folder;
  if (ReadStringValue(key, kVxiInstallFolder, folder))
    CVISACall::csApiStatusIniFiles[kVxiApi] =
        CQuorlUtility::ConcatPathAndFile(folder, kVxiStatusFile);
  RegCloseKey(key);
}

std::string CVISACall::StatusDescriptionKey(const std::string& status) const {
  const IQuorlLogger* output = GetOutputLogger();
  if (!output) return {};
  char key[16];
  if (output->GetApiType() == kVxiApi) {
    // The status texts of this interface begin with the decimal value.
    const int value = std::atoi(status.c_str());
    std::snprintf(key, sizeof key, "%04hX%04hX",
                  static_cast<unsigned short>(output->GetFunctionId() & 0xFF00),
                  static_cast<unsigned short>(value));
    return key;
  }
  if (status.compare(0, 2, "0 ") == 0) return "00000000";
  // The eight digits after "0x".
  return status.size() > 2 ? status.substr(2, 8) : std::string();
}

void CVISACall::LookUpStatusDescription(const std::string& status, std::string& description) const {
  description.clear();
  const IQuorlLogger* output = GetOutputLogger();
  if (status.empty() || !output) return;
  const EQuorlApiType api = output->GetApiType();
  const std::string key = StatusDescriptionKey(status);
  if (key.empty()) return;
  if (m_pFormatter->LookupStatusDescriptor(api, key.c_str(), description)) return;
  description.clear();
  if (!IsValidApiType(api)) return;
  std::string& file = csApiStatusIniFiles[api];
  // A setting the host does not have yet is asked for again next time.
  if (file.empty()) CQuorlRegistry::GetApiValue(api, "StatusIniFile", file, false);
  if (file.empty()) return;
  char text[kDescriptionBuffer];
  const DWORD length = GetPrivateProfileStringA(kDescriptionSection, key.c_str(), "", text,
                                                sizeof text, file.c_str());
  description.assign(text, std::min<DWORD>(length, sizeof text - 1));
}

}  // namespace nQuorlLog210
