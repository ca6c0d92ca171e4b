/*
 * Loads a plug-in with dlopen, looks up its entry points and keeps them until it is unloaded. Load
 * attaches the plug-in before looking for its factory, and each failure after dlopen closes the
 * library again, so m_handle stays set only after a full success.
 */
#include "host/plugin_library.h"

#include <dlfcn.h>

#include "host/elf_extent.h"

namespace nQuorlLog210 {

CPluginLibrary::~CPluginLibrary() {
  Unload();
}

bool CPluginLibrary::Load(const std::string& path, std::string& error) {
  // The previous plug-in goes first, even if the new one then fails to load.
  Unload();
  if (ElfFileTruncated(path)) {
    error = "cannot load plug-in " + path + ": the file is truncated";
    return false;
  }
  // RTLD_NOW: a plug-in with a missing symbol is refused now, not mid-run.
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* reason = dlerror();
    error = reason ? reason : "cannot load " + path;
    return false;
  }
  m_entry = reinterpret_cast<tDllEntry>(dlsym(m_handle, "DllMain"));
  if (!m_entry) {
    error = path + ": not a plug-in (no entry \"DllMain\")";
    Close();
    return false;
  }
  m_instance = tModuleInstance{path, m_handle, nullptr};
  if (!m_entry(&m_instance, DLL_PROCESS_ATTACH, nullptr)) {
    error = path + ": the plug-in refused to start";
    // The attach failed, so there is no detach call here.
    Close();
    return false;
  }
  m_newCall = reinterpret_cast<tNewCall>(dlsym(m_handle, "QuorlNewCall"));
  if (!m_newCall) {
    error = path + ": not a plug-in (no factory \"QuorlNewCall\")";
    // The attach succeeded, so it is paired with a detach before closing.
    m_entry(&m_instance, DLL_PROCESS_DETACH, nullptr);
    Close();
    return false;
  }
  // Optional: a plug-in without it, or with none for this host, loads as before.
  if (const auto entry =
          reinterpret_cast<tConversationEntry>(dlsym(m_handle, kConversationEntryName))) {
    m_conversation = entry(IConversationExtension::kVersion);
    if (m_conversation && m_conversation->Version() != IConversationExtension::kVersion)
      m_conversation = nullptr;
  }
  return true;
}

void CPluginLibrary::Unload() {
  if (!m_handle) return;
  m_entry(&m_instance, DLL_PROCESS_DETACH, nullptr);
  Close();
}

// Also clears the pointers into the library, which are invalid once it is closed.
void CPluginLibrary::Close() {
  if (m_handle) dlclose(m_handle);
  m_handle = nullptr;
  m_entry = nullptr;
  m_newCall = nullptr;
  m_conversation = nullptr;
  m_instance = tModuleInstance{};
}

CZebCall* CPluginLibrary::NewCall() const {
  return m_newCall ? m_newCall() : nullptr;
}

}  // namespace nQuorlLog210
