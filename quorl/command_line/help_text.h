// The texts made from the command table: synopses, in plain text or with
// the man page's markup, --help of quorl and of each command, and the short
// usage of quorl alone.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/command_line/command_options.h"

namespace quorl {

struct Command;

// How a synopsis marks the words to type as they stand (names, "--") and
// the names of values; plain text marks neither.
struct Markup {
  std::string (*literal)(std::string_view);
  std::string (*value)(std::string_view);
};
extern const Markup kPlainText;

// Where a synopsis has the program's options: "[PROGRAM OPTIONS]", or each
// of them ("[--plugin PATH] [--registry FILE]").
enum class eProgramOptions { kNamed, kListed };

// A command's line: quorl, the program's options when it takes them, the
// command, its options (with added, the recorders', after its own) and its
// arguments.
std::string Synopsis(const Command& command, std::span<const Option> added, const Markup& markup,
                     eProgramOptions programOptions);
// Every command's line, in the table's order, then --version's.
std::vector<std::string> Synopses(std::span<const Option> added, const Markup& markup,
                                  eProgramOptions programOptions);

// An option as a list of options shows it: "-o, --output CAPTURE",
// "--by function|thread", an argument's name.
std::string OptionTerm(const Option& option, const Markup& markup);

// quorl --help (and quorl help): the commands, the program's options and
// the grammar of --filter.
std::string ProgramHelp();
// quorl COMMAND --help (and quorl help COMMAND).
std::string CommandHelp(const Command& command, std::span<const Option> added);
// What quorl alone writes on standard error.
std::string Usage();

}  // namespace quorl
