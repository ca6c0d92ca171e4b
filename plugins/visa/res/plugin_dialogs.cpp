// The dialog templates of the Input, Buffer and Output pages.
#include "plugins/visa/res/plugin_dialogs.h"

#include <iterator>

#include "platform/afx_types.h"
#include "plugins/visa/res/resource_ids.h"

namespace {

using K = EControlKind;

// Every page is a child of the sheet, disabled until it is shown.
constexpr DWORD kPageStyle = WS_CHILD | WS_DISABLED | WS_CAPTION;
constexpr int kPageWidth = 244;
constexpr int kPageHeight = 154;
constexpr const char* kPageFont = "MS Sans Serif";
constexpr int kPageFontPoints = 8;

constexpr DWORD kListViewStyle =
    LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP;
constexpr DWORD kButtonStyle = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kDumpStyle = LBS_NOSEL | WS_BORDER | WS_VSCROLL | LBS_DISABLENOSCROLL;
constexpr DWORD kComboStyle = CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr DWORD kLineEditStyle = ES_READONLY | ES_AUTOHSCROLL;
constexpr DWORD kTextEditStyle = ES_READONLY | ES_MULTILINE | WS_VSCROLL;

// clang-format off
constexpr tDialogItem kInputItems[] = {
    // id                   kind            text                  x    y    cx   cy   style
    {IDC_LIST_PARAMETERS,   K::kListView,   nullptr,              5,   10,  235, 105, kListViewStyle},
    {IDC_BUTTON_HELP_ATTR,  K::kPushButton, "Help on &Attribute", 35,  125, 70,  14,  kButtonStyle  },
    {IDC_BUTTON_HELP_EVENT, K::kPushButton, "Help on &Event",     125, 125, 70,  14,  kButtonStyle  },
};

constexpr tDialogItem kBufferItems[] = {
    // id                         kind          text                      x   y    cx   cy   style
    {IDC_GROUP_BUFFER_CONTENTS,   K::kGroupBox, "Buffer contents",        4,  5,   236, 140, BS_GROUPBOX},
    {IDC_LIST_BUFFER_CONTENTS,    K::kListBox,  nullptr,                  10, 17,  224, 105, kDumpStyle },
    {IDC_COMBO_BUFFER,            K::kComboBox, nullptr,                  84, 125, 107, 44,  kComboStyle},
    {IDC_STATIC_BUFFER_PARAMETER, K::kStatic,   "Contents of parameter:", 10, 127, 72,  10,  SS_LEFT    },
};

constexpr tDialogItem kOutputItems[] = {
    // id                    kind          text                   x   y    cx   cy  style
    {IDC_LIST_PARAMETERS,    K::kListView, nullptr,               5,  10,  235, 80, kListViewStyle},
    {IDC_STATIC_RETURNED,    K::kStatic,   "Function Returned:",  5,  98,  61,  9,  SS_LEFT       },
    {IDC_EDIT_RETURNED,      K::kEdit,     nullptr,               67, 98,  175, 12, kLineEditStyle},
    {IDC_STATIC_DESCRIPTION, K::kStatic,   "Status Description:", 5,  110, 61,  9,  SS_LEFT       },
    {IDC_EDIT_DESCRIPTION,   K::kEdit,     nullptr,               67, 110, 170, 40, kTextEditStyle},
};
// clang-format on

}  // namespace

// clang-format off
const tDialogTemplate g_visaPluginDialogs[kVisaPluginDialogCount] = {
    // id             caption   cx          cy           font       points           style       items         count
    {IDD_VISA_INPUT,  "Input",  kPageWidth, kPageHeight, kPageFont, kPageFontPoints, kPageStyle, kInputItems,  std::size(kInputItems) },
    {IDD_VISA_BUFFER, "Buffer", kPageWidth, kPageHeight, kPageFont, kPageFontPoints, kPageStyle, kBufferItems, std::size(kBufferItems)},
    {IDD_VISA_OUTPUT, "Output", kPageWidth, kPageHeight, kPageFont, kPageFontPoints, kPageStyle, kOutputItems, std::size(kOutputItems)},
};
// clang-format on
