// Extension libraries: plug-ins that add resources and classes to the
// program's framework.
#pragma once

#include "platform/platform_export.h"
#include "platform/win_types.h"

class CDynLinkLibrary;

// A library's record of itself, filled at attach.
struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HINSTANCE hModule = nullptr;
  // Where the library's resources come from: itself, or a satellite module.
  HINSTANCE hResource = nullptr;
};

QUORL_PLATFORM_API BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& module, HINSTANCE instance);
// Unlinks and deletes the library's link objects and clears the record.
QUORL_PLATFORM_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE& module);

// Links an extension library into the chain that resource lookups walk.
// Created with new at attach; AfxTermExtensionModule deletes it.
class QUORL_PLATFORM_API CDynLinkLibrary {
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& module);
  CDynLinkLibrary(const CDynLinkLibrary&) = delete;
  CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;
  virtual ~CDynLinkLibrary();

  HINSTANCE m_hModule;
  HINSTANCE m_hResource;
  CDynLinkLibrary* m_pNextDLL = nullptr;
};

// The first library of the chain (the most recently linked), for walking it.
QUORL_PLATFORM_API CDynLinkLibrary* AfxGetFirstDynLinkLibrary();
