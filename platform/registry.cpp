/*
 * Keeps registry keys and values in one process-wide tree and answers the system's open, query and
 * close calls from it. The tree is filled either by parsing an export file line by line or by the
 * two setters, which share one path. Names are lowered before they are stored or looked up, so
 * comparing them is plain map lookup. An open handle maps to a key's path rather than to the key
 * itself, so each call resolves the handle first and then searches the tree. One mutex guards the
 * tree, the handles and the next handle number.
 */
#include "platform/registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include "platform/text_compare.h"

namespace {

using nQuorlPlatform::EqualsNoCase;
using nQuorlPlatform::IsBlank;
using nQuorlPlatform::Lower;
using nQuorlPlatform::StartsWithNoCase;
using nQuorlPlatform::Trim;

// First half of a tKeyPath: the same path below the two roots gives two separate entries in the
// tree.
enum eRoot : int { eRootCurrentUser, eRootLocalMachine };

// One value's data; type says which of text and number counts, and the other keeps its default.
struct tValue {
  DWORD type = REG_SZ;
  std::string text;  // REG_SZ
  DWORD number = 0;  // REG_DWORD
};

// A key by its root and its path below it: lower-case names joined by
// backslashes, "" for the root itself.
using tKeyPath = std::pair<int, std::string>;

struct tKey {
  std::map<std::string, tValue> values;  // by lower-case name
};

using tTree = std::map<tKeyPath, tKey>;

// The state shared by all calls. Hold lock while touching any of the other members; it is not
// recursive, so a function that holds it must not call another one that takes it.
struct tRegistry {
  std::mutex lock;
  tTree keys;
  // Holds paths, not pointers into keys, so replacing or clearing the tree leaves no handle
  // dangling.
  std::map<uintptr_t, tKeyPath> open;  // handles given out, by their value
  uintptr_t nextHandle = 1;
};

// Built on first use, so calls made while other static objects are being constructed already find
// it ready.
tRegistry& Registry() {
  static tRegistry registry;
  return registry;
}

// Appends subKey's names to path. Empty names (doubled, leading or trailing
// backslashes) are passed over.
void AppendPath(std::string& path, const std::string& subKey) {
  size_t start = 0;
  // The test is <= so that an empty subKey or a trailing backslash simply yields one empty name,
  // which is skipped. With path "software", the subKey "\Vendor\\Product" gives
  // "software\vendor\product".
  while (start <= subKey.size()) {
    size_t end = subKey.find('\\', start);
    if (end == std::string::npos) end = subKey.size();
    if (end > start) {
      if (!path.empty()) path += '\\';
      path += Lower(subKey.substr(start, end - start));
    }
    start = end + 1;
  }
}

// Creates the key and every key above it.
tKey& AddKey(tTree& tree, const tKeyPath& key) {
  // Each backslash ends the path of a key above. For "software\vendor\product" the ones at 8 and
  // 15 create "software" and "software\vendor", and the return creates the full path. Indexing a
  // map leaves existing entries and their values as they are.
  for (size_t at = key.second.find('\\'); at != std::string::npos;
       at = key.second.find('\\', at + 1))
    tree[{key.first, key.second.substr(0, at)}];
  return tree[key];
}

// A root exists even when the tree has no entry for it, so it can be opened in an empty registry.
bool KeyExists(const tTree& tree, const tKeyPath& key) {
  return key.second.empty() || tree.count(key) != 0;
}

// The key a handle stands for; the caller holds the lock.
bool Resolve(const tRegistry& registry, HKEY handle, tKeyPath& key) {
  if (handle == HKEY_CURRENT_USER) {
    key = {eRootCurrentUser, ""};
    return true;
  }
  if (handle == HKEY_LOCAL_MACHINE) {
    key = {eRootLocalMachine, ""};
    return true;
  }
  // A handle that was never given out, or was closed, is not in the map and fails here. The path
  // is copied to the caller, who may extend it without changing what the handle stands for.
  auto found = registry.open.find(reinterpret_cast<uintptr_t>(handle));
  if (found == registry.open.end()) return false;
  key = found->second;
  return true;
}

// Tells the values that the roots occupy, which must not be given out as handles of opened keys.
bool IsPredefined(uintptr_t value) {
  return value == reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER) ||
         value == reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE);
}

