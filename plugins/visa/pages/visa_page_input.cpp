#include "plugins/visa/pages/visa_page_input.h"

#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/pages/page_support.h"

using nQuorlLog210::CVISACall;

IMPLEMENT_DYNCREATE(CVISAPageInput, CPropertyPage)

// clang-format off
const DWORD CVISAPageInput::sm_dwDlgHelpIDs[] = {
    IDC_LIST_PARAMETERS,   0x10BBC,
    IDC_BUTTON_HELP_ATTR,  0x10BC1,
    IDC_BUTTON_HELP_EVENT, 0x10BC2,
    0,                     0,
};
// clang-format on

CVISAPageInput::CVISAPageInput() : CPropertyPage(IDD) {}

CVISAPageInput::~CVISAPageInput() = default;

BEGIN_MESSAGE_MAP(CVISAPageInput, CPropertyPage)
ON_WM_CONTEXTMENU()
ON_WM_HELPINFO()
ON_BN_CLICKED(IDC_BUTTON_HELP_ATTR, OnButtonHelpAttr)
ON_BN_CLICKED(IDC_BUTTON_HELP_EVENT, OnButtonHelpEvent)
END_MESSAGE_MAP()

BOOL CVISAPageInput::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  nVisaPages::UseFullRowSelection(m_listParameters);
  return TRUE;
}

BOOL CVISAPageInput::OnSetActive() {
  if (nVisaPages::PrepareParameterList(m_listParameters, m_bRefresh, m_bFirstSetActive))
    m_bFill = true;
  return CPropertyPage::OnSetActive();
}

void CVISAPageInput::DoDataExchange(CDataExchange* exchange) {
  CPropertyPage::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_BUTTON_HELP_EVENT, m_buttonHelpEvent);
  DDX_Control(exchange, IDC_BUTTON_HELP_ATTR, m_buttonHelpAttr);
  DDX_Control(exchange, IDC_LIST_PARAMETERS, m_listParameters);
  if (!m_bFill || !exchange || exchange->m_bSaveAndValidate) return;

  CWaitCursor wait;
  const CVISACall* call = nVisaPages::CurrentVisaCall();
  m_names.clear();
  m_values.clear();
  if (call) call->SetPageInputParamData(m_names, m_values);
  nVisaPages::FillParameterList(m_listParameters, m_names, m_values);

  // Without a call there is nothing to ask help on.
  CVISACall::eButtonState attribute = CVISACall::eButtonHidden;
  CVISACall::eButtonState event = CVISACall::eButtonHidden;
  if (call) call->SetPageInputButtonData(attribute, event);
  const auto showButton = [](CButton& button, CVISACall::eButtonState state) {
    button.ShowWindow(state == CVISACall::eButtonHidden ? SW_HIDE : SW_SHOW);
    button.EnableWindow(state == CVISACall::eButtonEnabled ? TRUE : FALSE);
  };
  showButton(m_buttonHelpAttr, attribute);
  showButton(m_buttonHelpEvent, event);
  m_bFill = false;
}

void CVISAPageInput::OnContextMenu(CWnd* window, CPoint) {
  nVisaPages::ContextMenuHelp(window, sm_dwDlgHelpIDs);
}

BOOL CVISAPageInput::OnHelpInfo(HELPINFO* info) {
  return nVisaPages::HelpInfoHelp(info, sm_dwDlgHelpIDs);
}

void CVISAPageInput::OnButtonHelpAttr() {
  if (const CVISACall* call = nVisaPages::CurrentVisaCall()) call->OpenAttributeHelp();
}

void CVISAPageInput::OnButtonHelpEvent() {
  if (const CVISACall* call = nVisaPages::CurrentVisaCall()) call->OpenEventHelp();
}
