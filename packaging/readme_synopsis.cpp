#include "packaging/readme_synopsis.h"

#include "quorl/command_line/help_text.h"

namespace quorl {

namespace {

constexpr std::string_view kHeading = "\n## Using quorl\n";
constexpr std::string_view kFence = "```\n";

}  // namespace

std::string ReadmeSynopsis(std::span<const Option> added) {
  std::string text;
  for (const std::string& line : Synopses(added, kPlainText, eProgramOptions::kListed))
    text += line + "\n";
  return text;
}

bool ReplaceReadmeSynopsis(std::string_view readme, std::string_view synopsis,
                           std::string& replaced, std::string& error) {
  const size_t heading = readme.find(kHeading);
  // The first block after the heading, its fences on lines of their own.
  const size_t open = heading == std::string_view::npos
                          ? std::string_view::npos
                          : readme.find("\n" + std::string(kFence), heading + 1);
  const size_t begin = open == std::string_view::npos ? open : open + 1 + kFence.size();
  const size_t close =
      begin == std::string_view::npos ? begin : readme.find("\n" + std::string(kFence), begin - 1);
  if (close == std::string_view::npos) {
    error = "no block of text after the heading \"## Using quorl\"";
    return false;
  }
  replaced = std::string(readme.substr(0, begin)) + std::string(synopsis) +
             std::string(readme.substr(close + 1));
  return true;
}

}  // namespace quorl
