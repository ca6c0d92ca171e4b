/*
 * Holds the rows that tie a command's name to its needs, options and function, and answers lookups
 * on them. A row points to an array of OptionUse, which refers to option objects shared between
 * commands. OptionsOf assembles a command's full list from its row, the recorders' options and the
 * program's; FindCommand and UnknownCommand deal with a typed name. The tables are constant and
 * live as long as the program, so spans and pointers into them stay valid.
 */
#include "quorl/command_table.h"

#include <algorithm>

#include "quorl/command_line/nearest_names.h"
#include "quorl/commands/command_functions.h"
#include "quorl/commands/record_command.h"
#include "quorl/commands/replay_command.h"

namespace quorl {
namespace {

// What each command takes: options, then arguments, in the order synopses
// show them. The program's options and -h, --help are added to every row
// that takes them (OptionsOf).
// clang-format off
constexpr OptionUse kListTakes[]     = {{kJson}, {kCsv}, {kTimes}, {kMessages}, {kColor}, {kFilter}, {kCapture}};
constexpr OptionUse kExportTakes[]   = {{kUse}, {kJson}, {kOmitBuffers}, {kFilter}, {kCapture}};
// A second member replaces the option's own help for this command; the option is still the same
// object, so comparisons by address hold.
constexpr OptionUse kPropsTakes[]    = {{kJson, "One JSON object per call, with every control of every page"}, {kPage}, {kBuffer}, {kClick}, {kCapture}, {kCalls}};
constexpr OptionUse kStatsTakes[]    = {{kBy}, {kInclusive}, {kJson, "One JSON object per row"}, {kCsv}, {kFilter}, {kCapture}};
constexpr OptionUse kTimelineTakes[] = {{kTimelineFile}, {kNoArgs}, {kFilter}, {kCapture}};
constexpr OptionUse kViewTakes[]     = {{kPort}, {kListen}, {kNoOpen}, {kFilter, "Start the page with the list filtered by EXPR (see below)"}, {kCapture}};
constexpr OptionUse kTalkTakes[]     = {{kChannel}, {kJson, "One JSON object per message"}, {kCsv}, {kBlocks}, {kFilter}, {kCapture}};
// Two captures take the place of kCapture, so Diff fills in the session's path itself instead of
// calling SessionOf.
constexpr OptionUse kDiffTakes[]     = {{kContext}, {kLimit}, {kTalk}, {kJson, "One JSON object per hunk"}, {kColor}, {kCaptureA}, {kCaptureB}};
constexpr OptionUse kRecordTakes[]   = {{kRecordFile}, {kKeep}, {kProgram}};
// kPort and kListen are the same options that view takes; their help is replaced because here they
// go with --serve.
constexpr OptionUse kReplayTakes[]   = {
    {kReplayFile},
    {kReport},
    {kTiming},
    {kServe},
    {kPort, "With --serve: the first channel's port, the next channels' the ports after it (default: free ones)"},
    {kListen, "With --serve: the address to listen on (default: 127.0.0.1)"},
    {kCapture, "The capture whose calls answer the program's"},
    {kReplayed},
};
constexpr OptionUse kHelpTakes[]     = {{kTopic}};

constexpr Command kCommands[] = {
    //  name        needs                 takes           run                  summary
    {"list",     eNeeds::kSession,   kListTakes,     commands::List,     "List the captured calls, one line each"                                   },
    {"export",   eNeeds::kSession,   kExportTakes,   commands::Export,   "Export the captured calls as text"                                        },
    {"props",    eNeeds::kSession,   kPropsTakes,    commands::Props,    "Show the property sheets of calls, one call after the other"             },
    {"stats",    eNeeds::kSession,   kStatsTakes,    commands::Stats,    "Count the calls and their time per function or thread"                   },
    {"timeline", eNeeds::kSession,   kTimelineTakes, commands::Timeline, "Write the calls as Chrome trace events, for Perfetto or chrome://tracing"},
    {"view",     eNeeds::kSession,   kViewTakes,     commands::View,     "Show the capture in a web browser"                                        },
    {"talk",     eNeeds::kSession,   kTalkTakes,     commands::Talk,     "Show what the program said to each instrument, and the answers"          },
    {"diff",     eNeeds::kSession,   kDiffTakes,     commands::Diff,     "Show what changed between two captures, as a unified diff"               },
    {"record",   eNeeds::kRecorders, kRecordTakes,   RunRecord,          "Run a program and record its calls"                                       },
    {"replay",   eNeeds::kReplayers, kReplayTakes,   RunReplay,          "Run a program with a capture answering in place of its instruments"      },
    {"help",     eNeeds::kNothing,   kHelpTakes,     commands::Help,     "Describe quorl, or one of its commands"                                   },
};

// kHelp and kCommandLine are in this list too, yet IsProgramOption is false for them, so OptionsOf
// does not copy them from here into a command's list.
constexpr OptionUse kProgramTakes[] = {{kPlugin}, {kRegistry}, {kVersion}, {kHelp}, {kCommandLine}};
// clang-format on

}  // namespace

std::span<const Command> Commands() {
  return kCommands;
}

// The match is exact: neither a prefix nor another case finds a row.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

// name goes into the message as typed, so a caller that prints it has to escape it, as Help does.
// "exprot" is one swap away from "export", so its message ends in: did you mean "export"?
std::string UnknownCommand(std::string_view name) {
  std::vector<std::string_view> names;
  for (const Command& command : kCommands) names.push_back(command.name);
  const std::vector<std::string_view> nearest = NearestNames(name, names);
  return "unknown command \"" + std::string(name) + "\"" +
         (nearest.empty() ? "; quorl help lists the commands" : DidYouMean(nearest));
}

std::span<const OptionUse> ProgramOptions() {
  return kProgramTakes;
}

// Compares addresses, so a copy of kPlugin would not count as the program's option.
bool IsProgramOption(const Option& option) {
  return &option == &kPlugin || &option == &kRegistry || &option == &kVersion;
}

// The row is gone through twice, options first and arguments last, so that the shared options land
// between them. The result holds references, not copies: what added points to must outlive the
// returned vector.
std::vector<OptionUse> OptionsOf(const Command& command, std::span<const Option> added) {
  std::vector<OptionUse> options;
  for (const OptionUse& use : command.options)
    if (!IsArgument(use.option)) options.push_back(use);
  // Commands with kReplayers get nothing from added, even when the caller passes it.
  if (command.needs == eNeeds::kRecorders)
    for (const Option& option : added) options.push_back({option});
  options.push_back({kHelp});
  if (command.needs == eNeeds::kSession) {
    for (const OptionUse& use : kProgramTakes)
      if (IsProgramOption(use.option)) options.push_back(use);
  }
  for (const OptionUse& use : command.options)
    if (IsArgument(use.option)) options.push_back(use);
  return options;
}

}  // namespace quorl
