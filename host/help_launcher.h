// Help requests of call objects and pages.
#pragma once

#include <string>
#include <vector>

#include "host/host_export.h"
#include "platform/win_types.h"

class CWnd;

namespace nQuorlLog210 {

// The host opens no help viewer of its own: every request is recorded for
// the program to show.
class QUORL_CLASSES_API CHelpLauncher {
 public:
  enum eAction : unsigned {
    eContextMenu = 1,  // data: a table of (control id, help id) pairs
    eHelpInfo = 2,     // data: the same table
    eKeyword = 3,      // data: a NUL-terminated keyword
  };

  struct tRequest {
    const CWnd* window;
    unsigned action;
    DWORD_PTR data;
    std::string keyword;  // the data's text, for keyword requests
    std::string helpFile;
  };

  static void Help(const CWnd* window, unsigned action, DWORD_PTR data);
  static void Help(const CWnd* window, unsigned action, DWORD_PTR data,
                   const std::string& helpFile);
  static const std::vector<tRequest>& GetRequests();
  static void ClearRequests();
};

}  // namespace nQuorlLog210
