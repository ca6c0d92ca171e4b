/*
 * Joins paths, looks up string resources, formats text and keeps each requested message box in one
 * shared list, which stays until it is cleared.
 */
#include "host/quorl_utility.h"

#include <cstdarg>

#include "platform/crt_printf.h"
#include "platform/resource_chain.h"

namespace nQuorlLog210 {

namespace {
std::vector<CQuorlUtility::tMessage>& ShownMessages() {
  static std::vector<CQuorlUtility::tMessage> messages;
  return messages;
}
}  // namespace

std::string CQuorlUtility::ConcatPathAndFile(const std::string& path, const std::string& file) {
  // Plug-ins name their files below a folder the Windows way
  // ("tbl\Quorl\vxistat.ini"); here the separator is "/".
  std::string relative = file;
  for (char& c : relative)
    if (c == '\\') c = '/';
  if (path.empty()) return relative;
  if (relative.empty()) return path;
  const size_t first = relative.find_first_not_of('/');
  // Leading separators go so that the join adds just one: "tbl" and "\a.ini" give "tbl/a.ini". A
  // file part made only of slashes becomes empty here, and "tbl" then gives "tbl/".
  relative.erase(0, first == std::string::npos ? relative.size() : first);
  const char last = path.back();
  if (last == '/' || last == '\\') return path + relative;
  return path + '/' + relative;
}

std::string CQuorlUtility::LoadStringA(unsigned id) {
  return AfxLoadString(id);
}

void CQuorlUtility::sprintf(std::string& text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  text = nQuorlPlatform::CrtVPrintfString(format, args);
  va_end(args);
}

int CQuorlUtility::SimpleMessageBox(unsigned stringId, unsigned style) {
  ShownMessages().push_back({stringId, LoadStringA(stringId), style});
  return 1;
}

// Hands out the live list, not a snapshot: a later SimpleMessageBox may move its elements, and
// ClearShownMessages drops them.
const std::vector<CQuorlUtility::tMessage>& CQuorlUtility::GetShownMessages() {
  return ShownMessages();
}

void CQuorlUtility::ClearShownMessages() {
  ShownMessages().clear();
}

}  // namespace nQuorlLog210
