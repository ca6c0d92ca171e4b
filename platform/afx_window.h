// Windows and data exchange of the framework stand-in: a headless model that
// holds what a person would see, for the program and the tests to read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/afx_object.h"
#include "platform/module_instance.h"
#include "platform/platform_export.h"

class CDataExchange;
class CFont;

// A C++ object that stands for a window. Member controls of a dialog are
// attached to the dialog's items by data exchange; other windows get a
// plain CWnd of their own when asked for.
class QUORL_PLATFORM_API CWnd : public CObject {
  // Windows carry run-time class information, so that the classes derived
  // from them can name them as their base.
  DECLARE_DYNCREATE(CWnd)

 public:
  CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  // The object attached to the window, or a plain one owned by it.
  static CWnd* FromHandle(HWND window);
  BOOL Attach(HWND window);
  HWND Detach();

  int GetDlgCtrlID() const;
  CWnd* GetDlgItem(int id) const;
  CWnd* GetParent() const;
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  void SetWindowText(const char* text);
  void GetWindowText(std::string& text) const;
  void SetFont(CFont* font, BOOL redraw = TRUE);
  void Invalidate(BOOL erase = TRUE);

  // Routes the message through the message maps of the attached object.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Runs DoDataExchange: towards the controls (FALSE) or from them (TRUE).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  virtual void DoDataExchange(CDataExchange* exchange);

  // Handlers that a message map can name; these defaults do nothing.
  void OnContextMenu(CWnd* window, CPoint point);
  BOOL OnHelpInfo(HELPINFO* info);

  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

struct tListColumn {
  std::string heading;
  int width;
  int format;
};

// The state of one window as a person would see it.
struct QUORL_PLATFORM_API tWindow {
  tWindow();
  ~tWindow();
  tWindow* FindChild(int childId) const;

  int id = 0;
  EControlKind kind = EControlKind::kDialog;
  DWORD style = 0;
  bool visible = true;
  bool enabled = true;
  std::string text;
  int x = 0, y = 0, cx = 0, cy = 0;
  tWindow* parent = nullptr;
  std::vector<std::unique_ptr<tWindow>> children;
  CWnd* attached = nullptr;
  std::unique_ptr<CWnd> plain;  // made by FromHandle when nothing is attached
  // List views.
  std::vector<tListColumn> columns;
  std::vector<std::vector<std::string>> rows;
  DWORD extendedStyle = 0;
  // List and combo boxes.
  std::vector<std::string> items;
  int selection = -1;
  // The font, once one is set.
  std::string fontFace;
  int fontPointTenths = 0;
  int redraws = 0;
};

// Creates the window tree of a dialog template (the dialog itself
// disabled and hidden when its style says so, its controls as they are).
QUORL_PLATFORM_API std::unique_ptr<tWindow> CreateWindowFromTemplate(const tDialogTemplate& dialog);

// The direction and the dialog of one data exchange.
class QUORL_PLATFORM_API CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// Attaches a member control to the dialog's item of that id (once).
QUORL_PLATFORM_API void DDX_Control(CDataExchange* exchange, int id, CWnd& control);
// Copies the item's text to the member when saving, the member's to the
// item otherwise.
QUORL_PLATFORM_API void DDX_Text(CDataExchange* exchange, int id, std::string& value);
