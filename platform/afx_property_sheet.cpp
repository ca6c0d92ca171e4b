/*
 * Takes pages through their life on a sheet, with Activate as the one place where the shown page
 * changes. It has the old page save its controls, hides it, builds the next page's window if there
 * is none, and then lets that page load its values. Adding, removing and choosing pages can lead
 * there only once Create has run; before that they just edit the page list and the chosen index.
 * The wait cursor counters stand apart from this.
 */
#include "platform/afx_property_sheet.h"

#include <algorithm>

#include "platform/resource_chain.h"

IMPLEMENT_DYNCREATE(CPropertyPage, CWnd)

CPropertyPage::CPropertyPage(UINT templateId) : m_nIDTemplate(templateId) {}

CPropertyPage::~CPropertyPage() {
  DestroyPageWindow();
}

const AFX_MSGMAP* CPropertyPage::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {
      {0, 0, 0, EMessageHandler::kEnd, nullptr, nullptr, nullptr}
  };
  static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, entries};
  return &map;
}

const AFX_MSGMAP* CPropertyPage::GetMessageMap() const {
  return GetThisMessageMap();
}

BOOL CPropertyPage::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnSetActive() {
  if (m_bFirstSetActive) {
    m_bFirstSetActive = FALSE;
  } else {
    UpdateData(FALSE);
  }
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
  UpdateData(TRUE);
  return TRUE;
}

std::string CPropertyPage::GetCaption() const {
  if (m_window) return m_window->text;
  const tDialogTemplate* dialog = AfxFindDialog(m_nIDTemplate);
  return dialog && dialog->caption ? dialog->caption : "";
}

bool CPropertyPage::CreatePageWindow() {
  if (m_window) return true;
  const tDialogTemplate* dialog = AfxFindDialog(m_nIDTemplate);
  if (!dialog) return false;
  m_window = CreateWindowFromTemplate(*dialog);
  // Attached before OnInitDialog runs, because the data exchange finds the dialog's items through
  // m_hWnd.
  Attach(m_window.get());
  // Set again here because a page taken off a sheet and put back gets a new window.
  m_bFirstSetActive = TRUE;
  OnInitDialog();
  return true;
}

void CPropertyPage::DestroyPageWindow() {
  Detach();
  // Member controls attached to the items are detached as the items go.
  m_window.reset();
}

CPropertySheet::CPropertySheet() = default;
CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page || GetPageIndex(page) != -1) return;
  m_pages.push_back(page);
  if (m_created && m_pages.size() == 1) Activate(0);
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
  RemovePage(GetPageIndex(page));
}

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  CPropertyPage* page = m_pages[static_cast<size_t>(index)];
  const bool wasActive = index == m_active;
  page->DestroyPageWindow();
  m_pages.erase(m_pages.begin() + index);
  // Keeps the same page active when one before it goes: with page 2 active, removing page 0 makes
  // the index 1.
  if (index < m_active) --m_active;
  // If the last of three pages was active, 2 is cut to 1; an emptied sheet goes back to 0.
  if (m_active >= GetPageCount()) m_active = std::max(0, GetPageCount() - 1);
  if (wasActive && m_created && !m_pages.empty()) Activate(m_active);
}

int CPropertySheet::GetPageCount() const {
  return static_cast<int>(m_pages.size());
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  const auto found = std::find(m_pages.begin(), m_pages.end(), page);
  return found == m_pages.end() ? -1 : static_cast<int>(found - m_pages.begin());
}

int CPropertySheet::GetActiveIndex() const {
  return m_pages.empty() ? -1 : m_active;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
  return GetPage(m_active);
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (!m_created) {
    m_active = index;
    return TRUE;
  }
  Activate(index);
  return TRUE;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) {
  return SetActivePage(GetPageIndex(page));
}

void CPropertySheet::SetTitle(const char* title, UINT) {
  m_title = title ? title : "";
}

BOOL CPropertySheet::Create() {
  m_created = true;
  if (!m_pages.empty()) Activate(m_active);
  return TRUE;
}

void CPropertySheet::Activate(int index) {
  CPropertyPage* current = GetPage(m_active);
  CPropertyPage* next = GetPage(index);
  if (!next) return;
  if (current && current != next && current->HasWindow()) {
    // The result is not looked at, so a page cannot refuse to be left.
    current->OnKillActive();
    current->ShowWindow(SW_HIDE);
  }
  m_active = index;
  // Without a template there is no window to show and OnSetActive is not run, yet the page stays
  // the active one.
  if (!next->CreatePageWindow()) return;
  next->OnSetActive();
  next->EnableWindow(TRUE);
  next->ShowWindow(SW_SHOW);
}

namespace {
int g_waitDepth = 0;
int g_waitShown = 0;
}  // namespace

CWaitCursor::CWaitCursor() {
  ++g_waitDepth;
  // Not taken back by the destructor: two nested cursors leave a depth of 0 and a count of 2.
  ++g_waitShown;
}

CWaitCursor::~CWaitCursor() {
  --g_waitDepth;
}

int CWaitCursor::GetDepth() {
  return g_waitDepth;
}
int CWaitCursor::GetShownCount() {
  return g_waitShown;
}
