// Finding a resource across the loaded modules: the resource module of each
// extension library (a satellite module where one was loaded, else the
// library itself), the library itself, then the program's own module.
#pragma once

#include <string>

#include "platform/module_instance.h"
#include "platform/platform_export.h"
#include "platform/win_types.h"

QUORL_PLATFORM_API void AfxSetAppInstance(HINSTANCE program);
QUORL_PLATFORM_API HINSTANCE AfxGetInstanceHandle();

// The text of a string id, or null when no module in the chain has it.
QUORL_PLATFORM_API const char* AfxFindString(unsigned id);
// The dialog template of an id, or null.
QUORL_PLATFORM_API const tDialogTemplate* AfxFindDialog(unsigned id);
// The text of a string id, or empty.
QUORL_PLATFORM_API std::string AfxLoadString(unsigned id);
