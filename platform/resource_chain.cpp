/*
 * Looks up strings and dialogs by id through one shared template, which takes the per-module
 * finder as a parameter and falls back to the program handle stored here.
 */
#include "platform/resource_chain.h"

#include "platform/extension_module.h"
#include "platform/module_instance.h"

namespace {
HINSTANCE g_program = nullptr;
}

void AfxSetAppInstance(HINSTANCE program) {
  g_program = program;
}
HINSTANCE AfxGetInstanceHandle() {
  return g_program;
}

namespace {
// The first module of the chain that has the resource.
template <typename Resource>
const Resource* FindInChain(unsigned id, const Resource* (*find)(HINSTANCE, unsigned)) {
  for (CDynLinkLibrary* library = AfxGetFirstDynLinkLibrary(); library;
       library = library->m_pNextDLL) {
    if (const Resource* found = find(library->m_hResource, id)) return found;
    // Without a satellite both handles are equal, and a second search would repeat the first.
    if (library->m_hModule != library->m_hResource)
      if (const Resource* found = find(library->m_hModule, id)) return found;
  }
  // Reached only after every library missed, so a library's resource hides the program's with the
  // same id.
  return find(g_program, id);
}
}  // namespace

const char* AfxFindString(unsigned id) {
  return FindInChain<char>(id, FindModuleString);
}

const tDialogTemplate* AfxFindDialog(unsigned id) {
  return FindInChain<tDialogTemplate>(id, FindModuleDialog);
}

std::string AfxLoadString(unsigned id) {
  const char* text = AfxFindString(id);
  // A missing id and an empty text look alike here; AfxFindString tells them apart.
  return text ? text : "";
}
