/*
 * Keeps extension libraries in one singly linked chain, newest first. Constructing a
 * CDynLinkLibrary pushes it at the head, and destroying it takes it out wherever it stands.
 */
#include "platform/extension_module.h"

namespace {
CDynLinkLibrary* g_firstLibrary = nullptr;
}

CDynLinkLibrary* AfxGetFirstDynLinkLibrary() {
  return g_firstLibrary;
}

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& module, HINSTANCE instance) {
  if (!instance) return FALSE;
  module.hModule = instance;
  module.hResource = instance;
  module.bInitialized = TRUE;
  return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& module) {
  if (!module.bInitialized) return;
  // link addresses the pointer that leads to the current object, so the head is removed like the
  // rest; it moves on only past an object that stays.
  CDynLinkLibrary** link = &g_firstLibrary;
  while (*link) {
    CDynLinkLibrary* library = *link;
    if (library->m_hModule == module.hModule) {
      *link = library->m_pNextDLL;
      library->m_pNextDLL = nullptr;
      delete library;
    } else {
      link = &library->m_pNextDLL;
    }
  }
  module = AFX_EXTENSION_MODULE{};
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& module)
    : m_hModule(module.hModule), m_hResource(module.hResource), m_pNextDLL(g_firstLibrary) {
  g_firstLibrary = this;
}

CDynLinkLibrary::~CDynLinkLibrary() {
  for (CDynLinkLibrary** link = &g_firstLibrary; *link; link = &(*link)->m_pNextDLL) {
    if (*link == this) {
      *link = m_pNextDLL;
      break;
    }
  }
}
