// Numbers on quorl's command line: decimal only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorl {

// text as a decimal integer from min to max: digits, with a '-' before them
// for a negative number, and nothing else; so "035" is 35, and "0x11",
// "+1", " 1" and "1e3" are not numbers. Empty when text is not one, or out
// of range; why goes to error, as a message naming the option.
std::optional<int64_t> ParseDecimal(std::string_view option, std::string_view text, int64_t min,
                                    int64_t max, std::string& error);

}  // namespace quorl
