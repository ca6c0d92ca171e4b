// The system registry as the host and its plug-ins read it: an in-memory
// tree of keys with string and 32-bit values, filled from a file in the
// registry editor's export format. Reads follow the system's contract so
// that code written for it works unchanged.
//
// Export file format, one item a line (CR LF or LF):
//   Windows Registry Editor Version 5.00     (or REGEDIT4; first line, a
//                                             UTF-8 byte-order mark allowed)
//   ; a comment, and blank lines, are ignored
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Product]
//   "Name"="text with \\ and \" escaped"
//   @="the key's default value"
//   "Count"=dword:0000000A
// Only HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are known. Key and value
// names are compared without regard to ASCII case. A key line creates the
// key and every key above it. A value given twice keeps the last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_export.h"
#include "platform/win_types.h"

struct tRegKeyHandle;
// An open key or one of the predefined roots; opaque to callers.
using HKEY = tRegKeyHandle*;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_READ = 0x20019;

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

// Opens the key below root (a predefined root or an open key); a null or
// empty subKey opens root's own key again. The key must exist. Options and
// access are accepted and not checked: the registry is read-only to its
// readers. The handle stays valid until RegCloseKey, even across RegClear
// or a new load (it names the key by its path).
QUORL_PLATFORM_API LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD options, REGSAM desired,
                                      HKEY* result);

// Reads a value (null or empty name: the key's default value). type, when
// not null, receives REG_SZ or REG_DWORD. data null: *dataSize, when not
// null, receives the size. Otherwise *dataSize is the buffer's size on entry
// and the size of the value on return; a buffer too small gives
// ERROR_MORE_DATA and writes nothing into it. A string's size counts its
// terminating NUL, which is copied with it. reserved must be null.
QUORL_PLATFORM_API LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved,
                                         DWORD* type, BYTE* data, DWORD* dataSize);

// Closes a key opened by RegOpenKeyExA; closing a predefined root succeeds
// and does nothing.
QUORL_PLATFORM_API LONG RegCloseKey(HKEY key);

// Replaces the registry's contents with the export file's. A malformed line
// is skipped and noted in problems as "FILE:LINE: MESSAGE", and the other
// lines are loaded; the values below a rejected key line are skipped with
// it. Returns false, with one problem and the registry unchanged, when the
// file cannot be read.
QUORL_PLATFORM_API bool RegLoadExportFile(const std::string& path,
                                          std::vector<std::string>& problems);

// Empties the registry.
QUORL_PLATFORM_API void RegClear();

// Sets a value (null name: the default value), creating the key and those
// above it. False when root is neither a predefined root nor an open key.
QUORL_PLATFORM_API bool RegSetStringValue(HKEY root, const char* subKey, const char* name,
                                          const std::string& value);
QUORL_PLATFORM_API bool RegSetDwordValue(HKEY root, const char* subKey, const char* name,
                                         DWORD value);
