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

// The list's rows are selected whole.
void UseFullRowSelection(CListCtrl& list);

// On activation of a page with a parameter list: when the sheet asked for a
// refresh or the page's window is new, sets up the list's columns (a window
// kept from an earlier activation keeps its own) and clears both flags.
// True when the list must be filled again; the first-activation flag is
// cleared here so that the framework's activation exchanges the data.
bool PrepareParameterList(CListCtrl& list, bool& refresh, BOOL& firstSetActive);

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
