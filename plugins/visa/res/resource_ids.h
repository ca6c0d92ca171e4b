// Ids of the plug-in's resources.
#pragma once

// String table.
constexpr unsigned IDS_NO_HELP_AVAILABLE = 43000;
constexpr unsigned IDS_BUFFER_CONTENTS = 43001;
constexpr unsigned IDS_BUFFER_CONTENTS_ABBREVIATED = 43002;
constexpr unsigned IDS_FUNCTION_RETURNED = 43003;
constexpr unsigned IDS_STATUS_DESCRIPTION = 43004;
constexpr unsigned IDS_COLUMN_PARAMETER = 43005;
constexpr unsigned IDS_COLUMN_VALUE = 43006;
constexpr unsigned IDS_STATUS_LINE_FORMAT = 43007;

// Dialog templates of the property pages.
constexpr unsigned IDD_VISA_INPUT = 604;
constexpr unsigned IDD_VISA_BUFFER = 605;
constexpr unsigned IDD_VISA_OUTPUT = 606;

// Controls of the property pages. Their context-help ids are 0x10000 above.
constexpr int IDC_STATIC_RETURNED = 3000;
constexpr int IDC_STATIC_DESCRIPTION = 3001;
constexpr int IDC_EDIT_RETURNED = 3002;
constexpr int IDC_EDIT_DESCRIPTION = 3003;
constexpr int IDC_LIST_PARAMETERS = 3004;
constexpr int IDC_COMBO_BUFFER = 3005;
constexpr int IDC_STATIC_BUFFER_PARAMETER = 3006;
constexpr int IDC_LIST_BUFFER_CONTENTS = 3007;
constexpr int IDC_GROUP_BUFFER_CONTENTS = 3008;
constexpr int IDC_BUTTON_HELP_ATTR = 3009;
constexpr int IDC_BUTTON_HELP_EVENT = 3010;
