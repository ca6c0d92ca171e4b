// Loading a format plug-in and creating its call objects.
#pragma once

#include <string>

#include "host/conversation_extension.h"
#include "host/host_export.h"
#include "platform/module_instance.h"
#include "platform/win_types.h"

namespace nQuorlLog210 {

class CZebCall;

// A plug-in is a shared library that exports its entry "DllMain" and the
// factory "QuorlNewCall". Loading calls the entry with the attach reason and
// refuses a library whose attach fails; unloading calls it with the detach
// reason before the library is closed. Every call object of the plug-in must
// be destroyed before it is unloaded.
class QUORL_CLASSES_API CPluginLibrary {
 public:
  using tNewCall = CZebCall* (*)();

  CPluginLibrary() = default;
  CPluginLibrary(const CPluginLibrary&) = delete;
  CPluginLibrary& operator=(const CPluginLibrary&) = delete;
  ~CPluginLibrary();

  // False, with a one-line reason, when the library cannot be used.
  bool Load(const std::string& path, std::string& error);
  void Unload();
  bool IsLoaded() const { return m_handle != nullptr; }

  // A new call object owned by the caller, or null.
  CZebCall* NewCall() const;
  // The plug-in's optional extension for conversations (see
  // conversation_extension.h), or null when it offers none.
  IConversationExtension* ConversationExtension() const { return m_conversation; }

 private:
  void Close();

  void* m_handle = nullptr;
  tModuleInstance m_instance;
  tDllEntry m_entry = nullptr;
  tNewCall m_newCall = nullptr;
  IConversationExtension* m_conversation = nullptr;
};

}  // namespace nQuorlLog210
