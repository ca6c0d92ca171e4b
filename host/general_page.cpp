/*
 * Moves the current property call's labels and values into four rows of controls, through the
 * dialog data exchange. On the way to the controls, DoDataExchange first reads the labels they
 * show, lets LoadFromCall replace them, writes both texts and then has ShowRows hide the rows
 * without a label.
 */
#include "host/general_page.h"

#include <vector>

#include "host/host_resources.h"
#include "host/quorl_list_ctrl.h"
#include "host/zeb_call.h"

namespace nQuorlLog210 {

namespace {
// Indexed by row in step with kValueIds and with the labels and values a call returns.
constexpr int kLabelIds[CGeneralPage::kRowCount] = {
    IDC_GENERAL_NUMBER_LABEL, IDC_GENERAL_DESCRIPTION_LABEL, IDC_GENERAL_STATUS_LABEL,
    IDC_GENERAL_THREAD_LABEL};
constexpr int kValueIds[CGeneralPage::kRowCount] = {IDC_GENERAL_NUMBER, IDC_GENERAL_DESCRIPTION,
                                                    IDC_GENERAL_STATUS, IDC_GENERAL_THREAD};
}  // namespace

IMPLEMENT_DYNCREATE(CGeneralPage, CPropertyPage)

CGeneralPage::CGeneralPage() : CPropertyPage(IDD_GENERAL_PAGE) {}

CGeneralPage::~CGeneralPage() = default;

void CGeneralPage::DoDataExchange(CDataExchange* exchange) {
  CPropertyPage::DoDataExchange(exchange);
  if (!exchange) return;
  const bool toControls = !exchange->m_bSaveAndValidate;
  // The labels are read too, so that a page without a call keeps the
  // template's.
  if (toControls) {
    for (int row = 0; row < kRowCount; ++row) {
      if (CWnd* label = GetDlgItem(kLabelIds[row])) label->GetWindowText(m_labels[row]);
    }
    LoadFromCall();
  }
  // Runs in both directions: when saving, it reads the controls back into the members.
  for (int row = 0; row < kRowCount; ++row) {
    DDX_Text(exchange, kLabelIds[row], m_labels[row]);
    DDX_Text(exchange, kValueIds[row], m_values[row]);
  }
  if (toControls) ShowRows();
}

void CGeneralPage::LoadFromCall() {
  const CZebCall* call = IQuorlListCtrl::GetCurrentPropertyCall();
  if (!call) {
    // Only the values are emptied; m_labels keeps what was just read from the controls.
    for (std::string& value : m_values) value.clear();
    return;
  }
  std::vector<std::string> labels;
  std::vector<std::string> values;
  call->GetGeneralPageInfo(labels);
  call->GetGeneralPageData(values);
  for (size_t row = 0; row < static_cast<size_t>(kRowCount); ++row) {
    // A call may return fewer than kRowCount entries: with two labels, rows 2 and 3 get empty ones
    // and are hidden. An empty label gets no colon, since ShowRows tests for emptiness.
    std::string label = row < labels.size() ? labels[row] : std::string();
    // The page sets its labels off from their texts.
    if (!label.empty() && label.back() != ':') label += ':';
    m_labels[row] = std::move(label);
    m_values[row] = row < values.size() ? values[row] : std::string();
  }
}

void CGeneralPage::ShowRows() {
  for (int row = 0; row < kRowCount; ++row) {
    const int show = m_labels[row].empty() ? SW_HIDE : SW_SHOW;
    if (CWnd* label = GetDlgItem(kLabelIds[row])) label->ShowWindow(show);
    if (CWnd* value = GetDlgItem(kValueIds[row])) value->ShowWindow(show);
  }
}

}  // namespace nQuorlLog210
