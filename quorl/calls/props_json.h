// `quorl props --json`: a property sheet as one JSON object.
#pragma once

#include <string>

#include "quorl/calls/sheet_turn.h"

class CPropertySheet;

namespace quorl {

// The sheet as one JSON object, without a newline; README.md describes it.
std::string FormatPropsJson(const CPropertySheet& sheet, const tSheetTurn& turn);

}  // namespace quorl
