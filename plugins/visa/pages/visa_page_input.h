// The Input page of a call's property sheet: the arguments the call was
// entered with, and help on the attribute or event type it names.
#pragma once

#include <string>
#include <vector>

#include "platform/afx_controls.h"
#include "platform/afx_property_sheet.h"
#include "plugins/visa/format/visa_export.h"
#include "plugins/visa/res/resource_ids.h"

class QUORL_VISA_API CVISAPageInput : public CPropertyPage {
  DECLARE_DYNCREATE(CVISAPageInput)

 public:
  enum { IDD = IDD_VISA_INPUT };

  CVISAPageInput();
  ~CVISAPageInput() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;

  // Set by the property sheet when the page is shown for another call: the
  // next activation sets up the columns and reloads the rows.
  bool m_bRefresh = true;

 protected:
  void DoDataExchange(CDataExchange* exchange) override;

  void OnContextMenu(CWnd* window, CPoint point);
  BOOL OnHelpInfo(HELPINFO* info);
  virtual void OnButtonHelpAttr();
  virtual void OnButtonHelpEvent();

  // (control id, help id) pairs for context help, ending with a zero pair.
  static const DWORD sm_dwDlgHelpIDs[];

  CButton m_buttonHelpAttr;
  CButton m_buttonHelpEvent;
  CListCtrl m_listParameters;
  std::vector<std::string> m_names;
  std::vector<std::string> m_values;
  // The rows are loaded from the call at the next exchange towards the
  // controls.
  bool m_bFill = false;

  DECLARE_MESSAGE_MAP()
};
