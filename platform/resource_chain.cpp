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

const char* AfxFindString(unsigned id) {
  for (CDynLinkLibrary* library = AfxGetFirstDynLinkLibrary(); library;
       library = library->m_pNextDLL) {
    if (const char* text = FindModuleString(library->m_hResource, id)) return text;
    if (library->m_hModule != library->m_hResource)
      if (const char* text = FindModuleString(library->m_hModule, id)) return text;
  }
  return FindModuleString(g_program, id);
}

std::string AfxLoadString(unsigned id) {
  const char* text = AfxFindString(id);
  return text ? text : "";
}
