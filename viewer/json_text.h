// Writing the program's texts as JSON strings.
#pragma once

#include <string>
#include <string_view>

namespace quorl {

// Appends text as a JSON string, quotes included. Each byte stands for the
// character of the same number (U+0000 to U+00FF), as captures read them, so
// no byte is lost: bytes below 0x20 and above 0x7E are written as \u00XX.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace quorl