// Common path of both setters. Resolving, creating the key and storing happen under one lock, so
// no reader sees the key without its value. The whole tValue is replaced, so a value may change
// its type.
bool SetValue(HKEY root, const char* subKey, const char* name, const tValue& value) {
  tRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  tKeyPath key;
  if (!Resolve(registry, root, key)) return false;
  if (subKey) AppendPath(key.second, subKey);
  AddKey(registry.keys, key).values[Lower(name ? name : "")] = value;
  return true;
}

// Reading the export file.

bool IsHexDigit(char c) {
  // Explicit ranges keep the test independent of the locale and well defined for negative char
  // values.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads the quoted text that starts at pos (on its opening quote), undoing
// the escapes \\ and \"; pos ends after the closing quote.
bool ReadQuoted(const std::string& line, size_t& pos, std::string& text, std::string& error) {
  text.clear();
  // Starts one past the opening quote. From "a\"b" the loop takes a, then the escaped quote as
  // text, then b, and stops at the last quote; text is a"b.
  for (++pos; pos < line.size(); ++pos) {
    const char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      // Checked before the next character is read, since a backslash at the end has nothing behind
      // it.
      if (pos + 1 >= line.size()) {
        error = "bad escape at the end of the line";
        return false;
      }
      const char next = line[++pos];
      if (next != '\\' && next != '"') {
        error = std::string("bad escape \"\\") + next + "\"";
        return false;
      }
      text += next;
      continue;
    }
    text += c;
  }
  error = "missing closing quote";
  return false;
}

// One "name"=data or @=data line. Sets continued when the data goes on in
// the next line (a trailing backslash), as long binary data does.
bool ParseValueLine(const std::string& line, std::string& name, tValue& value, bool& continued,
                    std::string& error) {
  size_t pos = 0;
  name.clear();
  // The line must not be empty; ParseExport calls this only for lines starting with a quote or
  // "@". For "@" the name stays empty, which is how the default value is stored.
  if (line[0] == '@') {
    pos = 1;
  } else if (!ReadQuoted(line, pos, name, error)) {
    return false;
  }
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] != '=') {
    error = "missing \"=\" after the value name";
    return false;
  }
  ++pos;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  const std::string data = line.substr(pos);

  if (!data.empty() && data[0] == '"') {
    size_t at = 0;
    if (!ReadQuoted(data, at, value.text, error)) return false;
    // The line was trimmed before, so whatever follows the closing quote is real text and not
    // trailing blanks.
    if (at != data.size()) {
      error = "text after the closing quote";
      return false;
    }
    value.type = REG_SZ;
    return true;
  }
  if (StartsWithNoCase(data, "dword:")) {
    const std::string digits = data.substr(6);
    // Checked by hand because strtoul would also take signs, leading blanks and shorter numbers.
    // Eight digits can't exceed 0xFFFFFFFF, so the conversion always fits a DWORD: "0000000A"
    // gives 10.
    bool good = digits.size() == 8;
    for (char c : digits) good = good && IsHexDigit(c);
    if (!good) {
      error = "bad dword \"" + digits + "\" (8 hexadecimal digits expected)";
      return false;
    }
    value.type = REG_DWORD;
    value.number = static_cast<DWORD>(std::strtoul(digits.c_str(), nullptr, 16));
    return true;
  }
  if (data == "-") {
    error = "deleting values is not supported";
    return false;
  }
  const size_t colon = data.find(':');
  if (colon != std::string::npos && colon > 0) {
    error = "unsupported value type \"" + data.substr(0, colon) + "\"";
    continued = data.back() == '\\';
    return false;
  }
  error = "bad value (a quoted text or dword:XXXXXXXX expected)";
  return false;
}

