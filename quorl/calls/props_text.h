// `quorl props`: a property sheet laid out as text.
#pragma once

#include <string>

#include "quorl/calls/sheet_turn.h"

class CPropertySheet;

namespace quorl {

// The sheet as text: a head of three lines (call, title, tabs), each page
// after an empty line, the help requests and messages after another, and an
// empty line at the end. README.md describes the layout.
std::string FormatPropsText(const CPropertySheet& sheet, const tSheetTurn& turn);

}  // namespace quorl
