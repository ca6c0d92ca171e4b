// Short texts for simdjson's errors, so that the reader's messages stay the
// same across its versions.
#pragma once

#include <simdjson.h>

#include <string>

namespace quorl::capture {

std::string JsonErrorText(simdjson::error_code error);

}  // namespace quorl::capture
