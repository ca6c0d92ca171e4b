// quorl's commands, one row each: its name, what it needs, the options it
// takes (command_options.h), the one function that runs it and its summary.
// main finds the row and hands it its arguments; help, the man page and the
// completion are made from the same rows.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/calls/capture_session.h"
#include "quorl/command_line/argument_parser.h"
#include "quorl/command_line/command_options.h"
#include "quorl/filter/call_filter.h"

namespace quorl {

class RecorderDescriptions;

// What a command needs before it runs.
enum class eNeeds {
  kNothing,
  kSession,    // a capture read through the plug-in: the program's options apply
  kRecorders,  // the recorders' descriptions, which add options of their own
  kReplayers,  // the recorders' descriptions, for their replay mode: no options of theirs
};

constexpr bool NeedsDescriptions(eNeeds needs) {
  return needs == eNeeds::kRecorders || needs == eNeeds::kReplayers;
}

// An option as a command takes it: its help there, when the option's own
// does not say what it does for this command.
struct OptionUse {
  const Option& option;
  std::string_view help = {};

  std::string_view Help() const { return help.empty() ? option.help : help; }
};

struct Command;

// What a command's function is given: its parsed arguments and what its
// row says it needs.
struct Invocation {
  const Command& command;
  const Arguments& arguments;
  SessionOptions session;                 // kSession: the plug-in and the settings
  const std::optional<CallFilter>& filter;  // --filter, parsed before the capture is read
  const RecorderDescriptions* recorders;  // kRecorders
};

struct Command {
  std::string_view name;
  eNeeds needs;
  std::span<const OptionUse> options;  // options first, then the arguments in their order
  int (*run)(const Invocation&);
  std::string_view summary;
};

// Every command, in the order help lists them.
std::span<const Command> Commands();
// The row of that name, or null.
const Command* FindCommand(std::string_view name);
// The message (without "quorl: ") for a name that is no command's: it
// names the nearest ones.
std::string UnknownCommand(std::string_view name);

// The options before the command, and with them the command line itself.
std::span<const OptionUse> ProgramOptions();

// Everything the command takes, in the order help shows it: its own options,
// added (the recorders' options) when it needs the recorders, the help
// option, the program's options when it reads a capture, then its arguments.
std::vector<OptionUse> OptionsOf(const Command& command, std::span<const Option> added = {});

// Whether the option is one of the program's.
bool IsProgramOption(const Option& option);

}  // namespace quorl
