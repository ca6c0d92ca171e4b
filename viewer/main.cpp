// quorl: reads captures of traced calls and shows them through a format
// plug-in.
#include <malloc.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "viewer/call_selection.h"
#include "viewer/capture_session.h"
#include "viewer/color_choice.h"
#include "viewer/control_bytes.h"
#include "viewer/decimal_argument.h"
#include "viewer/diff/diff_command.h"
#include "viewer/export_command.h"
#include "viewer/filter/call_filter.h"
#include "viewer/filter/filter_grammar.h"
#include "viewer/list_command.h"
#include "viewer/output_sink.h"
#include "viewer/props_command.h"
#include "viewer/record_command.h"
#include "viewer/stats_command.h"
#include "viewer/talk/talk_command.h"
#include "viewer/timeline_command.h"
#include "viewer/version_command.h"
#include "viewer/view/view_command.h"

namespace {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;
using quorl::CallStream;
using quorl::kExitFatal;

// Takes the capture through one render function to standard output; list and export share it. The
// sink lives until the run is over, and its destructor writes out what is still buffered, also
// when an exception passes through.
int Run(const quorl::SessionOptions& session, const CallStream::tRender& render) {
  quorl::OutputSink out(STDOUT_FILENO);
  return quorl::RunCapture(session, render, out, std::cerr);
}

// Any int is taken as the use, not only the named values of the enumeration: main checks the
// number's range and nothing more.
int RunExport(const quorl::SessionOptions& session, const std::optional<quorl::CallFilter>& filter,
              int use, bool json) {
  const auto exportUse = static_cast<IQuorlCall::eCallExportUse>(use);
  return Run(session,
             quorl::Selected(filter, [json, exportUse](CZebCall& call, const CallStream::tOutcome&,
                                                       const CallStream::tEmit& emit) {
               // json and exportUse are captured by value, so the render function does not depend
               // on this function's variables.
               if (json) {
                 quorl::EmitExportJson(call, exportUse, emit);
               } else {
                 quorl::EmitExportText(call, exportUse, emit);
               }
             }));
}

// --filter and the capture, for a command that takes them.
CLI::Option* AddFilterAndCapture(CLI::App* command, std::string& filter, std::string& capture) {
  // The commands bind the same two strings. That works because exactly one sub-command is accepted
  // per run, so only its options are filled in.
  command->add_option("CAPTURE", capture, "The capture file, or - for standard input")->required();
  // The option is returned so that main can tell an absent --filter from an empty one.
  return command->add_option("--filter", filter,
                             "Only the calls the expression selects (see below)");
}

int RunPropsCommand(const quorl::SessionOptions& session, const quorl::PropsOptions& props) {
  quorl::OutputSink out(STDOUT_FILENO);
  return quorl::RunProps(session, props, out, std::cerr);
}

}  // namespace

