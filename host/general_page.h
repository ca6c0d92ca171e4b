// The host's own first page of a call's property sheet.
#pragma once

#include <string>

#include "host/host_export.h"
#include "platform/afx_property_sheet.h"

namespace nQuorlLog210 {

// Shows what every call has, whatever its interface: its number,
// description, status and thread, each a label and a read-only text, from
// the current property call's general-page labels and values. Rows that
// the call gives no label for are hidden.
class QUORL_CLASSES_API CGeneralPage : public CPropertyPage {
  DECLARE_DYNCREATE(CGeneralPage)

 public:
  static constexpr int kRowCount = 4;

  CGeneralPage();
  ~CGeneralPage() override;

  void DoDataExchange(CDataExchange* exchange) override;

 private:
  // Takes labels and values from the current property call.
  void LoadFromCall();
  void ShowRows();

  std::string m_labels[kRowCount];
  std::string m_values[kRowCount];
};

}  // namespace nQuorlLog210
