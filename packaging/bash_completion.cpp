#include "packaging/bash_completion.h"

#include <string_view>
#include <vector>

#include "quorl/command_line/argument_parser.h"
#include "quorl/command_table.h"

namespace quorl {
namespace {

// What an option's value or an argument takes, as the script's
// _quorl_complete reads it; empty for a flag.
std::string Kind(const Option& option) {
  switch (option.takes.kind) {
    case eTakes::kNothing:
      return {};
    case eTakes::kPath:
      return "files";
    case eTakes::kWords:
      return "words " + std::string(option.takes.words);
    case eTakes::kCommand:
      return "commands";
    case eTakes::kProgram:
      return "program";
    case eTakes::kText:
    case eTakes::kDecimal:
      break;
  }
  return "text";
}

// The script's rows for one command ("" for the words before a command).
struct Rows {
  std::string options;    // _quorl_options
  std::string takes;      // _quorl_takes
  std::string arguments;  // _quorl_argument
};

Rows RowsOf(std::string_view name, std::span<const OptionUse> uses) {
  std::string options;
  std::string takes;
  std::string arguments;
  for (const OptionUse& use : uses) {
    const Option& option = use.option;
    if (IsArgument(option)) {
      // No argument takes words: one word each, "+" for one that repeats.
      if (!arguments.empty()) arguments += " ";
      arguments += Kind(option);
      if (option.count == eCount::kOneOrMore) arguments += "+";
      continue;
    }
    const std::vector<std::string_view> names = NamesOf(option);
    options += (options.empty() ? "" : " ") + std::string(names.back());
    if (option.takes.kind == eTakes::kNothing) continue;
    std::string pattern;
    for (const std::string_view each : names)
      pattern += (pattern.empty() ? "" : "|") + std::string(each);
    takes += "        " + pattern + ") echo \"" + Kind(option) + "\" ;;\n";
  }
  const std::string label = name.empty() ? "\"\"" : std::string(name);
  return {"    " + label + ") echo \"" + options + "\" ;;\n",
          "    " + label + ")\n      case $2 in\n" + takes + "      esac ;;\n",
          "    " + label + ") takes=\"" + arguments + "\" ;;\n"};
}

// The part of the script that is the same for any table.
constexpr std::string_view kWalk = R"bash(
# _quorl_argument COMMAND N: what the command's argument N (from 0) takes.
_quorl_argument() {
  local takes
  case $1 in
@ARGUMENTS@  esac
  local kinds=($takes)
  if (($2 < ${#kinds[@]})); then
    echo "${kinds[$2]%+}"
  elif ((${#kinds[@]})) && [[ ${kinds[-1]} == *+ ]]; then
    echo "${kinds[-1]%+}"
  fi
}

# The candidates for $cur (after $prefix) of what TAKES says.
_quorl_complete() {
  case $1 in
    words) shift; COMPREPLY=($(compgen -P "$prefix" -W "$*" -- "$cur")) ;;
    files) COMPREPLY=($(compgen -P "$prefix" -f -- "$cur")) ;;
    commands) COMPREPLY=($(compgen -W "$(_quorl_commands)" -- "$cur")) ;;
    program) COMPREPLY=($(compgen -c -- "$cur")) ;;
    *) COMPREPLY=() ;;
  esac
}

_quorl() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local command="" prefix="" valueof="" word i argument=0 ended=""
  # Readline splits --color=WHEN at the "=" (COMP_WORDBREAKS), or not.
  if [[ $cur == --*=* ]]; then
    valueof=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}
  elif [[ $cur == = && $prev == -* ]]; then
    valueof=$prev cur=""
  elif [[ $prev == = ]] && ((COMP_CWORD > 2)) && [[ ${COMP_WORDS[COMP_CWORD-2]} == -* ]]; then
    valueof=${COMP_WORDS[COMP_CWORD-2]}
  fi
  # The command, and how many of its arguments stand before this word.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -z $ended && $word == -- ]]; then
      [[ -n $command ]] && ended=1
      continue
    fi
    if [[ -z $ended && $word == -?* ]]; then
      if [[ ${COMP_WORDS[i+1]} == = ]]; then
        ((i += 2))
      elif [[ $word != *=* && -n $(_quorl_takes "$command" "$word") ]]; then
        ((i++))
      fi
      continue
    fi
    if [[ -z $command ]]; then
      command=$word
      continue
    fi
    # What follows a program is its arguments.
    if [[ $(_quorl_argument "$command" $argument) == program ]]; then
      COMPREPLY=($(compgen -f -- "$cur"))
      return
    fi
    ((argument++))
  done
  if [[ -n $valueof ]]; then
    _quorl_complete $(_quorl_takes "$command" "$valueof")
  elif [[ -z $ended && $prev == -?* && $prev != *=* && -n $(_quorl_takes "$command" "$prev") ]]; then
    _quorl_complete $(_quorl_takes "$command" "$prev")
  elif [[ -z $ended && $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_quorl_options "$command")" -- "$cur"))
  elif [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$(_quorl_commands) $(_quorl_options "")" -- "$cur"))
  else
    _quorl_complete $(_quorl_argument "$command" $argument)
  fi
}

complete -F _quorl quorl
)bash";

}  // namespace

std::string BashCompletion(std::span<const Option> added) {
  std::string commands;
  std::string options;
  std::string takes;
  std::string arguments;
  // Before a command, the program's options; no argument is completed there.
  std::vector<OptionUse> program;
  for (const OptionUse& use : ProgramOptions())
    if (!IsArgument(use.option)) program.push_back(use);
  std::vector<std::pair<std::string_view, std::vector<OptionUse>>> all = {
      {"", program}
  };
  for (const Command& command : Commands()) {
    commands += (commands.empty() ? "" : " ") + std::string(command.name);
    all.emplace_back(command.name, OptionsOf(command, added));
  }
  for (const auto& [name, uses] : all) {
    const Rows rows = RowsOf(name, uses);
    options += rows.options;
    takes += rows.takes;
    arguments += rows.arguments;
  }
  std::string walk(kWalk);
  walk.replace(walk.find("@ARGUMENTS@"), 11, arguments);
  return "# bash completion for quorl, made from its table of commands and options when\n"
         "# quorl was built: the commands, each command's options, and what options\n"
         "# and arguments take.\n\n"
         "_quorl_commands() {\n  echo \"" +
         commands +
         "\"\n}\n\n"
         "# _quorl_options COMMAND: the options it takes (\"\": before a command).\n"
         "_quorl_options() {\n  case $1 in\n" +
         options +
         "  esac\n}\n\n"
         "# _quorl_takes COMMAND OPTION: what the option's value takes; nothing for a\n"
         "# flag or an option the command does not take.\n"
         "_quorl_takes() {\n  case $1 in\n" +
         takes + "  esac\n}\n" + walk;
}

}  // namespace quorl
