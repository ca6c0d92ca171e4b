// Loaded modules and the resources they carry.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform_export.h"
#include "platform/win_types.h"

struct tStringResource {
  unsigned id;
  const char* text;
};

// The kinds of controls a dialog template holds.
enum class EControlKind {
  kDialog,
  kListView,
  kListBox,
  kComboBox,
  kPushButton,
  kStatic,
  kEdit,
  kGroupBox,
};

// One control of a dialog template; position and size in dialog units.
struct tDialogItem {
  int id;
  EControlKind kind;
  const char* text;
  int x, y, cx, cy;
  DWORD style;
};

struct tDialogTemplate {
  unsigned id;
  const char* caption;
  int cx, cy;
  const char* fontFace;
  int fontPoints;
  DWORD style;
  const tDialogItem* items;
  size_t itemCount;
};

// What a module carries besides code. Rows of each table are sorted by id.
struct tResourceTable {
  const tStringResource* strings;
  size_t stringCount;
  const tDialogTemplate* dialogs = nullptr;
  size_t dialogCount = 0;
};

// One loaded module. The loader owns it; a module's own code attaches its
// resources at start, the way a linker would have embedded them.
struct tModuleInstance {
  std::string path;
  void* handle = nullptr;  // what the system loader returned, if anything
  const tResourceTable* resources = nullptr;
};

// The text of a string id in this module alone, or null.
QUORL_PLATFORM_API const char* FindModuleString(HINSTANCE module, unsigned id);
// The dialog template of an id in this module alone, or null.
QUORL_PLATFORM_API const tDialogTemplate* FindModuleDialog(HINSTANCE module, unsigned id);

// Attaches a module's resources to its instance.
QUORL_PLATFORM_API void SetModuleResources(HINSTANCE module, const tResourceTable* resources);

// Releases a resource module that LoadResourceModule created.
QUORL_PLATFORM_API BOOL FreeLibrary(HINSTANCE module);
// A module of resources alone (a satellite module), owned by the caller
// until FreeLibrary.
QUORL_PLATFORM_API HINSTANCE LoadResourceModule(const std::string& path,
                                                const tResourceTable* resources);
