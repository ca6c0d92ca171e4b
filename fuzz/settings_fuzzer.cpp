// Loads the fuzzer's bytes as a registry export file and reads keys and
// values from what was loaded, into buffers small and large; then reads
// them as an INI file with a few sections and keys into buffers of several
// sizes. Nothing may be written past a buffer, nor into one that is too
// small for a registry value.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/registry.h"

namespace {

constexpr size_t kGuard = 32;
constexpr BYTE kFill = 0xA5;

// The file the inputs are written to: one for the whole run.
std::string g_path;

bool WriteInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(g_path.c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

constexpr const char* kSubKeys[] = {
    "Software\\Quorl\\Settings",
    "Software\\Quorl\\Api\\3",
    "Software\\Quorl\\StatusDescriptions\\VISA",
    "SOFTWARE\\Morvane\\Brontel for WIN32",
    "software\\quorl",
    "a",
    "",
    nullptr,
};

constexpr const char* kValueNames[] = {
    "OmitBufferContents",
    "StatusPrefix",
    "StatusIniFile",
    "HelpFile",
    "BFFF0015",
    "BRONTELPATH",
    "a",
    "",
    nullptr,
};

// One value read into a buffer of capacity bytes with a guard region.
void QueryInto(HKEY key, const char* name, DWORD capacity) {
  std::vector<BYTE> buffer(capacity + kGuard, kFill);
  DWORD type = 0;
  DWORD size = capacity;
  const LONG result = RegQueryValueExA(key, name, nullptr, &type, buffer.data(), &size);
  for (size_t i = capacity; i < buffer.size(); ++i)
    if (buffer[i] != kFill) std::abort();
  if (result == ERROR_MORE_DATA) {
    // Too small: the size needed, and nothing written.
    if (size <= capacity) std::abort();
    for (DWORD i = 0; i < capacity; ++i)
      if (buffer[i] != kFill) std::abort();
    return;
  }
  if (result != ERROR_SUCCESS) return;
  if (size > capacity) std::abort();
  if (type == REG_DWORD && size != sizeof(DWORD)) std::abort();
  if (type == REG_SZ && (size == 0 || buffer[size - 1] != 0)) std::abort();
  if (type != REG_DWORD && type != REG_SZ) std::abort();
}

void ReadValue(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return;
  for (const DWORD capacity : {0u, 1u, 4u, 16u, 4096u}) QueryInto(key, name, capacity);
  // Exactly the size it asked for, and one less.
  QueryInto(key, name, size);
  if (size > 0) QueryInto(key, name, size - 1);
}

void ReadRegistry() {
  for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    for (const char* subKey : kSubKeys) {
      HKEY key = nullptr;
      if (RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        if (key) std::abort();
        continue;
      }
      for (const char* name : kValueNames) ReadValue(key, name);
      // A key opened below an open key.
      HKEY below = nullptr;
      if (RegOpenKeyExA(key, "Quorl", 0, KEY_READ, &below) == ERROR_SUCCESS) {
        ReadValue(below, nullptr);
        if (RegCloseKey(below) != ERROR_SUCCESS) std::abort();
      }
      if (RegCloseKey(key) != ERROR_SUCCESS) std::abort();
    }
  }
}

struct tProfileKey {
  const char* section;
  const char* key;
};

constexpr tProfileKey kProfileKeys[] = {
    {"English", "00000000"},
    {"English", "BFFF0015"},
    {"english", "3fff0005"},
    {"a",       "b"       },
    {"",        ""        },
    {nullptr,   "a"       },
    {"a",       nullptr   },
};

void ReadProfile() {
  for (const tProfileKey& entry : kProfileKeys) {
    for (const DWORD capacity : {0u, 1u, 16u, 512u}) {
      std::vector<char> out(capacity + kGuard, static_cast<char>(kFill));
      const DWORD copied = GetPrivateProfileStringA(entry.section, entry.key, "default", out.data(),
                                                    capacity, g_path.c_str());
      for (size_t i = capacity; i < out.size(); ++i)
        if (out[i] != static_cast<char>(kFill)) std::abort();
      if (capacity == 0) {
        if (copied != 0) std::abort();
        continue;
      }
      if (copied >= capacity || out[copied] != '\0') std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char path[] = "/tmp/settings_fuzzer.XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) std::abort();
  close(file);
  g_path = path;
  // Removed at exit; a crash leaves one small file in /tmp.
  std::atexit([] { std::remove(g_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) std::abort();
  std::vector<std::string> problems;
  if (!RegLoadExportFile(g_path, problems)) std::abort();
  for (const std::string& problem : problems)
    if (problem.compare(0, g_path.size(), g_path) != 0) std::abort();
  ReadRegistry();
  ReadProfile();
  return 0;
}
