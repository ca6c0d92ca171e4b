// Small services of the host that plug-ins call.
#pragma once

#include <string>
#include <vector>

#include "host/host_export.h"

namespace nQuorlLog210 {

class QUORL_CLASSES_API CQuorlUtility {
 public:
  struct tMessage {
    unsigned stringId;
    std::string text;
    unsigned style;
  };

  // The file within the folder, joined by one "/", the file part's
  // backslashes turned into slashes. Either may be empty: the other alone.
  static std::string ConcatPathAndFile(const std::string& path, const std::string& file);
  // The text of a string id of the loaded modules, or empty.
  static std::string LoadStringA(unsigned id);
  // Formats with the host's printf conversions ("%I64u", three-digit
  // exponents) into text, however long.
  static void sprintf(std::string& text, const char* format, ...);
  // The host shows no windows of its own: a message box is recorded, with
  // its text, for the program to show, and answered with OK (1).
  static int SimpleMessageBox(unsigned stringId, unsigned style);
  static const std::vector<tMessage>& GetShownMessages();
  static void ClearShownMessages();
};

}  // namespace nQuorlLog210
