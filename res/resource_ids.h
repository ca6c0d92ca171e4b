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
// Windows groups string resources in blocks of 16 ids; this is the last of block 42992 to 43007,
// so 43008 starts another.
constexpr unsigned IDS_STATUS_LINE_FORMAT = 43007;
