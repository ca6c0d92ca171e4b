// Whether a shared library's file holds all that its ELF headers promise.
#pragma once

#include <string>

namespace nQuorlLog210 {

// True when the file at path starts as an ELF file does but ends before
// its ELF header, its program header table, one of its segments' bytes or
// its section header table does. dlopen maps such a file and reads past
// its end, which ends the process with SIGBUS rather than a refusal. Any
// other file, or one that cannot be read, is left to dlopen to refuse.
bool ElfFileTruncated(const std::string& path);

}  // namespace nQuorlLog210
