// The call's pages on the host's property sheet.
#include <cstring>
#include <new>
#include <string>

#include "host/quorl_utility.h"
#include "platform/afx_property_sheet.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/pages/visa_page_buffer.h"
#include "plugins/visa/pages/visa_page_input.h"
#include "plugins/visa/pages/visa_page_output.h"

namespace nQuorlLog210 {

namespace {

// The host's text for the sheet's title; it lies in the host's resources.
constexpr unsigned kIdsCallProperties = 41190;
// A call whose function the host could not identify.
constexpr int kUnknownFunction = -1;

// The page, when its run-time class is the one of that name. The name
// decides, as for pages of any other library; the cast only guards against
// a foreign class that borrowed it.
template <typename Page>
Page* PageOfClass(CPropertyPage* page, const char* className) {
  const CRuntimeClass* runtimeClass = page ? page->GetRuntimeClass() : nullptr;
  if (!runtimeClass || !runtimeClass->m_lpszClassName ||
      std::strcmp(runtimeClass->m_lpszClassName, className) != 0)
    return nullptr;
  return dynamic_cast<Page*>(page);
}

// Whether a page coming off the sheet is kept for reuse: it is when it is
// of the class, the class is wanted and no page of it is kept yet.
template <typename Page>
bool KeepPage(CPropertyPage* page, const char* className, bool wanted, Page*& kept) {
  if (!wanted || kept) return false;
  kept = PageOfClass<Page>(page, className);
  return kept != nullptr;
}

// Puts the kept page, or a new one, on the sheet, to be rebuilt when it
// becomes active.
template <typename Page>
void AddPage(CPropertySheet& sheet, bool wanted, Page* kept) {
  if (!wanted) return;
  Page* page = kept ? kept : new (std::nothrow) Page;
  if (!page) return;
  page->m_bRefresh = true;
  sheet.AddPage(page);
}

}  // namespace

void CVISACall::ShowProperties(CPropertySheet* sheet) const {
  CWaitCursor wait;
  if (!sheet) return;

  const IQuorlLogger* input = GetInputLogger();
  const IQuorlLogger* output = GetOutputLogger();
  const bool wantInput =
      input && input->GetArgCount() > 0 && input->GetFunctionId() != kUnknownFunction;
  const bool wantOutput = output && output->GetArgCount() > 0;
  const bool wantBuffer = !m_bufferList.empty();

  // The host's page stays active while the others are exchanged.
  const int active = sheet->GetActiveIndex();
  sheet->SetActivePage(0);

  CVISAPageInput* inputPage = nullptr;
  CVISAPageOutput* outputPage = nullptr;
  CVISAPageBuffer* bufferPage = nullptr;
  while (sheet->GetPageCount() > 1) {
    CPropertyPage* page = sheet->GetPage(1);
    const bool kept = KeepPage(page, "CVISAPageInput", wantInput, inputPage) ||
                      KeepPage(page, "CVISAPageOutput", wantOutput, outputPage) ||
                      KeepPage(page, "CVISAPageBuffer", wantBuffer, bufferPage);
    sheet->RemovePage(1);
    if (!kept) delete page;
  }

  AddPage(*sheet, wantInput, inputPage);
  AddPage(*sheet, wantOutput, outputPage);
  AddPage(*sheet, wantBuffer, bufferPage);

  int index = active;
  if (index >= sheet->GetPageCount()) index = sheet->GetPageCount() - 1;
  if (index < 0) index = 0;
  sheet->SetActivePage(index);

  std::string title = CQuorlUtility::LoadStringA(kIdsCallProperties);
  if (input && input->GetFunctionId() != kUnknownFunction) {
    const char* function = input->GetFunctionName();
    const std::string text = title;
    CQuorlUtility::sprintf(title, "%s: %s", text.c_str(), function ? function : "");
  }
  sheet->SetTitle(title.c_str(), 0);
}

}  // namespace nQuorlLog210
