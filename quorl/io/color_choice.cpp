/*
 * Settles the answer in order of precedence: an explicit mode wins, then the environment can
 * refuse, and the terminal test comes last.
 */
#include "quorl/io/color_choice.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace quorl {

std::optional<bool> ColorWanted(std::string_view mode, int fd) {
  if (mode == "always") return true;
  if (mode == "never") return false;
  if (mode != "auto") return std::nullopt;
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor && *noColor) return false;
  const char* term = std::getenv("TERM");
  if (term && std::string_view(term) == "dumb") return false;
  // isatty also gives 0 on an error, so a bad fd means no colour.
  return isatty(fd) == 1;
}

}  // namespace quorl
