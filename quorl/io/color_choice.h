// --color=auto|always|never: whether output is coloured.
#pragma once

#include <optional>
#include <string_view>

namespace quorl {

// "always", "never", or "auto": colour only when fd is a terminal, NO_COLOR
// is unset or empty and TERM is not "dumb". Empty for any other mode.
std::optional<bool> ColorWanted(std::string_view mode, int fd);

}  // namespace quorl
