#include "plugins/visa/pages/visa_page_buffer.h"

#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/pages/page_support.h"

using nQuorlLog210::CVISACall;

namespace {
constexpr int kContentsPointTenths = 90;
constexpr const char* kContentsFace = "Courier New";
}  // namespace

IMPLEMENT_DYNCREATE(CVISAPageBuffer, CPropertyPage)

// clang-format off
const DWORD CVISAPageBuffer::sm_dwDlgHelpIDs[] = {
    IDC_COMBO_BUFFER,            0x10BBD,
    IDC_STATIC_BUFFER_PARAMETER, 0x10BBE,
    IDC_LIST_BUFFER_CONTENTS,    0x10BBF,
    IDC_GROUP_BUFFER_CONTENTS,   0x10BC0,
    0,                           0,
};
// clang-format on

CVISAPageBuffer::CVISAPageBuffer() : CPropertyPage(IDD) {
  m_fontContents.CreatePointFont(kContentsPointTenths, kContentsFace);
}

CVISAPageBuffer::~CVISAPageBuffer() = default;

BEGIN_MESSAGE_MAP(CVISAPageBuffer, CPropertyPage)
ON_CBN_SELCHANGE(IDC_COMBO_BUFFER, OnSelchangeCombo1)
ON_WM_HELPINFO()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

BOOL CVISAPageBuffer::OnSetActive() {
  if (m_bRefresh || m_bFirstSetActive) {
    m_listContents.SetFont(&m_fontContents, TRUE);
    m_nSelected = 0;
    m_bFill = true;
    m_bRefresh = false;
    // Cleared here so that the framework's activation exchanges the data.
    m_bFirstSetActive = FALSE;
  }
  return CPropertyPage::OnSetActive();
}

void CVISAPageBuffer::DoDataExchange(CDataExchange* exchange) {
  CPropertyPage::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_LIST_BUFFER_CONTENTS, m_listContents);
  DDX_Control(exchange, IDC_GROUP_BUFFER_CONTENTS, m_groupContents);
  DDX_Control(exchange, IDC_COMBO_BUFFER, m_comboBuffers);
  if (!m_bFill || !exchange || exchange->m_bSaveAndValidate) return;

  CWaitCursor wait;
  const CVISACall* call = nVisaPages::CurrentVisaCall();
  std::vector<std::string> names;
  if (call) call->SetPageBufferBufferData(names);
  m_comboBuffers.ResetContent();
  for (const std::string& name : names) m_comboBuffers.AddString(name.c_str());
  m_comboBuffers.SetCurSel(m_nSelected);

  std::string heading;
  std::vector<std::string> lines;
  // Only a buffer the call offers is dumped.
  if (call && m_nSelected >= 0 && static_cast<size_t>(m_nSelected) < names.size())
    call->SetPageBufferParamData(m_nSelected, heading, lines);
  m_groupContents.SetWindowText(heading.c_str());
  m_listContents.ResetContent();
  for (const std::string& line : lines) m_listContents.AddString(line.c_str());
  m_bFill = false;
}

void CVISAPageBuffer::OnSelchangeCombo1() {
  int selected = m_comboBuffers.GetCurSel();
  if (selected == CB_ERR) {
    m_comboBuffers.SetCurSel(m_nSelected);
    selected = m_nSelected;
  }
  if (selected == m_nSelected) return;
  m_nSelected = selected;
  m_bFill = true;
  UpdateData(FALSE);
}

BOOL CVISAPageBuffer::OnHelpInfo(HELPINFO* info) {
  return nVisaPages::HelpInfoHelp(info, sm_dwDlgHelpIDs);
}

void CVISAPageBuffer::OnContextMenu(CWnd* window, CPoint) {
  nVisaPages::ContextMenuHelp(window, sm_dwDlgHelpIDs);
}