// The key of a [ROOT\path] line.
bool ParseKeyLine(const std::string& line, tKeyPath& key, std::string& error) {
  // The size test also keeps size() - 2 below from wrapping around.
  if (line.size() < 2 || line.back() != ']') {
    error = "missing \"]\" at the end of the key line";
    return false;
  }
  const std::string inner = line.substr(1, line.size() - 2);
  if (!inner.empty() && inner[0] == '-') {
    error = "deleting keys is not supported";
    return false;
  }
  const size_t slash = inner.find('\\');
  // Without a backslash slash is npos, and substr then takes the whole text as the root's name.
  const std::string root = inner.substr(0, slash);
  if (EqualsNoCase(root, "HKEY_CURRENT_USER")) {
    key.first = eRootCurrentUser;
  } else if (EqualsNoCase(root, "HKEY_LOCAL_MACHINE")) {
    key.first = eRootLocalMachine;
  } else {
    error = "unknown root \"" + root + "\"";
    return false;
  }
  key.second.clear();
  if (slash != std::string::npos) AppendPath(key.second, inner.substr(slash + 1));
  return true;
}

// Fills tree and appends to problems without touching the shared registry, so it needs no lock. A
// bad line does not stop the parse.
void ParseExport(const std::string& content, const std::string& fileName, tTree& tree,
                 std::vector<std::string>& problems) {
  auto report = [&](size_t lineNumber, const std::string& message) {
    problems.push_back(fileName + ":" + std::to_string(lineNumber) + ": " + message);
  };
  if (content.size() >= 2 && ((content[0] == '\xFF' && content[1] == '\xFE') ||
                              (content[0] == '\xFE' && content[1] == '\xFF'))) {
    report(1, "UTF-16 text is not supported; save the file as UTF-8");
    return;
  }

  // Tells a value with no key above it, which is reported, from one below a rejected key, which is
  // dropped without a further report because the key line already got one.
  enum { eNoKey, eRejectedKey, eGoodKey } state = eNoKey;
  tKeyPath current;
  bool continued = false;  // the previous skipped line goes on in this one
  size_t lineNumber = 0;
  size_t start = 0;
  // The second condition runs the loop once for an empty file, so that its missing header is
  // reported.
  while (start < content.size() || lineNumber == 0) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string raw = content.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // Must come before the header comparison, which a byte-order mark would make fail.
    if (lineNumber == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    const std::string line = Trim(raw);

    if (lineNumber == 1) {
      if (line == "Windows Registry Editor Version 5.00" || line == "REGEDIT4") continue;
      // Falls through on purpose: a file without a header still has its first line read as a key
      // or value.
      report(1, "missing header \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\"");
    }
    // Comes before the tests for keys and values, since the rest of skipped data is not an item of
    // its own. The first line without a trailing backslash is still skipped and ends the run.
    if (continued) {
      continued = !line.empty() && line.back() == '\\';
      continue;
    }
    if (line.empty() || line[0] == ';') continue;

    std::string error;
    if (line[0] == '[') {
      if (ParseKeyLine(line, current, error)) {
        AddKey(tree, current);
        state = eGoodKey;
      } else {
        report(lineNumber, error + "; the key's values are skipped");
        state = eRejectedKey;
      }
      continue;
    }
    if (line[0] == '"' || line[0] == '@') {
      std::string name;
      tValue value;
      if (!ParseValueLine(line, name, value, continued, error)) {
        report(lineNumber, error);
      } else if (state == eNoKey) {
        report(lineNumber, "value before any key");
      } else if (state == eGoodKey) {
        // Assignment replaces an earlier value of the same name, so the last one wins.
        tree[current].values[Lower(name)] = value;
      }
      continue;
    }
    // A first line that is not the header has been reported as such.
    if (lineNumber > 1) report(lineNumber, "not a key, value or comment line");
  }
}

// A settings file longer than this is not one: it is refused rather than
// read into memory.
constexpr size_t kMostRegistryBytes = size_t{64} << 20;

