#include "packaging/man_sections.h"

#include <vector>

#include "quorl/command_line/help_text.h"
#include "quorl/command_table.h"
#include "quorl/filter/filter_grammar.h"

namespace quorl {
namespace {

// go-md2man's markdown: what would be read as markup is escaped.
std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\' || c == '*' || c == '_' || c == '`') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string Bold(std::string_view text) {
  return "**" + Escaped(text) + "**";
}

std::string Italic(std::string_view text) {
  return "*" + Escaped(text) + "*";
}

const Markup kManual{Bold, Italic};

std::string Entries(const std::vector<OptionUse>& uses) {
  std::string text;
  for (const OptionUse& use : uses) {
    std::string help = Escaped(use.Help());
    if (!use.option.env.empty()) help += " (default: **$" + Escaped(use.option.env) + "**)";
    text += (text.empty() ? "" : "\n") + OptionTerm(use.option, kManual) + "\n:   " + help + "\n";
  }
  return text;
}

std::string ProgramEntries() {
  std::vector<OptionUse> uses;
  for (const OptionUse& use : ProgramOptions())
    if (!IsArgument(use.option)) uses.push_back(use);
  return Entries(uses);
}

// A command's own options, and those added to it; -h, --help is the
// program's.
std::string CommandEntries(const Command& command, std::span<const Option> added) {
  std::vector<OptionUse> uses;
  for (const OptionUse& use : OptionsOf(command, added))
    if (!IsArgument(use.option) && !IsProgramOption(use.option) && &use.option != &kHelp)
      uses.push_back(use);
  return Entries(uses);
}

std::string SynopsisLines(std::span<const Option> added) {
  std::string text;
  for (const std::string& line : Synopses(added, kManual, eProgramOptions::kNamed))
    text += (text.empty() ? "" : "\n\n") + line;
  return text;
}

// The grammar as a block of the page: indented, so that it stays as it is.
std::string Grammar() {
  std::string text = "    ";
  for (const char c : std::string_view(kFilterGrammar).substr(0, kFilterGrammar.size() - 1)) {
    text += c;
    if (c == '\n') text += "    ";
  }
  return text;
}

bool IsMarkLetter(char c) {
  return (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

bool FillManPage(std::string_view page, std::span<const Option> added, std::string_view version,
                 std::string& filled, std::string& error) {
  filled.clear();
  for (size_t at = 0; at < page.size();) {
    const size_t mark = page.find('@', at);
    if (mark == std::string_view::npos) {
      filled += page.substr(at);
      break;
    }
    filled += page.substr(at, mark - at);
    // @NAME@ or @NAME word@; any other @ is text.
    size_t end = mark + 1;
    while (end < page.size() && IsMarkLetter(page[end])) ++end;
    const std::string_view name = page.substr(mark + 1, end - mark - 1);
    std::string_view word;
    if (end < page.size() && page[end] == ' ') {
      const size_t start = end + 1;
      end = start;
      while (end < page.size() && page[end] >= 'a' && page[end] <= 'z') ++end;
      word = page.substr(start, end - start);
    }
    if (name.empty() || end >= page.size() || page[end] != '@') {
      filled += '@';
      at = mark + 1;
      continue;
    }
    if (name == "QUORL_SYNOPSIS" && word.empty()) {
      filled += SynopsisLines(added);
    } else if (name == "QUORL_OPTIONS" && word.empty()) {
      filled += ProgramEntries();
    } else if (name == "QUORL_OPTIONS" && FindCommand(word) != nullptr) {
      filled += CommandEntries(*FindCommand(word), added);
    } else if (name == "QUORL_FILTER_GRAMMAR" && word.empty()) {
      filled += Grammar();
    } else if (name == "PROJECT_VERSION" && word.empty()) {
      filled += version;
    } else {
      error = "unknown mark " + std::string(page.substr(mark, end + 1 - mark));
      return false;
    }
    at = end + 1;
  }
  return true;
}

}  // namespace quorl
