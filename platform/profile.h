// Reading INI files the way the system's profile functions do, for the
// status-description files that plug-ins look texts up in.
//
//   ; a comment (after any leading blanks)
//   [Section]
//   Key = value text
//
// Section and key names are compared without regard to ASCII case; the
// first line that matches wins, in whichever section of that name it is.
// A value is the text after the first "=", without the blanks around it and
// without one pair of double quotes enclosing it; ";" and "=" inside it are
// part of it. Lines end in CR LF or LF.
#pragma once

#include "platform/platform_export.h"
#include "platform/win_types.h"

// Copies the value of key in section of file, or defaultText (null: empty)
// when the file, the section or the key is missing or any of them is null,
// into out: at most size - 1 characters and a NUL, nothing when size is 0.
// Returns the number of characters copied, the NUL not counted. The file is
// read anew on every call.
QUORL_PLATFORM_API DWORD GetPrivateProfileStringA(const char* section, const char* key,
                                                  const char* defaultText, char* out, DWORD size,
                                                  const char* file);
