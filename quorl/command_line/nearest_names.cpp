/*
 * Finds likely corrections for a mistyped word and phrases them as the end of an error message.
 * NearestNames compares the word with the names by edit distance and falls back on names that
 * begin with it; DidYouMean takes its result.
 */
#include "quorl/command_line/nearest_names.h"

#include <algorithm>
#include <cstddef>

namespace quorl {
namespace {

// Damerau-Levenshtein distance, as far as adjacent swaps: a transposed
// pair of letters ("exprot") is one slip, not two.
size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the cost of turning the first i letters of a into the first j of b.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string_view> NearestNames(std::string_view word,
                                           std::span<const std::string_view> names) {
  // Words of the command line are short; a long one is no slip of a name.
  constexpr size_t kLongest = 64;
  std::vector<std::string_view> nearest;
  if (word.size() > kLongest) return nearest;
  // Starts above the largest distance accepted, 2; a smaller one later empties the list, an equal
  // one adds to it.
  size_t best = 3;
  for (const std::string_view name : names) {
    const size_t distance = EditDistance(word, name);
    // A three-letter name allows one slip, a four-letter name two.
    if (distance > 2 || 2 * distance > name.size() || distance > best) continue;
    if (distance < best) nearest.clear();
    best = distance;
    nearest.push_back(name);
  }
  // "ti" is six letters away from "timeline" and is found by its beginning instead.
  if (!nearest.empty() || word.size() < 2) return nearest;
  for (const std::string_view name : names)
    if (name.starts_with(word)) nearest.push_back(name);
  return nearest;
}

std::string DidYouMean(std::span<const std::string_view> nearest) {
  if (nearest.empty()) return {};
  std::string text = "; did you mean ";
  for (size_t at = 0; at < nearest.size(); ++at) {
    if (at > 0) text += at + 1 == nearest.size() ? " or " : ", ";
    text += "\"" + std::string(nearest[at]) + "\"";
  }
  return text + "?";
}

}  // namespace quorl
