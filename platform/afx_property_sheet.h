// Property sheets and their pages in the framework stand-in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/afx_window.h"

// A page of a property sheet. Its window is made from its dialog template
// the first time the page becomes active (OnInitDialog, which exchanges
// data towards the controls once), then OnSetActive runs; later activations
// run OnSetActive only. Taking the page off a sheet destroys its window and
// keeps the object.
class QUORL_PLATFORM_API CPropertyPage : public CWnd {
  DECLARE_DYNCREATE(CPropertyPage)

 public:
  explicit CPropertyPage(UINT templateId = 0);
  ~CPropertyPage() override;

  virtual BOOL OnInitDialog();
  // The framework's part: on the first activation of a new window nothing
  // (OnInitDialog has exchanged data), on every later one the data
  // exchange towards the controls.
  virtual BOOL OnSetActive();
  // Exchanges data from the controls.
  virtual BOOL OnKillActive();

  // The caption of the page's template, its tab's text.
  std::string GetCaption() const;
  bool HasWindow() const { return m_window != nullptr; }

  // Used by the sheet: make the window (and run OnInitDialog), destroy it.
  bool CreatePageWindow();
  void DestroyPageWindow();

  UINT m_nIDTemplate;
  // Set while the page's window is new: cleared by its first OnSetActive.
  BOOL m_bFirstSetActive = TRUE;

  static const AFX_MSGMAP* GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;

 private:
  std::unique_ptr<tWindow> m_window;
};

class QUORL_PLATFORM_API CPropertySheet : public CWnd {
 public:
  CPropertySheet();
  ~CPropertySheet() override;

  // The sheet does not own its pages; whoever adds a page removes it.
  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const;
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(const CPropertyPage* page) const;
  int GetActiveIndex() const;
  CPropertyPage* GetActivePage() const;
  // Before the sheet's window exists this only chooses the page; after, the
  // page is activated as a person clicking its tab would.
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);
  void SetTitle(const char* title, UINT style = 0);
  const std::string& GetTitle() const { return m_title; }

  // Makes the sheet's window: the chosen page becomes active.
  BOOL Create();
  bool IsCreated() const { return m_created; }

 private:
  void Activate(int index);

  std::vector<CPropertyPage*> m_pages;
  int m_active = 0;
  bool m_created = false;
  std::string m_title;
};

// Shows the wait cursor while it lives; nests.
class QUORL_PLATFORM_API CWaitCursor {
 public:
  CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  ~CWaitCursor();

  // How many wait cursors are shown now, and how many have been shown.
  static int GetDepth();
  static int GetShownCount();
};
