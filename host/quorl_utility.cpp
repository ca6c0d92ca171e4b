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
  if (path.empty()) return file;
  if (file.empty()) return path;
  const char last = path.back();
  if (last == '/' || last == '\\') return path + file;
  return path + '/' + file;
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

const std::vector<CQuorlUtility::tMessage>& CQuorlUtility::GetShownMessages() {
  return ShownMessages();
}

void CQuorlUtility::ClearShownMessages() {
  ShownMessages().clear();
}

}  // namespace nQuorlLog210
