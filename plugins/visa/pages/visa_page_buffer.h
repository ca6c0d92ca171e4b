// The Buffer page of a call's property sheet: a hexadecimal dump of the
// buffer chosen from those the call noted.
#pragma once

#include <string>
#include <vector>

#include "platform/afx_controls.h"
#include "platform/afx_property_sheet.h"
#include "plugins/visa/format/visa_export.h"
#include "plugins/visa/res/resource_ids.h"

class QUORL_VISA_API CVISAPageBuffer : public CPropertyPage {
  DECLARE_DYNCREATE(CVISAPageBuffer)

 public:
  enum { IDD = IDD_VISA_BUFFER };

  CVISAPageBuffer();
  ~CVISAPageBuffer() override;

  BOOL OnSetActive() override;

  // Set by the property sheet when the page is shown for another call: the
  // next activation chooses the first buffer and reloads the page.
  bool m_bRefresh = true;

 protected:
  void DoDataExchange(CDataExchange* exchange) override;

  void OnSelchangeCombo1();
  BOOL OnHelpInfo(HELPINFO* info);
  void OnContextMenu(CWnd* window, CPoint point);

  // (control id, help id) pairs for context help, ending with a zero pair.
  static const DWORD sm_dwDlgHelpIDs[];

  CListBox m_listContents;
  CButton m_groupContents;
  CComboBox m_comboBuffers;
  // Dump lines line up in a fixed-pitch font.
  CFont m_fontContents;
  // The position of the shown buffer in the call's list.
  int m_nSelected = 0;
  // The page is loaded from the call at the next exchange towards the
  // controls.
  bool m_bFill = false;

  DECLARE_MESSAGE_MAP()
};
