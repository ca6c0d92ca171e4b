// The names nearest to a word that is none of them, for "did you mean".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// The names at the least edit distance from word (a letter put in, left out,
// changed, or two side by side swapped), when that is at most 2 and at most
// half the name; else those that begin with word, given 2 letters or more.
// In their order among names.
std::vector<std::string_view> NearestNames(std::string_view word,
                                           std::span<const std::string_view> names);

// "; did you mean "a"?", "; did you mean "a" or "b"?", or empty for none.
std::string DidYouMean(std::span<const std::string_view> nearest);

}  // namespace quorl
