/*
 * Models the dialog controls in memory: the wrapper objects hold no contents themselves but read
 * and write columns, rows, items and selection in the structure behind m_hWnd. A wrapper not bound
 * to a window therefore does nothing and reports failure, zero or an empty text. Widths come from
 * a simple count of characters. SelectByUser and Click imitate a person by sending the parent a
 * WM_COMMAND message, which the plain setters do not.
 */
#include "platform/afx_controls.h"

#include <algorithm>

namespace {
constexpr int kCharacterWidth = 6;
constexpr int kTextMargin = 12;
}  // namespace

BOOL CFont::CreatePointFont(int pointSizeTenths, const char* faceName) {
  // On failure the earlier face and size stay unchanged.
  if (!faceName || pointSizeTenths <= 0) return FALSE;
  m_strFaceName = faceName;
  m_nPointSize = pointSizeTenths;
  return TRUE;
}

int CListCtrl::MeasureText(const std::string& text) {
  // The count is in bytes: a text of 5 gives 12 + 6 * 5 = 42, and an empty one gives 12.
  return kTextMargin + kCharacterWidth * static_cast<int>(text.size());
}

int CListCtrl::InsertColumn(int column, const char* heading, int format, int width) {
  if (!m_hWnd || column < 0) return -1;
  auto& columns = m_hWnd->columns;
  // A position past the end appends: asking for 5 with two columns present inserts at 2 and
  // returns 2.
  const size_t at = std::min(static_cast<size_t>(column), columns.size());
  const std::string text = heading ? heading : "";
  columns.insert(columns.begin() + static_cast<long>(at),
                 tListColumn{text, width < 0 ? MeasureText(text) : width, format});
  // Cells move along with their columns. Rows too short to reach the new column stay as they are,
  // since a missing cell reads as empty.
  for (auto& row : m_hWnd->rows)
    if (row.size() > at) row.insert(row.begin() + static_cast<long>(at), std::string());
  return static_cast<int>(at);
}

BOOL CListCtrl::DeleteColumn(int column) {
  if (!m_hWnd || column < 0 || static_cast<size_t>(column) >= m_hWnd->columns.size()) return FALSE;
  m_hWnd->columns.erase(m_hWnd->columns.begin() + column);
  // Cells to the right move one place left, keeping them under their headings.
  for (auto& row : m_hWnd->rows)
    if (row.size() > static_cast<size_t>(column)) row.erase(row.begin() + column);
  return TRUE;
}

int CListCtrl::GetColumnCount() const {
  return m_hWnd ? static_cast<int>(m_hWnd->columns.size()) : 0;
}

BOOL CListCtrl::SetColumnWidth(int column, int width) {
  if (!m_hWnd || column < 0 || static_cast<size_t>(column) >= m_hWnd->columns.size()) return FALSE;
  tListColumn& target = m_hWnd->columns[static_cast<size_t>(column)];
  // Both autosize constants are negative, so they are tested before plain widths; other negative
  // values fail.
  if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
    // The heading sets the minimum only for LVSCW_AUTOSIZE_USEHEADER. A heading of 5 bytes and a
    // widest cell of 10 give max(42, 72) = 72. The result is not updated when rows change later.
    int widest = width == LVSCW_AUTOSIZE_USEHEADER ? MeasureText(target.heading) : 0;
    for (const auto& row : m_hWnd->rows)
      if (row.size() > static_cast<size_t>(column))
        widest = std::max(widest, MeasureText(row[static_cast<size_t>(column)]));
    target.width = widest;
  } else if (width >= 0) {
    target.width = width;
  } else {
    return FALSE;
  }
  return TRUE;
}

int CListCtrl::GetColumnWidth(int column) const {
  if (!m_hWnd || column < 0 || static_cast<size_t>(column) >= m_hWnd->columns.size()) return 0;
  return m_hWnd->columns[static_cast<size_t>(column)].width;
}

int CListCtrl::InsertItem(int item, const char* text) {
  if (!m_hWnd || item < 0) return -1;
  auto& rows = m_hWnd->rows;
  const size_t at = std::min(static_cast<size_t>(item), rows.size());
  // A new row has just its first cell; SetItemText adds the others. Callers should use the
  // returned index, as a position past the end is clamped.
  rows.insert(rows.begin() + static_cast<long>(at), std::vector<std::string>{text ? text : ""});
  return static_cast<int>(at);
}

