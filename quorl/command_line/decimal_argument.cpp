/*
 * Turns one command-line word into a bounded integer, testing its form before its range so that
 * each kind of failure gets its own message.
 */
#include "quorl/command_line/decimal_argument.h"

#include <charconv>

namespace quorl {

std::optional<int64_t> ParseDecimal(std::string_view option, std::string_view text, int64_t min,
                                    int64_t max, std::string& error) {
  const std::string named = std::string(option) + ": ";
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  // from_chars would read "12x" as 12 and stop there; a lone "-" leaves digits empty and fails
  // here too.
  const bool decimal =
      !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (!decimal) {
    error = named + "\"" + std::string(text) + "\" is not a decimal number";
    return std::nullopt;
  }
  int64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // On overflow from_chars leaves value at 0, which the bounds may allow, so status is tested as
  // well.
  if (status != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    error = named + std::string(text) + " is out of range (" + std::to_string(min) + " to " +
            std::to_string(max) + ")";
    return std::nullopt;
  }
  return value;
}

}  // namespace quorl
