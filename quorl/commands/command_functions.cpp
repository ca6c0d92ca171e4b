/*
 * Turns parsed arguments into calls of the code that does each command's work. A typical function
 * here checks how the options go together, fills an options struct, opens a sink on standard
 * output and returns the status of a Run function. Commands that read a capture start from the
 * invocation's session and add the capture's path; List and Export go through Rendered, which
 * hands a renderer to RunCapture. The checks come before the run, so arguments refused here end in
 * kExitFatal before a capture is read.
 */
#include "quorl/commands/command_functions.h"

#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

#include "capture/control_bytes.h"
#include "quorl/calls/call_selection.h"
#include "quorl/calls/capture_session.h"
#include "quorl/calls/export_render.h"
#include "quorl/calls/list_render.h"
#include "quorl/command_line/help_text.h"
#include "quorl/command_table.h"
#include "quorl/commands/props_command.h"
#include "quorl/commands/recorder_descriptions.h"
#include "quorl/commands/stats_command.h"
#include "quorl/commands/timeline_command.h"
#include "quorl/diff/diff_command.h"
#include "quorl/filter/call_filter.h"
#include "quorl/io/color_choice.h"
#include "quorl/io/csv_writer.h"
#include "quorl/io/output_sink.h"
#include "quorl/replay/serve_command.h"
#include "quorl/talk/talk_command.h"
#include "view/view_command.h"