BOOL CListCtrl::SetItemText(int item, int subItem, const char* text) {
  if (!m_hWnd || item < 0 || subItem < 0 || static_cast<size_t>(item) >= m_hWnd->rows.size())
    return FALSE;
  auto& row = m_hWnd->rows[static_cast<size_t>(item)];
  // The row grows on demand: writing cell 2 of a one-cell row leaves an empty cell 1 between.
  if (row.size() <= static_cast<size_t>(subItem)) row.resize(static_cast<size_t>(subItem) + 1);
  row[static_cast<size_t>(subItem)] = text ? text : "";
  return TRUE;
}

std::string CListCtrl::GetItemText(int item, int subItem) const {
  if (!m_hWnd || item < 0 || subItem < 0 || static_cast<size_t>(item) >= m_hWnd->rows.size())
    return {};
  const auto& row = m_hWnd->rows[static_cast<size_t>(item)];
  return static_cast<size_t>(subItem) < row.size() ? row[static_cast<size_t>(subItem)] : "";
}

int CListCtrl::GetItemCount() const {
  return m_hWnd ? static_cast<int>(m_hWnd->rows.size()) : 0;
}

BOOL CListCtrl::DeleteAllItems() {
  if (!m_hWnd) return FALSE;
  m_hWnd->rows.clear();
  return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  if (!m_hWnd) return 0;
  // The new style replaces all bits, so a caller adding one must combine it with the current
  // style.
  const DWORD previous = m_hWnd->extendedStyle;
  m_hWnd->extendedStyle = style;
  return previous;
}

DWORD CListCtrl::GetExtendedStyle() const {
  return m_hWnd ? m_hWnd->extendedStyle : 0;
}

void CListBox::ResetContent() {
  if (m_hWnd) m_hWnd->items.clear();
}

int CListBox::AddString(const char* text) {
  if (!m_hWnd) return LB_ERR;
  m_hWnd->items.emplace_back(text ? text : "");
  return static_cast<int>(m_hWnd->items.size() - 1);
}

int CListBox::GetCount() const {
  return m_hWnd ? static_cast<int>(m_hWnd->items.size()) : 0;
}

void CListBox::GetText(int index, std::string& text) const {
  text.clear();
  if (m_hWnd && index >= 0 && static_cast<size_t>(index) < m_hWnd->items.size())
    text = m_hWnd->items[static_cast<size_t>(index)];
}

void CComboBox::ResetContent() {
  if (!m_hWnd) return;
  m_hWnd->items.clear();
  // The old index would otherwise point into a list that no longer has that entry.
  m_hWnd->selection = -1;
}

int CComboBox::AddString(const char* text) {
  if (!m_hWnd) return CB_ERR;
  m_hWnd->items.emplace_back(text ? text : "");
  return static_cast<int>(m_hWnd->items.size() - 1);
}

int CComboBox::GetCount() const {
  return m_hWnd ? static_cast<int>(m_hWnd->items.size()) : 0;
}

int CComboBox::GetCurSel() const {
  return m_hWnd && m_hWnd->selection >= 0 ? m_hWnd->selection : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
  if (!m_hWnd) return CB_ERR;
  // A bad index also clears the earlier selection: with two entries, index 2 leaves nothing
  // selected.
  if (index < 0 || static_cast<size_t>(index) >= m_hWnd->items.size()) {
    m_hWnd->selection = -1;
    return CB_ERR;
  }
  m_hWnd->selection = index;
  return index;
}

void CComboBox::GetLBText(int index, std::string& text) const {
  text.clear();
  if (m_hWnd && index >= 0 && static_cast<size_t>(index) < m_hWnd->items.size())
    text = m_hWnd->items[static_cast<size_t>(index)];
}

void CComboBox::SelectByUser(int index) {
  if (!m_hWnd) return;
  // The selection changes before the message goes out, so a handler that asks GetCurSel sees the
  // new entry. The message is sent even if the index was the same or out of range.
  SetCurSel(index);
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(GetDlgCtrlID()), CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(m_hWnd));
}

void CButton::Click() {
  if (!m_hWnd) return;
  // The low word carries the control id and the high word the notification code, which is how a
  // message map finds its handler.
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(GetDlgCtrlID()), BN_CLICKED),
                        reinterpret_cast<LPARAM>(m_hWnd));
}