// The whole file, or why it cannot be read. Only a regular file is read: a
// FIFO or a device would hang the program or fill its memory.
bool ReadFile(const std::string& path, std::string& content, std::string& why) {
  const auto failed = [&why](const std::string& reason) {
    why = "cannot be read: " + reason;
    return false;
  };
  // Before opening it: opening a FIFO waits for a writer.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return failed(std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return failed("not a regular file");
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return failed(std::strerror(errno));
  char chunk[4096];
  size_t got = 0;
  content.clear();
  bool tooLong = false;
  while (!tooLong && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    content.append(chunk, got);
    // Tested after each chunk, so content passes the limit by at most one chunk before reading
    // stops. A file of exactly 67108864 bytes is accepted.
    tooLong = content.size() > kMostRegistryBytes;
  }
  // Saved before fclose, which may itself change errno.
  const int readError = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (readError != 0) return failed(std::strerror(readError));
  if (tooLong) return failed("longer than " + std::to_string(kMostRegistryBytes) + " bytes");
  return true;
}

}  // namespace

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, REGSAM, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  tRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  tKeyPath key;
  // The root may be an opened key as well; its stored path is then the start of the new one.
  if (!Resolve(registry, root, key)) return ERROR_INVALID_HANDLE;
  if (subKey) AppendPath(key.second, subKey);
  if (!KeyExists(registry.keys, key)) return ERROR_FILE_NOT_FOUND;
  // Numbering goes on from the last handle rather than reusing closed ones at once. The loop
  // passes over 0, which would look like a null handle, the roots' values and, after a
  // wrap-around, handles still open.
  uintptr_t handle = registry.nextHandle;
  while (handle == 0 || IsPredefined(handle) || registry.open.count(handle)) ++handle;
  registry.nextHandle = handle + 1;
  registry.open[handle] = key;
  *result = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize) {
  // A buffer without a size is refused, as its room would be unknown; data and dataSize may both
  // be null to test that the value exists.
  if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  tRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  tKeyPath path;
  if (!Resolve(registry, key, path)) return ERROR_INVALID_HANDLE;
  auto foundKey = registry.keys.find(path);
  // Reached when the key went away after it was opened, or for a root that holds no values of its
  // own.
  if (foundKey == registry.keys.end()) return ERROR_FILE_NOT_FOUND;
  const auto& values = foundKey->second.values;
  auto found = values.find(Lower(valueName ? valueName : ""));
  if (found == values.end()) return ERROR_FILE_NOT_FOUND;

  const tValue& value = found->second;
  // Points into the stored value without copying it, which holds only while the lock is kept, so
  // the copy below is made under it.
  const void* bytes = &value.number;
  size_t size = sizeof value.number;
  if (value.type == REG_SZ) {
    bytes = value.text.c_str();
    // Counts the terminating NUL: "abc" needs 4 bytes and an empty text 1.
    size = value.text.size() + 1;
  }
  // No caller can take a value whose size a DWORD cannot hold.
  if (size > 0xFFFFFFFFu) return ERROR_MORE_DATA;
  // Set before the buffer is checked, so the caller learns the type even when the buffer is too
  // small.
  if (type) *type = value.type;
  if (!data) {
    if (dataSize) *dataSize = static_cast<DWORD>(size);
    return ERROR_SUCCESS;
  }
  // The needed size is handed back, so the caller can enlarge the buffer and ask again.
  if (*dataSize < size) {
    *dataSize = static_cast<DWORD>(size);
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, bytes, size);
  *dataSize = static_cast<DWORD>(size);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  tRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Erasing the entry is what ends the handle; closing it a second time finds nothing and gives
  // ERROR_INVALID_HANDLE, unless the number was given out again.
  return registry.open.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS
                                                               : ERROR_INVALID_HANDLE;
}

bool RegLoadExportFile(const std::string& path, std::vector<std::string>& problems) {
  std::string content;
  std::string why;
  if (!ReadFile(path, content, why)) {
    problems.push_back(path + ": " + why);
    return false;
  }
  // Parsed into a local tree before the lock is taken, so readers see either the old contents or
  // the new ones and don't wait for the parse. Handles in open are kept and resolve against the
  // new tree.
  tTree tree;
  ParseExport(content, path, tree, problems);
  tRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.keys = std::move(tree);
  return true;
}

void RegClear() {
  tRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Leaves open handles and the numbering alone: a query through an old handle finds no key until
  // one is created at its path again.
  registry.keys.clear();
}

// Wraps the text as a REG_SZ value for SetValue, which fails only when root can't be resolved.
bool RegSetStringValue(HKEY root, const char* subKey, const char* name, const std::string& value) {
  tValue entry;
  entry.type = REG_SZ;
  entry.text = value;
  return SetValue(root, subKey, name, entry);
}

// As RegSetStringValue, but stores a REG_DWORD, whose text stays empty.
bool RegSetDwordValue(HKEY root, const char* subKey, const char* name, DWORD value) {
  tValue entry;
  entry.type = REG_DWORD;
  entry.number = value;
  return SetValue(root, subKey, name, entry);
}