namespace quorl::commands {
namespace {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;

// The session of a command that reads one capture.
SessionOptions SessionOf(const Invocation& invocation) {
  SessionOptions session = invocation.session;
  session.capturePath = invocation.arguments.Text(kCapture);
  return session;
}

// header goes out once the capture is open, before the first call.
int Rendered(const SessionOptions& session, const CallStream::tRender& render, CallWork work,
             std::string_view header = {}) {
  OutputSink out(STDOUT_FILENO);
  CaptureFrame frame;
  // begin refers to out and header, which live until RunCapture returns; an empty header leaves
  // begin as CaptureFrame has it.
  if (!header.empty()) frame.begin = [&] { out.Write(header); };
  return RunCapture(session, render, out, std::cerr, frame, work);
}

const CallFilter* FilterOf(const Invocation& invocation) {
  return invocation.filter ? &*invocation.filter : nullptr;
}

// --csv and --json are two forms of the same fields: one at a time.
bool OneForm(const Invocation& invocation) {
  // False comes with the message already written, so callers have just the exit status to return.
  if (!invocation.arguments.Has(kCsv) || !invocation.arguments.Has(kJson)) return true;
  std::cerr << "quorl: " << invocation.command.name << ": --csv and --json exclude each other\n";
  return false;
}

}  // namespace

int List(const Invocation& invocation) {
  const Arguments& arguments = invocation.arguments;
  if (!OneForm(invocation)) return kExitFatal;
  ListOptions list;
  list.json = arguments.Has(kJson);
  list.csv = arguments.Has(kCsv);
  list.times = arguments.Has(kTimes);
  list.messages = arguments.Has(kMessages);
  // JSON and CSV get no color whatever kColor says, as color codes would spoil the format; a
  // choice that ColorWanted gives no answer for also means none.
  list.color = !list.json && !list.csv &&
               ColorWanted(arguments.Text(kColor, "auto"), STDOUT_FILENO).value_or(false);
  // Stays empty without --csv, and Rendered then writes no header. The string has to live until
  // Rendered returns, as it is passed on as a view.
  std::string header;
  if (list.csv) CsvFromJson(kListCsvColumns).AppendHeader(header);
  // A line shows the call's last description only.
  return Rendered(SessionOf(invocation), Selected(invocation.filter, ListRender(list)),
                  {Descriptions::kShown, FilterOf(invocation)}, header);
}

int Export(const Invocation& invocation) {
  const Arguments& arguments = invocation.arguments;
  // omitBuffers belongs to the session, not to the rendering, so it has to be set before Rendered
  // opens the capture.
  SessionOptions session = SessionOf(invocation);
  session.omitBuffers = arguments.Has(kOmitBuffers);
  const auto use =
      static_cast<IQuorlCall::eCallExportUse>(arguments.Decimal(kUse, IQuorlCall::eExportToFile));
  const bool json = arguments.Has(kJson);
  // json and use are captured by value, so the renderer does not depend on this function's
  // variables. Export asks for both descriptions of a call, where List asks for the shown one.
  return Rendered(session,
                  Selected(invocation.filter,
                           [json, use](CZebCall& call, const CallStream::tOutcome&,
                                       const CallStream::tEmit& emit) {
                             if (json) {
                               EmitExportJson(call, use, emit);
                             } else {
                               EmitExportText(call, use, emit);
                             }
                           }),
                  {Descriptions::kBoth, FilterOf(invocation)});
}

int Props(const Invocation& invocation) {
  const Arguments& arguments = invocation.arguments;
  PropsOptions props;
  props.json = arguments.Has(kJson);
  for (const int64_t call : arguments.Decimals(kCalls))
    props.calls.push_back(static_cast<unsigned>(call));
  // Writes through the member pointers for the options given; the others keep the values
  // PropsOptions starts with, so a page left out is not taken for page 0.
  for (const auto& [option, target] : {
           std::pair{&kPage,   &props.page  },
           std::pair{&kBuffer, &props.buffer},
           std::pair{&kClick,  &props.click }
  }) {
    if (arguments.Has(*option)) *target = static_cast<int>(arguments.Decimal(*option, 0));
  }
  OutputSink out(STDOUT_FILENO);
  return RunProps(SessionOf(invocation), props, out, std::cerr);
}

int Stats(const Invocation& invocation) {
  const Arguments& arguments = invocation.arguments;
  if (!OneForm(invocation)) return kExitFatal;
  StatsOptions stats;
  stats.csv = arguments.Has(kCsv);
  stats.byThread = arguments.Text(kBy) == "thread";
  stats.json = arguments.Has(kJson);
  stats.inclusive = arguments.Has(kInclusive);
  OutputSink out(STDOUT_FILENO);
  return RunStats(SessionOf(invocation), invocation.filter, stats, out, std::cerr);
}

// RunTimeline is given an output path rather than a sink, unlike the other commands here that read
// a capture.
int Timeline(const Invocation& invocation) {
  const Arguments& arguments = invocation.arguments;
  TimelineOptions timeline;
  timeline.outputPath = arguments.Text(kTimelineFile);
  timeline.args = !arguments.Has(kNoArgs);
  return RunTimeline(SessionOf(invocation), invocation.filter, timeline, std::cerr);
}

int View(const Invocation& invocation) {
  const Arguments& arguments = invocation.arguments;
  ViewOptions view;
  view.address = arguments.Text(kListen, view.address);
  // Without --listen the text is the address ViewOptions starts with; an empty one is refused here
  // with a message naming the option, before RunView starts.
  if (view.address.empty()) {
    std::cerr << "quorl: --listen: an address is needed\n";
    return kExitFatal;
  }
  view.port = static_cast<int>(arguments.Decimal(kPort, view.port));
  view.open = !arguments.Has(kNoOpen);
  // RunView gets the expression as text, not the parsed filter; invocation.filter being set shows
  // that this text has already parsed.
  if (invocation.filter) view.filter = arguments.Text(kFilter);
  OutputSink out(STDOUT_FILENO);
  return RunView(SessionOf(invocation), view, out, std::cerr);
}

int Talk(const Invocation& invocation) {
  const Arguments& arguments = invocation.arguments;
  if (!OneForm(invocation)) return kExitFatal;
  TalkOptions talk;
  talk.json = arguments.Has(kJson);
  talk.csv = arguments.Has(kCsv);
  talk.blocks = arguments.Has(kBlocks);
  if (arguments.Has(kChannel)) {
    std::string error;
    if (!ParseChannel(arguments.Text(kChannel), talk, error)) {
      std::cerr << "quorl: " << Escaped(error) << '\n';
      return kExitFatal;
    }
  }
  OutputSink out(STDOUT_FILENO);
  return RunTalk(SessionOf(invocation), invocation.filter, talk, out, std::cerr);
}

int Diff(const Invocation& invocation) {
  const Arguments& arguments = invocation.arguments;
  SessionOptions session = invocation.session;
  session.capturePath = arguments.Text(kCaptureA);
  DiffOptions diff;
  diff.captureB = arguments.Text(kCaptureB);
  diff.context = static_cast<size_t>(arguments.Decimal(kContext, 3));
  diff.limit = static_cast<size_t>(arguments.Decimal(kLimit, 10000));
  diff.talk = arguments.Has(kTalk);
  diff.json = arguments.Has(kJson);
  diff.color =
      !diff.json && ColorWanted(arguments.Text(kColor, "auto"), STDOUT_FILENO).value_or(false);
  OutputSink out(STDOUT_FILENO);
  return RunDiff(session, diff, out, std::cerr);
}

// Serves a capture without starting a program, so the options and arguments that belong to a
// started program are refused with a message rather than ignored.
int ReplayServe(const Invocation& invocation) {
  const Arguments& arguments = invocation.arguments;
  for (const Option* option : {&kReplayFile, &kReport, &kTiming}) {
    if (!arguments.Has(*option)) continue;
    std::cerr << "quorl replay: --serve runs no program: " << NamesOf(*option).back()
              << " goes without it\n";
    return kExitFatal;
  }
  if (!arguments.Rest().empty()) {
    std::cerr << "quorl replay: --serve runs no program: PROGRAM goes without it\n";
    return kExitFatal;
  }
  ServeOptions serve;
  serve.address = arguments.Text(kListen, serve.address);
  if (serve.address.empty()) {
    std::cerr << "quorl replay: --listen: an address is needed\n";
    return kExitFatal;
  }
  serve.port = static_cast<int>(arguments.Decimal(kPort, serve.port));
  OutputSink out(STDOUT_FILENO);
  return RunReplayServe(SessionOf(invocation), serve, out, std::cerr);
}

// quorl help COMMAND is quorl COMMAND --help; quorl help, quorl --help.
int Help(const Invocation& invocation) {
  if (!invocation.arguments.Has(kTopic)) return WriteStdout(ProgramHelp(), kExitOk, std::cerr);
  const std::string name = invocation.arguments.Text(kTopic);
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    // The message repeats the typed name, so it passes through Escaped before it is printed.
    std::cerr << "quorl: " << Escaped(UnknownCommand(name)) << '\n';
    return kExitFatal;
  }
  RecorderDescriptions recorders;
  // Loading is skipped for commands that do not need the descriptions, so their help does not
  // depend on it; for record and replay a failure ends the help. The help of replay shows none of
  // the recorders' options, as OptionsOf ignores added for it.
  if (NeedsDescriptions(command->needs) && !recorders.Load(std::cerr)) return kExitFatal;
  return WriteStdout(CommandHelp(*command, recorders.options()), kExitOk, std::cerr);
}

}  // namespace quorl::commands
