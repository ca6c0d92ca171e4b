#include "plugins/visa/pages/visa_page_output.h"

#include "host/quorl_utility.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/pages/page_support.h"

using nQuorlLog210::CQuorlUtility;
using nQuorlLog210::CVISACall;

IMPLEMENT_DYNCREATE(CVISAPageOutput, CPropertyPage)

// clang-format off
const DWORD CVISAPageOutput::sm_dwDlgHelpIDs[] = {
    IDC_STATIC_RETURNED,    0x10BB8,
    IDC_STATIC_DESCRIPTION, 0x10BB9,
    IDC_EDIT_RETURNED,      0x10BBA,
    IDC_EDIT_DESCRIPTION,   0x10BBB,
    IDC_LIST_PARAMETERS,    0x10BBC,
    0,                      0,
};
// clang-format on

CVISAPageOutput::CVISAPageOutput() : CPropertyPage(IDD) {}

CVISAPageOutput::~CVISAPageOutput() = default;

BEGIN_MESSAGE_MAP(CVISAPageOutput, CPropertyPage)
ON_WM_CONTEXTMENU()
ON_WM_HELPINFO()
END_MESSAGE_MAP()

BOOL CVISAPageOutput::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  nVisaPages::UseFullRowSelection(m_listParameters);
  return TRUE;
}

BOOL CVISAPageOutput::OnSetActive() {
  if (nVisaPages::PrepareParameterList(m_listParameters, m_bRefresh, m_bFirstSetActive))
    m_bFill = true;
  return CPropertyPage::OnSetActive();
}

void CVISAPageOutput::DoDataExchange(CDataExchange* exchange) {
  CPropertyPage::DoDataExchange(exchange);
  // Bound before it is filled; binding again changes nothing.
  DDX_Control(exchange, IDC_LIST_PARAMETERS, m_listParameters);
  if (m_bFill && exchange && !exchange->m_bSaveAndValidate) {
    CWaitCursor wait;
    const CVISACall* call = nVisaPages::CurrentVisaCall();
    m_names.clear();
    m_values.clear();
    if (call) call->SetPageOutputParamData(m_names, m_values);
    nVisaPages::FillParameterList(m_listParameters, m_names, m_values);

    m_strReturned.clear();
    m_strDescription.clear();
    if (call) call->SetPageOutputRetvalData(m_strReturned, m_strDescription);
    const bool hasReturned = !m_strReturned.empty();
    const bool hasDescription = !m_strDescription.empty();
    m_strReturnedLabel = hasReturned ? CQuorlUtility::LoadStringA(IDS_FUNCTION_RETURNED) : "";
    m_strDescriptionLabel =
        hasDescription ? CQuorlUtility::LoadStringA(IDS_STATUS_DESCRIPTION) : "";
    nVisaPages::ShowPageItem(*this, IDC_STATIC_RETURNED, hasReturned);
    nVisaPages::ShowPageItem(*this, IDC_EDIT_RETURNED, hasReturned);
    nVisaPages::ShowPageItem(*this, IDC_STATIC_DESCRIPTION, hasDescription);
    nVisaPages::ShowPageItem(*this, IDC_EDIT_DESCRIPTION, hasDescription);
    m_bFill = false;
  }
  DDX_Text(exchange, IDC_STATIC_RETURNED, m_strReturnedLabel);
  DDX_Text(exchange, IDC_EDIT_RETURNED, m_strReturned);
  DDX_Text(exchange, IDC_STATIC_DESCRIPTION, m_strDescriptionLabel);
  DDX_Text(exchange, IDC_EDIT_DESCRIPTION, m_strDescription);
}

void CVISAPageOutput::OnContextMenu(CWnd* window, CPoint) {
  nVisaPages::ContextMenuHelp(window, sm_dwDlgHelpIDs);
}

BOOL CVISAPageOutput::OnHelpInfo(HELPINFO* info) {
  return nVisaPages::HelpInfoHelp(info, sm_dwDlgHelpIDs);
}
