/*
 * Builds the usage and help texts from the command table, so that they follow its rows. OptionsOf
 * and ProgramOptions supply the options, SynopsisTerm and OptionTerm turn each into a term, and
 * Markup's two functions decide how names and values look. Synopsis joins terms into one line,
 * while CommandHelp and ProgramHelp collect them as rows and pad them into columns. Some options
 * are told apart by address, so the code relies on each being a single object that OptionUse
 * refers to.
 */
#include "quorl/command_line/help_text.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "quorl/command_line/argument_parser.h"
#include "quorl/command_table.h"
#include "quorl/filter/filter_grammar.h"

namespace quorl {
namespace {

std::string AsItIs(std::string_view text) {
  return std::string(text);
}

bool IsValueLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A value's text marked: each run of capitals ("PROGRAM OPTIONS", "ARGS")
// is a value's name, each run of other letters and dashes ("--", "thread")
// a word to type; brackets, bars, dots and blanks between stay as they are.
std::string Marked(std::string_view text, const Markup& markup) {
  std::string marked;
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    if (IsValueLetter(text[at])) {
      // A blank is taken in only when another value letter follows it, so "PROGRAM OPTIONS" is
      // marked as one name, while in "ARGS ..." the name ends before the blank.
      while (end < text.size() &&
             (IsValueLetter(text[end]) ||
              (text[end] == ' ' && end + 1 < text.size() && IsValueLetter(text[end + 1]))))
        ++end;
      marked += markup.value(text.substr(at, end - at));
    } else if (std::islower(static_cast<unsigned char>(text[at])) || text[at] == '-') {
      // The first character decides the kind; after it capitals and digits belong to the word as
      // well. "function|thread" gives two literals around a plain bar.
      while (end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
        ++end;
      marked += markup.literal(text.substr(at, end - at));
    } else {
      marked += text[at];
      end = at + 1;
    }
    // end is past at in each branch, since the character that chose the branch also meets its
    // loop's condition; without that the outer loop would not finish.
    at = end;
  }
  return marked;
}

// The option as a synopsis shows it: its first name and its value.
std::string SynopsisTerm(const Option& option, const Markup& markup) {
  if (IsArgument(option)) {
    std::string value = Marked(ValueOf(option), markup);
    // What follows "--" is the program's, whatever it looks like.
    if (option.takes.kind == eTakes::kProgram) value = markup.literal("--") + " " + value;
    switch (option.count) {
      case eCount::kOptional:
        return "[" + value + "]";
      case eCount::kOneOrMore:
        return value + " [" + value + " ...]";
      case eCount::kOne:
        break;
    }
    return value;
  }
  std::string term = markup.literal(NamesOf(option).front());
  if (option.takes.kind != eTakes::kNothing) term += " " + Marked(ValueOf(option), markup);
  return "[" + term + "]";
}

using tRows = std::vector<std::pair<std::string, std::string>>;

size_t WidthOf(const tRows& rows) {
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  return width;
}

// Rows of a list of options: the term, then its help from a column past
// the widest term.
std::string Rows(const tRows& rows, size_t width) {
  std::string text;
  // width must be at least the longest term's size: the subtraction is unsigned and would
  // otherwise wrap to a huge padding. With width 10, a term of 6 characters gets 6 blanks.
  for (const auto& [term, help] : rows)
    text += "  " + term + std::string(width + 2 - term.size(), ' ') + help + "\n";
  return text;
}

std::string HelpOf(const OptionUse& use) {
  std::string help(use.Help());
  if (!use.option.env.empty()) help += " (default: $" + std::string(use.option.env) + ")";
  return help;
}

// The program's options, as help lists them.
tRows ProgramOptionRows(bool withHelp) {
  tRows rows;
  for (const OptionUse& use : ProgramOptions()) {
    // CommandHelp passes false for withHelp, because OptionsOf has already put kHelp among the
    // command's own options.
    if (IsArgument(use.option) || (&use.option == &kHelp && !withHelp)) continue;
    rows.emplace_back(OptionTerm(use.option, kPlainText), HelpOf(use));
  }
  return rows;
}

constexpr std::string_view kProgramOptionsHeading =
    "Program options, before or after the command:\n";

}  // namespace

const Markup kPlainText{AsItIs, AsItIs};

std::string OptionTerm(const Option& option, const Markup& markup) {
  if (IsArgument(option)) return Marked(ValueOf(option), markup);
  std::string term;
  for (const std::string_view name : NamesOf(option))
    term += (term.empty() ? "" : ", ") + markup.literal(name);
  if (option.takes.kind != eTakes::kNothing) term += " " + Marked(ValueOf(option), markup);
  return term;
}

std::string Synopsis(const Command& command, std::span<const Option> added, const Markup& markup,
                     eProgramOptions programOptions) {
  std::string line = markup.literal("quorl");
  // Commands that read no capture do not use the program's options, so their line goes straight
  // from quorl to the command's name.
  if (command.needs == eNeeds::kSession) {
    if (programOptions == eProgramOptions::kNamed) {
      line += " [" + markup.value("PROGRAM OPTIONS") + "]";
    } else {
      for (const OptionUse& use : ProgramOptions())
        if (!IsArgument(use.option) && use.option.takes.kind != eTakes::kNothing)
          line += " " + SynopsisTerm(use.option, markup);
    }
  }
  line += " " + markup.literal(command.name);
  for (const OptionUse& use : OptionsOf(command, added)) {
    // Program options have their place before the command, and kHelp would add the same term to
    // each line.
    if (&use.option == &kHelp || IsProgramOption(use.option)) continue;
    line += " " + SynopsisTerm(use.option, markup);
  }
  return line;
}

std::vector<std::string> Synopses(std::span<const Option> added, const Markup& markup,
                                  eProgramOptions programOptions) {
  std::vector<std::string> lines;
  for (const Command& command : Commands())
    lines.push_back(Synopsis(command, added, markup, programOptions));
  // --version acts alone, as a command would.
  std::string version = markup.literal("quorl");
  if (programOptions == eProgramOptions::kNamed) {
    version += " [" + markup.value("PROGRAM OPTIONS") + "]";
  } else {
    version += " " + SynopsisTerm(kPlugin, markup);
  }
  lines.push_back(version + " " + markup.literal("--version"));
  return lines;
}

std::string ProgramHelp() {
  // The + 1 keeps the newline, so the help opens with the whole first line of Usage and drops its
  // list of names, which the table of commands below replaces.
  std::string text = Usage().substr(0, Usage().find('\n') + 1);
  text += "\nquorl shows captures of traced calls through a format plug-in.\n\nCommands:\n";
  tRows commands;
  for (const Command& command : Commands())
    commands.emplace_back(std::string(command.name), std::string(command.summary));
  text += Rows(commands, WidthOf(commands));
  const tRows options = ProgramOptionRows(true);
  text += "\n" + std::string(kProgramOptionsHeading) + Rows(options, WidthOf(options));
  text += "\nquorl help COMMAND describes a command and its options.\n\n";
  return text + std::string(kFilterGrammar);
}

std::string CommandHelp(const Command& command, std::span<const Option> added) {
  std::string text = "usage: " + Synopsis(command, added, kPlainText, eProgramOptions::kNamed) +
                     "\n\n" + std::string(command.summary) + "\n";
  tRows arguments;
  tRows options;
  bool filtered = false;
  // OptionsOf mixes options and arguments with the program's options; the loop sorts the first two
  // apart and leaves the program's to ProgramOptionRows.
  for (const OptionUse& use : OptionsOf(command, added)) {
    if (IsProgramOption(use.option)) continue;
    filtered = filtered || &use.option == &kFilter;
    (IsArgument(use.option) ? arguments : options)
        .emplace_back(OptionTerm(use.option, kPlainText), HelpOf(use));
  }
  const tRows program = command.needs == eNeeds::kSession ? ProgramOptionRows(false) : tRows();
  // One width for the three lists keeps their help texts in the same column under separate
  // headings.
  const size_t width = std::max({WidthOf(arguments), WidthOf(options), WidthOf(program)});
  if (!arguments.empty()) text += "\nArguments:\n" + Rows(arguments, width);
  // This heading needs no test for emptiness, as OptionsOf adds kHelp for each command.
  text += "\nOptions:\n" + Rows(options, width);
  if (!program.empty()) text += "\n" + std::string(kProgramOptionsHeading) + Rows(program, width);
  if (filtered) text += "\n" + std::string(kFilterGrammar);
  return text;
}

std::string Usage() {
  std::string names;
  for (const Command& command : Commands())
    names += (names.empty() ? "" : ", ") + std::string(command.name);
  return "usage: quorl [PROGRAM OPTIONS] " + std::string(kCommandLine.value) +
         "\ncommands: " + names + "\nquorl help [COMMAND] tells more.\n";
}

}  // namespace quorl
