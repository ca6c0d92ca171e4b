#include "platform/profile.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include "platform/text_compare.h"

namespace {

using nQuorlPlatform::EqualsNoCase;
using nQuorlPlatform::IsBlank;
using nQuorlPlatform::Lower;
using nQuorlPlatform::StartsWithNoCase;
using nQuorlPlatform::Trim;

// A profile is read no further than this, nor any line past its own bound:
// a file that long is no profile, and would only fill memory.
constexpr std::streamoff kMostProfileBytes = std::streamoff{16} << 20;
constexpr size_t kMostLineBytes = size_t{64} << 10;

// Only regular files are read: a FIFO or a device would hang the caller.
bool IsRegularFile(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// One line of at most kMostLineBytes; a longer one is cut there and the
// rest of it skipped.
bool GetBoundedLine(std::istream& file, std::string& line) {
  line.clear();
  char c = 0;
  bool any = false;
  while (file.get(c)) {
    any = true;
    if (c == '\n') return true;
    if (line.size() < kMostLineBytes) line += c;
  }
  return any;
}

// The value of key in section, scanning the file line by line.
bool FindValue(const char* path, const char* section, const char* key, std::string& value) {
  if (!IsRegularFile(path)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bool inSection = false;
  bool firstLine = true;
  std::string raw;
  while (file.tellg() < kMostProfileBytes && GetBoundedLine(file, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (firstLine && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    firstLine = false;
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      inSection = EqualsNoCase(Trim(line.substr(1, close == std::string::npos ? close : close - 1)),
                               section);
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos || !EqualsNoCase(Trim(line.substr(0, equals)), key)) continue;
    value = Trim(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return true;
  }
  return false;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultText,
                               char* out, DWORD size, const char* file) {
  if (!out || size == 0) return 0;
  std::string value;
  if (!section || !key || !file || !FindValue(file, section, key, value))
    value = defaultText ? defaultText : "";
  const size_t count = value.size() < size ? value.size() : size - 1;
  std::memcpy(out, value.data(), count);
  out[count] = '\0';
  return static_cast<DWORD>(count);
}
