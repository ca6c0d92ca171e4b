/*
 * Keeps windows as plain data in a tree of tWindow and lets CWnd objects act on them. An attached
 * object and its window point at each other through m_hWnd and attached, and whichever goes first
 * clears the other's pointer. CreateWindowFromTemplate builds the tree, SendMessage finds a
 * handler through the message maps, and UpdateData calls the virtual DoDataExchange, whose DDX
 * functions tie member controls to items and copy text either way.
 */
#include "platform/afx_window.h"

#include "platform/afx_controls.h"

tWindow::tWindow() = default;

// The object standing for the window outlives it.
tWindow::~tWindow() {
  if (attached) attached->m_hWnd = nullptr;
}

tWindow* tWindow::FindChild(int childId) const {
  // Looks at direct children only; of two items with the same id, the first in template order is
  // found.
  for (const auto& child : children)
    if (child->id == childId) return child.get();
  return nullptr;
}

std::unique_ptr<tWindow> CreateWindowFromTemplate(const tDialogTemplate& dialog) {
  auto window = std::make_unique<tWindow>();
  window->id = static_cast<int>(dialog.id);
  window->kind = EControlKind::kDialog;
  window->style = dialog.style;
  window->text = dialog.caption ? dialog.caption : "";
  window->cx = dialog.cx;
  window->cy = dialog.cy;
  window->visible = (dialog.style & WS_VISIBLE) != 0;
  window->enabled = (dialog.style & WS_DISABLED) == 0;
  window->fontFace = dialog.fontFace ? dialog.fontFace : "";
  window->fontPointTenths = dialog.fontPoints * 10;
  for (size_t i = 0; i < dialog.itemCount; ++i) {
    const tDialogItem& item = dialog.items[i];
    auto child = std::make_unique<tWindow>();
    child->id = item.id;
    child->kind = item.kind;
    child->style = item.style;
    child->text = item.text ? item.text : "";
    child->x = item.x;
    child->y = item.y;
    child->cx = item.cx;
    child->cy = item.cy;
    // Controls of a template are shown unless their style disables them.
    child->visible = true;
    child->enabled = (item.style & WS_DISABLED) == 0;
    child->parent = window.get();
    window->children.push_back(std::move(child));
  }
  return window;
}

IMPLEMENT_DYNCREATE(CWnd, CObject)

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // A plain object made by FromHandle has m_hWnd set without being the attached one, so it must
  // not clear another object's link.
  if (m_hWnd && m_hWnd->attached == this) m_hWnd->attached = nullptr;
}

CWnd* CWnd::FromHandle(HWND window) {
  if (!window) return nullptr;
  if (window->attached) return window->attached;
  // Made once and kept, so repeated calls give the same pointer, good until the window goes. It is
  // not entered in attached, which leaves the window free for a later Attach.
  if (!window->plain) {
    window->plain = std::make_unique<CWnd>();
    window->plain->m_hWnd = window;
  }
  return window->plain.get();
}

BOOL CWnd::Attach(HWND window) {
  // An object that already has a window is refused, even when asked for that same window again.
  if (!window || m_hWnd || (window->attached && window->attached != this)) return FALSE;
  m_hWnd = window;
  window->attached = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND window = m_hWnd;
  if (window && window->attached == this) window->attached = nullptr;
  m_hWnd = nullptr;
  return window;
}

int CWnd::GetDlgCtrlID() const {
  return m_hWnd ? m_hWnd->id : 0;
}

CWnd* CWnd::GetDlgItem(int id) const {
  return m_hWnd ? FromHandle(m_hWnd->FindChild(id)) : nullptr;
}

CWnd* CWnd::GetParent() const {
  return m_hWnd ? FromHandle(m_hWnd->parent) : nullptr;
}

BOOL CWnd::ShowWindow(int command) {
  if (!m_hWnd) return FALSE;
  const BOOL wasVisible = m_hWnd->visible ? TRUE : FALSE;
  m_hWnd->visible = command != SW_HIDE;
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  return m_hWnd && m_hWnd->visible ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!m_hWnd) return FALSE;
  // The result is the former state turned round: TRUE means the window was disabled.
  const BOOL wasDisabled = m_hWnd->enabled ? FALSE : TRUE;
  m_hWnd->enabled = enable != FALSE;
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  return m_hWnd && m_hWnd->enabled ? TRUE : FALSE;
}

void CWnd::SetWindowText(const char* text) {
  if (m_hWnd) m_hWnd->text = text ? text : "";
}

void CWnd::GetWindowText(std::string& text) const {
  text = m_hWnd ? m_hWnd->text : "";
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  if (!m_hWnd || !font) return;
  m_hWnd->fontFace = font->m_strFaceName;
  m_hWnd->fontPointTenths = font->m_nPointSize;
  if (redraw) ++m_hWnd->redraws;
}

void CWnd::Invalidate(BOOL) {
  if (m_hWnd) ++m_hWnd->redraws;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {
      {0, 0, 0, EMessageHandler::kEnd, nullptr, nullptr, nullptr}
  };
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const {
  return GetThisMessageMap();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // MAKEWPARAM(1001, CBN_SELCHANGE) gives 0x103E9, which splits into id 1001 and code 1.
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  const UINT code = static_cast<UINT>((wParam >> 16) & 0xFFFF);
  // The walk starts at the map of the object's real class, since GetMessageMap is virtual. The
  // handlers were cast to members of CWnd, and this start ensures that they are called on an
  // object that has them.
  for (const AFX_MSGMAP* map = GetMessageMap(); map;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->handler != EMessageHandler::kEnd;
         ++entry) {
      if (entry->message != message) continue;
      switch (entry->handler) {
        case EMessageHandler::kContextMenu:
          (this->*entry->contextMenu)(
              FromHandle(reinterpret_cast<HWND>(wParam)),
              CPoint{static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF)});
          return 0;
        case EMessageHandler::kHelpInfo:
          // The first help handler's answer is final, even FALSE; later entries and base maps are
          // not tried.
          return (this->*entry->helpInfo)(reinterpret_cast<HELPINFO*>(lParam));
        case EMessageHandler::kCommand:
          // Goes on with the next entry of the same map, so one class can list many controls, and
          // then with the base's map.
          if (entry->code != code || entry->id != id) continue;
          (this->*entry->command)();
          return 0;
        case EMessageHandler::kEnd:
          break;
      }
    }
  }
  return 0;
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

void CWnd::OnContextMenu(CWnd*, CPoint) {}

BOOL CWnd::OnHelpInfo(HELPINFO*) {
  return FALSE;
}

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
  // A control that has its window is left alone, so the exchange can run many times. When the item
  // is destroyed, its destructor clears the control's m_hWnd, and the next exchange attaches the
  // control to the new item.
  if (!exchange || !exchange->m_pDlgWnd || control.m_hWnd) return;
  HWND dialog = exchange->m_pDlgWnd->m_hWnd;
  if (HWND item = dialog ? dialog->FindChild(id) : nullptr) control.Attach(item);
}

void DDX_Text(CDataExchange* exchange, int id, std::string& value) {
  if (!exchange || !exchange->m_pDlgWnd || !exchange->m_pDlgWnd->m_hWnd) return;
  HWND item = exchange->m_pDlgWnd->m_hWnd->FindChild(id);
  // With no such item the member keeps its value, in either direction.
  if (!item) return;
  if (exchange->m_bSaveAndValidate) {
    value = item->text;
  } else {
    item->text = value;
  }
}
