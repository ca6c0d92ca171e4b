// The few system types and constants that the library entry and the
// framework stand-ins speak in.
#pragma once

#include <cstdint>

struct tModuleInstance;

using BOOL = int;
using DWORD = uint32_t;
using LPVOID = void*;
using DWORD_PTR = uintptr_t;
using LONG = int32_t;
using BYTE = uint8_t;
// Access rights asked for when a registry key is opened.
using REGSAM = DWORD;
// A loaded module: the host's program, a plug-in or a resource module.
using HINSTANCE = tModuleInstance*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// Reasons with which a library's entry is called.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// The entry every plug-in exports under the name "DllMain".
using tDllEntry = BOOL (*)(HINSTANCE instance, DWORD reason, LPVOID reserved);
