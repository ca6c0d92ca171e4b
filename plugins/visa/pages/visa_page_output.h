// The Output page of a call's property sheet: the values the call gave
// back, its return value and the sentence that describes it.
#pragma once

#include <string>
#include <vector>

#include "platform/afx_controls.h"
#include "platform/afx_property_sheet.h"
#include "plugins/visa/format/visa_export.h"
#include "plugins/visa/res/resource_ids.h"

class QUORL_VISA_API CVISAPageOutput : public CPropertyPage {
  DECLARE_DYNCREATE(CVISAPageOutput)

 public:
  enum { IDD = IDD_VISA_OUTPUT };

  CVISAPageOutput();
  ~CVISAPageOutput() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;

  // Set by the property sheet when the page is shown for another call: the
  // next activation sets up the columns and reloads the page.
  bool m_bRefresh = true;

 protected:
  void DoDataExchange(CDataExchange* exchange) override;

  void OnContextMenu(CWnd* window, CPoint point);
  BOOL OnHelpInfo(HELPINFO* info);

  // (control id, help id) pairs for context help, ending with a zero pair.
  static const DWORD sm_dwDlgHelpIDs[];

  CListCtrl m_listParameters;
  std::string m_strReturnedLabel;     // 3000
  std::string m_strReturned;          // 3002
  std::string m_strDescriptionLabel;  // 3001
  std::string m_strDescription;       // 3003
  std::vector<std::string> m_names;
  std::vector<std::string> m_values;
  // The page is loaded from the call at the next exchange towards the
  // controls.
  bool m_bFill = false;

  DECLARE_MESSAGE_MAP()
};
