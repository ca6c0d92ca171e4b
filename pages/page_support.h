// What the three property pages share: the call they show, the parameter
// list of the Input and Output pages, and context help.
#pragma once

#include <string>
#include <vector>

#include "platform/afx_controls.h"
#include "platform/afx_types.h"

namespace nQuorlLog210 {
class CVISACall;
}

namespace nVisaPages {

// The call whose properties are shown, or null when the host's list has
// none or it is not one of ours.
nQuorlLog210::CVISACall* CurrentVisaCall();

// Columns "Parameter" and "Value" of a new list.
void InsertParameterColumns(CListCtrl& list);

// One row per name with its value; the list is hidden when there are none.
void FillParameterList(CListCtrl& list, const std::vector<std::string>& names,
                       const std::vector<std::string>& values);

// Shows or hides one control of the page.
void ShowPageItem(const CWnd& page, int id, bool show);

// Context help on the clicked window, from the page's (control id, help id)
// pairs.
void ContextMenuHelp(const CWnd* window, const DWORD* helpIds);
// Help on the window that F1 was pressed on; menu items have none. Always
// handled.
BOOL HelpInfoHelp(const HELPINFO* info, const DWORD* helpIds);

}  // namespace nVisaPages
