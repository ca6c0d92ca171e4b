// The controls of the framework stand-in that dialog templates use.
#pragma once

#include <string>

#include "platform/afx_window.h"

class QUORL_PLATFORM_API CFont : public CObject {
 public:
  // A font of the face at a size in tenths of a point.
  BOOL CreatePointFont(int pointSizeTenths, const char* faceName);

  std::string m_strFaceName;
  int m_nPointSize = 0;
};

// A list view in report mode: columns with headings, rows of texts.
class QUORL_PLATFORM_API CListCtrl : public CWnd {
 public:
  // The width a text takes on screen: a fixed width per character and a
  // margin, as a stand-in for measuring it in the control's font.
  static int MeasureText(const std::string& text);

  int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1);
  BOOL DeleteColumn(int column);
  int GetColumnCount() const;
  // LVSCW_AUTOSIZE: the widest item; LVSCW_AUTOSIZE_USEHEADER: the wider of
  // the widest item and the heading.
  BOOL SetColumnWidth(int column, int width);
  int GetColumnWidth(int column) const;
  int InsertItem(int item, const char* text);
  BOOL SetItemText(int item, int subItem, const char* text);
  std::string GetItemText(int item, int subItem) const;
  int GetItemCount() const;
  BOOL DeleteAllItems();
  DWORD SetExtendedStyle(DWORD style);
  DWORD GetExtendedStyle() const;
};

class QUORL_PLATFORM_API CListBox : public CWnd {
 public:
  void ResetContent();
  int AddString(const char* text);
  int GetCount() const;
  void GetText(int index, std::string& text) const;
};

// A drop-down list.
class QUORL_PLATFORM_API CComboBox : public CWnd {
 public:
  void ResetContent();
  int AddString(const char* text);
  int GetCount() const;
  // CB_ERR when nothing is selected.
  int GetCurSel() const;
  // -1 selects nothing; an index outside the list gives CB_ERR.
  int SetCurSel(int index);
  void GetLBText(int index, std::string& text) const;
  // What a person choosing entry index does: the selection changes and the
  // parent hears of it.
  void SelectByUser(int index);
};

class QUORL_PLATFORM_API CButton : public CWnd {
 public:
  // What a person clicking the button does: the parent hears of it.
  void Click();
};

class QUORL_PLATFORM_API CStatic : public CWnd {};
class QUORL_PLATFORM_API CEdit : public CWnd {};