// Goes from the arguments to one command in fixed steps: record leaves at once, then the options
// are declared and parsed, --version is answered, the filter is checked, and the sub-command that
// was given runs. Option values land in the structures declared here, so these must outlive the
// parsing.
int main(int argc, char** argv) {
  // quorl record passes what follows the program's name on untouched.
  if (argc > 1 && std::string_view(argv[1]) == "record") {
    // For "quorl record prog -x", argc is 4 and RunRecord gets the 2 arguments "prog" and "-x".
    return quorl::RunRecord(argc - 2, argv + 2);
  }
  // This has to come before the first use of the standard streams. From here on, text written
  // through stdio and through std::cout is not kept in order with each other.
  std::ios::sync_with_stdio(false);
  // quorl's threads each allocate from an arena of their own, in bursts: an
  // arena grown in large steps spares them the memory-map lock that every
  // step takes, and that all their page faults wait for.
  mallopt(M_TOP_PAD, 64 << 20);
  CLI::App app{"quorl: shows captured instrument I/O calls through a format plug-in", "quorl"};
  // Exactly one sub-command: none at all is a parse error, which is how a lone --version ends up
  // in the handler for parse errors below.
  app.require_subcommand(1);
  // Options of the program are also taken after the sub-command.
  app.fallthrough();
  quorl::SessionOptions session;
  // Progress is shown only when standard error is a terminal, so that it does not end up in a
  // redirected log.
  session.showProgress = isatty(STDERR_FILENO) == 1;
  app.add_option("--plugin", session.pluginPath,
                 "The format plug-in (default: the one installed with quorl)");
  // The environment variable counts only when --registry is not given.
  app.add_option("--registry", session.registryPath,
                 "The registry, as a registry editor export file")
      ->envname("QUORL_REGISTRY");
  bool version = false;
  app.add_flag("--version", version, "Print quorl's version and the plug-in's name, and exit");

  std::string filterText;
  // One entry for each command that takes --filter; they are asked together later whether the
  // option was given.
  std::vector<CLI::Option*> filterOptions;

  quorl::ListOptions list;
  std::string color = "auto";
  CLI::App* listCommand = app.add_subcommand("list", "List the captured calls, one line each");
  listCommand->add_flag("--json", list.json, "One JSON object per call");
  listCommand->add_flag("--times", list.times, "Add the start and the duration of each call");
  // Other words are refused while parsing, so the code below sees one of these three.
  listCommand
      ->add_option("--color", color, "Colour: auto (on a terminal), always or never (default auto)")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  filterOptions.push_back(AddFilterAndCapture(listCommand, filterText, session.capturePath));

  bool exportJson = false;
  // Kept as text so that the default goes through the same number check as a value from the
  // command line.
  std::string use = std::to_string(IQuorlCall::eExportToFile);
  CLI::App* exportCommand = app.add_subcommand("export", "Export the captured calls as text");
  exportCommand->add_option("--use", use, "What the export is for (default 1)");
  exportCommand->add_flag("--json", exportJson, "One JSON object per call");
  // This one goes into the session's options rather than to the export functions, which know
  // nothing of it.
  exportCommand->add_flag("--omit-buffers", session.omitBuffers, "Leave out buffer dumps");
  filterOptions.push_back(AddFilterAndCapture(exportCommand, filterText, session.capturePath));

  quorl::ViewOptions view;
  // Port 0 leaves the choice of a free port to the system.
  std::string viewPort = "0";
  bool noOpen = false;
  CLI::App* viewCommand = app.add_subcommand("view", "Show the capture in a web browser");
  viewCommand->add_option("--port", viewPort, "The port to listen on (default: a free one)");
  viewCommand->add_option("--listen", view.address, "The address to listen on (default 127.0.0.1)");
  viewCommand->add_flag("--no-open", noOpen, "Do not open the page in a browser");
  filterOptions.push_back(AddFilterAndCapture(viewCommand, filterText, session.capturePath));

  // Declared so that the help lists it. With record as the first argument, main has returned long
  // before the parsing.
  app.add_subcommand("record", "Run a program and record its calls (quorl record --help)");

  quorl::StatsOptions stats;
  std::string statsBy = "function";
  CLI::App* statsCommand =
      app.add_subcommand("stats", "Count the calls and their time per function or thread");
  statsCommand->add_option("--by", statsBy, "function (the default) or thread")
      ->check(CLI::IsMember({"function", "thread"}));
  statsCommand->add_flag("--json", stats.json, "One JSON object per row");
  filterOptions.push_back(AddFilterAndCapture(statsCommand, filterText, session.capturePath));

  quorl::TimelineOptions timeline;
  CLI::App* timelineCommand = app.add_subcommand(
      "timeline", "Write the calls as Chrome trace events, for Perfetto or chrome://tracing");
  timelineCommand->add_option("-o", timeline.outputPath,
                              "The file to write (default: standard output)");
  filterOptions.push_back(AddFilterAndCapture(timelineCommand, filterText, session.capturePath));

  quorl::PropsOptions props;
  // Numbers are taken as text and read as decimal here: CLI11 would take
  // 0x11 and 035 (octal) as well.
  std::string page;
  std::string buffer;
  std::string click;
  std::vector<std::string> calls;
  CLI::App* propsCommand =
      app.add_subcommand("props", "Show the property sheets of calls, one call after the other");
  propsCommand->add_flag("--json", props.json, "One JSON object per call");
  CLI::Option* pageOption =
      propsCommand->add_option("--page", page, "The page to click after each sheet (from 0)");
  CLI::Option* bufferOption = propsCommand->add_option(
      "--buffer", buffer, "The entry to choose in the last sheet's drop-down list (from 0)");
  CLI::Option* clickOption =
      propsCommand->add_option("--click", click, "The button to click on the last sheet");
  // props takes no --filter, as its calls are chosen by number. CAPTURE must be declared before N,
  // because positional arguments are filled in the order of declaration: "props FILE 3 7" gives
  // FILE here and "3", "7" to N.
  propsCommand
      ->add_option("CAPTURE", session.capturePath, "The capture file, or - for standard input")
      ->required();
  propsCommand->add_option("N", calls, "The calls to show, by number")->required();

  quorl::TalkOptions talk;
  std::string talkChannel;
  CLI::App* talkCommand =
      app.add_subcommand("talk", "Show what the program said to each instrument, and the answers");
  // Kept so that the channel is parsed only when the option was given.
  CLI::Option* channelOption =
      talkCommand->add_option("--channel", talkChannel, "Only this channel (S1, S2, ...)");
  talkCommand->add_flag("--json", talk.json, "One JSON object per message");
  talkCommand->add_flag("--blocks", talk.blocks, "Dump the data of blocks in hexadecimal");
  filterOptions.push_back(AddFilterAndCapture(talkCommand, filterText, session.capturePath));

  quorl::DiffOptions diff;
  std::string diffContext = "3";
  std::string diffLimit = "10000";
  CLI::App* diffCommand =
      app.add_subcommand("diff", "Show what changed between two captures, as a unified diff");
  diffCommand->add_option("--context", diffContext, "Calls of context around changes (default 3)");
  diffCommand->add_option("--limit", diffLimit, "Stop past this many differences (default 10000)");
  diffCommand->add_flag("--talk", diff.talk, "Compare the conversations instead of the calls");
  diffCommand->add_flag("--json", diff.json, "One JSON object per hunk");
  // The first capture uses the session's path, as in the other commands; the second has a place of
  // its own. Their order here decides which file is A.
  diffCommand->add_option("CAPTURE_A", session.capturePath, "The first capture file")->required();
  diffCommand->add_option("CAPTURE_B", diff.captureB, "The second capture file")->required();

  // The grammar of --filter, under the help of quorl and of each command that takes it.
  for (CLI::App* command :
       {&app, listCommand, exportCommand, statsCommand, timelineCommand, viewCommand, talkCommand})
    command->footer(std::string(quorl::kFilterGrammar));

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Written and checked as all output is.
    std::ostringstream help;
    // The help goes into a string first, and WriteStdout then gets it along with the exit status
    // CLI11 chose.
    const int status = app.exit(e, help, std::cerr);
    return quorl::WriteStdout(help.str(), status, std::cerr);
  } catch (const CLI::ParseError& e) {
    // Options are taken before the missing sub-command is found.
    if (version) return quorl::RunVersion(session, std::cout, std::cerr);
    // Prints the message for the user. The exit code CLI11 returns is dropped, so that a usage
    // error ends with the same status as the other failures here.
    app.exit(e);
    return kExitFatal;
  }
  // Reached when --version comes with a complete command, as in "quorl --version list FILE": the
  // command is then not run.
  if (version) return quorl::RunVersion(session, std::cout, std::cerr);

  // What runs out of memory or threads once the capture is read ends in one
  // line, as the reader's own failures do.
  try {
    std::string error;
    // Reads one number and reports a bad one itself, so that callers only have to return. The
    // limits they pass are what keeps their later casts from changing the value.
    const auto number = [&error](std::string_view option, const std::string& text, int64_t min,
                                 int64_t max) {
      const auto value = quorl::ParseDecimal(option, text, min, max, error);
      if (!value) std::cerr << "quorl: " << quorl::Escaped(error) << '\n';
      return value;
    };
    constexpr int64_t kIntMin = std::numeric_limits<int>::min();
    constexpr int64_t kIntMax = std::numeric_limits<int>::max();
    // A malformed expression is reported before the capture is read.
    std::optional<quorl::CallFilter> filter;
    // Asks for the option's count and not for a non-empty text, so that --filter "" is parsed as
    // an expression too instead of being ignored.
    if (std::any_of(filterOptions.begin(), filterOptions.end(),
                    [](const CLI::Option* option) { return option->count() > 0; })) {
      filter = quorl::CallFilter::Parse(filterText, error);
      // Without this return, a malformed expression would look like no filter at all, and the
      // command would run as if none had been asked for.
      if (!filter) {
        std::cerr << "quorl: --filter: " << quorl::Escaped(error) << '\n';
        return kExitFatal;
      }
    }
    if (listCommand->parsed()) {
      // JSON is never coloured, even with --color always. No answer from ColorWanted counts as no
      // colour.
      list.color = !list.json && quorl::ColorWanted(color, STDOUT_FILENO).value_or(false);
      return Run(session, quorl::Selected(filter, quorl::ListRender(list)));
    }
    if (exportCommand->parsed()) {
      const auto value = number("--use", use, kIntMin, kIntMax);
      if (!value) return kExitFatal;
      return RunExport(session, filter, static_cast<int>(*value), exportJson);
    }
    if (statsCommand->parsed()) {
      stats.byThread = statsBy == "thread";
      quorl::OutputSink out(STDOUT_FILENO);
      return quorl::RunStats(session, filter, stats, out, std::cerr);
    }
    // No sink is made here, since the output may go to the file named by -o.
    if (timelineCommand->parsed()) return quorl::RunTimeline(session, filter, timeline, std::cerr);
    if (viewCommand->parsed()) {
      const auto value = number("--port", viewPort, 0, 65535);
      if (!value) return kExitFatal;
      // --listen "" replaces the default address with nothing, so it has to be caught here.
      if (view.address.empty()) {
        std::cerr << "quorl: --listen: an address is needed\n";
        return kExitFatal;
      }
      view.port = static_cast<int>(*value);
      view.open = !noOpen;
      // The view is given the expression's text, not the parsed filter. The parsing above has
      // already turned away a malformed one.
      if (filter) view.filter = filterText;
      quorl::OutputSink out(STDOUT_FILENO);
      return quorl::RunView(session, view, out, std::cerr);
    }
    if (talkCommand->parsed()) {
      if (*channelOption) {
        talk.channel = quorl::ParseChannel(talkChannel, error);
        // ParseChannel reports failure as 0 and puts the reason in error.
        if (talk.channel == 0) {
          std::cerr << "quorl: " << quorl::Escaped(error) << '\n';
          return kExitFatal;
        }
      }
      quorl::OutputSink out(STDOUT_FILENO);
      return quorl::RunTalk(session, filter, talk, out, std::cerr);
    }
    if (diffCommand->parsed()) {
      // The lower limit of 0 matters: cast to size_t, -1 would become a huge count.
      const auto context = number("--context", diffContext, 0, kIntMax);
      if (!context) return kExitFatal;
      const auto limit = number("--limit", diffLimit, 0, std::numeric_limits<int64_t>::max());
      if (!limit) return kExitFatal;
      diff.context = static_cast<size_t>(*context);
      diff.limit = static_cast<size_t>(*limit);
      quorl::OutputSink out(STDOUT_FILENO);
      return quorl::RunDiff(session, diff, out, std::cerr);
    }
    if (propsCommand->parsed()) {
      // The numbers are checked before the capture is read, so one bad N means no sheet is shown.
      // Order and repeats are kept: 7 3 7 asks for call 7 twice.
      for (const std::string& call : calls) {
        const auto value = number("N", call, 0, std::numeric_limits<unsigned>::max());
        if (!value) return kExitFatal;
        props.calls.push_back(static_cast<unsigned>(*value));
      }
      const std::pair<CLI::Option*, std::optional<int>*> numbered[] = {
          {pageOption,   &props.page  },
          {bufferOption, &props.buffer},
          {clickOption,  &props.click }
      };
      for (const auto& [option, target] : numbered) {
        // An option that was not given leaves its target untouched, which keeps it apart from a
        // given 0, the first page or entry.
        if (!*option) continue;
        const auto value = number(option->get_name(), option->as<std::string>(), kIntMin, kIntMax);
        if (!value) return kExitFatal;
        *target = static_cast<int>(*value);
      }
      return RunPropsCommand(session, props);
    }
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is itself a std::exception, so its handler has to stand first to be chosen.
    std::cerr << "quorl: out of memory\n";
  } catch (const std::exception& exception) {
    std::cerr << "quorl: " << exception.what() << '\n';
  }
  // Both handlers fall through to this status.
  return kExitFatal;
}
