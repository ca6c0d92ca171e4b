/*
 * Looks up strings and dialog templates in the resource table attached to a module, giving null
 * when the module, its table or the id is missing. A module holds just a pointer to its table, so
 * the table has to stay alive for as long as lookups go through it.
 */
#include "platform/module_instance.h"

#include <algorithm>

const char* FindModuleString(HINSTANCE module, unsigned id) {
  if (!module || !module->resources || !module->resources->strings) return nullptr;
  const tStringResource* first = module->resources->strings;
  const tStringResource* last = first + module->resources->stringCount;
  const tStringResource* row = std::lower_bound(
      first, last, id, [](const tStringResource& r, unsigned wanted) { return r.id < wanted; });
  // lower_bound stops at the first id not below the wanted one: with ids 10, 20 and 30, a search
  // for 15 lands on 20 and is turned down here.
  return row != last && row->id == id ? row->text : nullptr;
}

const tDialogTemplate* FindModuleDialog(HINSTANCE module, unsigned id) {
  if (!module || !module->resources || !module->resources->dialogs) return nullptr;
  const tDialogTemplate* first = module->resources->dialogs;
  const tDialogTemplate* last = first + module->resources->dialogCount;
  for (const tDialogTemplate* dialog = first; dialog != last; ++dialog)
    if (dialog->id == id) return dialog;
  return nullptr;
}

void SetModuleResources(HINSTANCE module, const tResourceTable* resources) {
  if (module) module->resources = resources;
}

HINSTANCE LoadResourceModule(const std::string& path, const tResourceTable* resources) {
  auto* module = new tModuleInstance;
  module->path = path;
  module->resources = resources;
  return module;
}

BOOL FreeLibrary(HINSTANCE module) {
  if (!module || module->handle) return FALSE;  // code modules belong to their loader
  delete module;
  return TRUE;
}
