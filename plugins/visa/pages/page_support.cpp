#include "plugins/visa/pages/page_support.h"

#include "host/help_launcher.h"
#include "host/quorl_list_ctrl.h"
#include "host/quorl_utility.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/res/resource_ids.h"

namespace nVisaPages {

namespace {
constexpr int kNameColumnWidth = 100;
constexpr int kValueColumnWidth = 230;
}  // namespace

nQuorlLog210::CVISACall* CurrentVisaCall() {
  return dynamic_cast<nQuorlLog210::CVISACall*>(
      nQuorlLog210::IQuorlListCtrl::GetCurrentPropertyCall());
}

void InsertParameterColumns(CListCtrl& list) {
  const std::string name = nQuorlLog210::CQuorlUtility::LoadStringA(IDS_COLUMN_PARAMETER);
  const std::string value = nQuorlLog210::CQuorlUtility::LoadStringA(IDS_COLUMN_VALUE);
  list.InsertColumn(0, name.c_str(), LVCFMT_LEFT, kNameColumnWidth);
  list.InsertColumn(1, value.c_str(), LVCFMT_LEFT, kValueColumnWidth);
}

void UseFullRowSelection(CListCtrl& list) {
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
}

bool PrepareParameterList(CListCtrl& list, bool& refresh, BOOL& firstSetActive) {
  if (!refresh && !firstSetActive) return false;
  if (list.GetColumnCount() == 0) InsertParameterColumns(list);
  refresh = false;
  firstSetActive = FALSE;
  return true;
}

void FillParameterList(CListCtrl& list, const std::vector<std::string>& names,
                       const std::vector<std::string>& values) {
  if (names.empty()) {
    list.ShowWindow(SW_HIDE);
    return;
  }
  list.ShowWindow(SW_SHOW);
  list.DeleteAllItems();
  for (size_t i = 0; i < names.size(); ++i) {
    const int item = list.InsertItem(static_cast<int>(i), names[i].c_str());
    // A name without its value shows an empty value.
    list.SetItemText(item, 1, i < values.size() ? values[i].c_str() : "");
  }
  list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
}

void ShowPageItem(const CWnd& page, int id, bool show) {
  if (CWnd* item = page.GetDlgItem(id)) item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void ContextMenuHelp(const CWnd* window, const DWORD* helpIds) {
  nQuorlLog210::CHelpLauncher::Help(window, nQuorlLog210::CHelpLauncher::eContextMenu,
                                    reinterpret_cast<DWORD_PTR>(helpIds));
}

BOOL HelpInfoHelp(const HELPINFO* info, const DWORD* helpIds) {
  if (info && info->iContextType == HELPINFO_WINDOW)
    nQuorlLog210::CHelpLauncher::Help(CWnd::FromHandle(info->hItemHandle),
                                      nQuorlLog210::CHelpLauncher::eHelpInfo,
                                      reinterpret_cast<DWORD_PTR>(helpIds));
  return TRUE;
}

}  // namespace nVisaPages
