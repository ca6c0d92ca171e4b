#include "host/host_resources.h"

#include <iterator>

#include "platform/afx_types.h"
#include "platform/resource_chain.h"

namespace {

using K = EControlKind;

// Sorted by id.
constexpr tStringResource kStrings[] = {
    {IDS_CALL_PROPERTIES, "Call Properties"},
};

// The size, font and style of every property page.
constexpr DWORD kPageStyle = WS_CHILD | WS_DISABLED | WS_CAPTION;
constexpr DWORD kLineStyle = ES_READONLY | ES_AUTOHSCROLL | WS_BORDER;
constexpr DWORD kTextStyle = ES_READONLY | ES_MULTILINE | WS_VSCROLL | WS_BORDER;

// Each label stands level with its text; the description may take lines.
// clang-format off
constexpr tDialogItem kGeneralItems[] = {
    // id                            kind       text            x   y   cx   cy  style
    {IDC_GENERAL_NUMBER_LABEL,      K::kStatic, "Number:",      5,  10, 60,  9,  SS_LEFT   },
    {IDC_GENERAL_NUMBER,            K::kEdit,   nullptr,        67, 8,  170, 12, kLineStyle},
    {IDC_GENERAL_DESCRIPTION_LABEL, K::kStatic, "Description:", 5,  26, 60,  9,  SS_LEFT   },
    {IDC_GENERAL_DESCRIPTION,       K::kEdit,   nullptr,        67, 24, 170, 40, kTextStyle},
    {IDC_GENERAL_STATUS_LABEL,      K::kStatic, "Status:",      5,  70, 60,  9,  SS_LEFT   },
    {IDC_GENERAL_STATUS,            K::kEdit,   nullptr,        67, 68, 170, 12, kLineStyle},
    {IDC_GENERAL_THREAD_LABEL,      K::kStatic, "Thread:",      5,  86, 60,  9,  SS_LEFT   },
    {IDC_GENERAL_THREAD,            K::kEdit,   nullptr,        67, 84, 170, 12, kLineStyle},
};

constexpr tDialogTemplate kDialogs[] = {
    // id              caption    cx   cy   font             points  style       items          count
    {IDD_GENERAL_PAGE, "General", 244, 154, "MS Sans Serif", 8,      kPageStyle, kGeneralItems, std::size(kGeneralItems)},
};
// clang-format on

}  // namespace

const tResourceTable g_hostResources = {kStrings, std::size(kStrings), kDialogs,
                                        std::size(kDialogs)};

void RegisterHostResources() {
  static tModuleInstance program{"quorl", nullptr, &g_hostResources};
  AfxSetAppInstance(&program);
}
