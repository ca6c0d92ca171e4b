#include "quorl/calls/sheet_driver.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/general_page.h"
#include "host/help_launcher.h"
#include "host/host_resources.h"
#include "host/quorl_list_ctrl.h"
#include "host/quorl_utility.h"
#include "host/zeb_call.h"
#include "platform/afx_controls.h"
#include "platform/afx_property_sheet.h"
#include "platform/resource_chain.h"
#include "quorl/calls/call_driver.h"
#include "quorl/io/json_writer.h"

#include "quorl/calls/props_json.h"
#include "quorl/calls/props_text.h"
#include "quorl/calls/text_hand_on.h"
#include "quorl/commands/props_command.h"

namespace quorl {

using nQuorlLog210::CGeneralPage;
using nQuorlLog210::CHelpLauncher;
using nQuorlLog210::CQuorlUtility;
using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlListCtrl;

namespace {

// ---- Acting on the sheet ------------------------------------------------

// The controls of a page: its window's, or its template's while it has none.
struct tFoundControl {
  int page = -1;
  int id = 0;
};

tFoundControl FindControl(const CPropertySheet& sheet, EControlKind kind,
                          std::optional<int> id = std::nullopt) {
  for (int index = 0; index < sheet.GetPageCount(); ++index) {
    const CPropertyPage* page = sheet.GetPage(index);
    if (page->m_hWnd) {
      for (const auto& child : page->m_hWnd->children)
        if (child->kind == kind && (!id || child->id == *id)) return {index, child->id};
    } else if (const tDialogTemplate* dialog = AfxFindDialog(page->m_nIDTemplate)) {
      for (size_t item = 0; item < dialog->itemCount; ++item)
        if (dialog->items[item].kind == kind && (!id || dialog->items[item].id == *id))
          return {index, dialog->items[item].id};
    }
  }
  return {};
}

// Makes the page active, as a person must before using its controls, and
// gives the control's window, or null when the control is hidden or
// disabled: no one can use it then.
HWND ActiveControl(CPropertySheet& sheet, const tFoundControl& found) {
  if (found.page < 0) return nullptr;
  if (!sheet.IsCreated()) sheet.Create();
  sheet.SetActivePage(found.page);
  const CPropertyPage* page = sheet.GetPage(found.page);
  HWND control = page && page->m_hWnd ? page->m_hWnd->FindChild(found.id) : nullptr;
  return control && control->visible && control->enabled ? control : nullptr;
}

// Acts through the page's member control where one stands for the window,
// else through an object of the control's class made for the moment.
template <typename Control, typename Act>
void ActOn(HWND window, Act act) {
  if (!window) return;
  if (auto* member = dynamic_cast<Control*>(window->attached)) {
    act(*member);
    return;
  }
  Control control;
  control.m_hWnd = window;
  act(control);
  control.m_hWnd = nullptr;
}

void SelectBuffer(CPropertySheet& sheet, int entry) {
  HWND combo = ActiveControl(sheet, FindControl(sheet, EControlKind::kComboBox));
  ActOn<CComboBox>(combo, [entry](CComboBox& control) { control.SelectByUser(entry); });
}

void ClickButton(CPropertySheet& sheet, int id) {
  HWND button = ActiveControl(sheet, FindControl(sheet, EControlKind::kPushButton, id));
  ActOn<CButton>(button, [](CButton& control) { control.Click(); });
}

// Showing the sheet makes every page active in order, then the one it
// opened on.
void ShowSheet(CPropertySheet& sheet, int active) {
  if (!sheet.IsCreated()) sheet.Create();
  for (int index = 0; index < sheet.GetPageCount(); ++index) sheet.SetActivePage(index);
  sheet.SetActivePage(active);
}

// The sheet owns the call's pages: they go with it, before the plug-in.
void CloseSheet(CPropertySheet& sheet, const CPropertyPage& own) {
  sheet.SetActivePage(0);
  for (int index = sheet.GetPageCount() - 1; index >= 0; --index) {
    CPropertyPage* page = sheet.GetPage(index);
    sheet.RemovePage(index);
    if (page != &own) delete page;
  }
}

void CollectTurn(size_t helpMark, size_t messageMark, tSheetTurn& turn) {
  const auto& requests = CHelpLauncher::GetRequests();
  for (size_t at = std::min(helpMark, requests.size()); at < requests.size(); ++at) {
    const CHelpLauncher::tRequest& request = requests[at];
    tShownHelp help;
    help.file = request.helpFile;
    help.action = request.action;
    help.window = request.window ? request.window->GetDlgCtrlID() : 0;
    if (request.action == CHelpLauncher::eKeyword) help.data = request.keyword;
    turn.help.push_back(std::move(help));
  }
  const auto& messages = CQuorlUtility::GetShownMessages();
  for (size_t at = std::min(messageMark, messages.size()); at < messages.size(); ++at)
    turn.messages.push_back(messages[at].text);
}

}  // namespace

void ShowSheets(const PropsStream& stream, const PropsOptions& props,
                const std::function<void(std::string_view)>& emit) {
  ShowSheets([&stream](unsigned number) { return stream.Find(number); }, props, emit);
}

void ShowSheets(const std::function<CZebCall*(unsigned)>& find, const PropsOptions& props,
                const std::function<void(std::string_view)>& emit) {
  CPropertySheet sheet;
  CGeneralPage general;
  sheet.AddPage(&general);
  sheet.SetTitle(AfxLoadString(IDS_CALL_PROPERTIES).c_str());
  for (size_t turnIndex = 0; turnIndex < props.calls.size(); ++turnIndex) {
    const unsigned number = props.calls[turnIndex];
    CZebCall* call = find(number);
    if (!call) continue;
    const size_t helpMark = CHelpLauncher::GetRequests().size();
    const size_t messageMark = CQuorlUtility::GetShownMessages().size();
    IQuorlListCtrl::SetCurrentPropertyCall(call);
    call->ShowProperties(&sheet);

    tSheetTurn turn;
    turn.number = number;
    turn.active = sheet.GetActiveIndex();
    if (turnIndex + 1 == props.calls.size()) {
      if (props.buffer) SelectBuffer(sheet, *props.buffer);
      if (props.click) ClickButton(sheet, *props.click);
    }
    ShowSheet(sheet, turn.active);
    CollectTurn(helpMark, messageMark, turn);
    {
      const HandingOn handingOn(emit);
      if (props.json) {
        emit(FormatPropsJson(sheet, turn));
        emit("\n");
      } else {
        emit(FormatPropsText(sheet, turn));
      }
    }
    // A click on a tab before moving on: the next call starts from there.
    if (props.page && *props.page >= 0 && *props.page < sheet.GetPageCount())
      sheet.SetActivePage(*props.page);
  }
  CloseSheet(sheet, general);
  IQuorlListCtrl::SetCurrentPropertyCall(nullptr);
}

}  // namespace quorl
