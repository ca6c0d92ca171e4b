// quorl: reads captures of traced calls and shows them through a format
// plug-in. main reads the program's options, finds the command's row in the
// table (command_table.h) and hands it its arguments.
#include <malloc.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "capture/control_bytes.h"
#include "quorl/command_line/argument_parser.h"
#include "quorl/command_line/help_text.h"
#include "quorl/command_table.h"
#include "quorl/commands/recorder_descriptions.h"
#include "quorl/commands/version_command.h"
#include "quorl/io/output_sink.h"

namespace {

using quorl::kExitFatal;

int Refused(const std::string& message) {
  std::cerr << "quorl: " << quorl::Escaped(message) << '\n';
  return kExitFatal;
}

quorl::SessionOptions SessionOf(const quorl::Arguments& arguments) {
  quorl::SessionOptions session;
  session.pluginPath = arguments.Text(quorl::kPlugin);
  session.registryPath = arguments.Text(quorl::kRegistry);
  session.showProgress = isatty(STDERR_FILENO) == 1;
  return session;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // quorl's threads each allocate from an arena of their own, in bursts: an
  // arena grown in large steps spares them the memory-map lock that every
  // step takes, and that all their page faults wait for.
  mallopt(M_TOP_PAD, 64 << 20);
  const std::vector<std::string> words(argv + 1, argv + argc);
  quorl::Arguments arguments;
  std::string error;
  if (!quorl::ParseArguments({}, quorl::ProgramOptions(), words, arguments, error))
    return Refused(error);
  if (arguments.Has(quorl::kHelp))
    return quorl::WriteStdout(quorl::ProgramHelp(), quorl::kExitOk, std::cerr);
  if (arguments.Has(quorl::kVersion))
    return quorl::RunVersion(SessionOf(arguments), std::cout, std::cerr);
  if (arguments.Rest().empty()) {
    std::cerr << quorl::Usage();
    return kExitFatal;
  }
  const std::vector<std::string> rest(arguments.Rest().begin() + 1, arguments.Rest().end());
  const quorl::Command* command = quorl::FindCommand(arguments.Rest().front());
  if (command == nullptr) return Refused(quorl::UnknownCommand(arguments.Rest().front()));
  if (command->needs != quorl::eNeeds::kSession) {
    for (const quorl::OptionUse& use : quorl::ProgramOptions())
      if (arguments.Has(use.option))
        return Refused(std::string(command->name) + ": takes no " +
                       std::string(quorl::NamesOf(use.option).back()));
  }
  quorl::RecorderDescriptions recorders;
  if (quorl::NeedsDescriptions(command->needs) && !recorders.Load(std::cerr)) return kExitFatal;
  const std::vector<quorl::OptionUse> options = quorl::OptionsOf(*command, recorders.options());
  if (!quorl::ParseArguments(command->name, options, rest, arguments, error)) return Refused(error);
  if (arguments.Has(quorl::kHelp))
    return quorl::WriteStdout(quorl::CommandHelp(*command, recorders.options()), quorl::kExitOk,
                              std::cerr);
  if (arguments.Has(quorl::kVersion))
    return quorl::RunVersion(SessionOf(arguments), std::cout, std::cerr);
  std::optional<quorl::CallFilter> filter;
  if (arguments.Has(quorl::kFilter)) {
    filter = quorl::CallFilter::Parse(arguments.Text(quorl::kFilter), error);
    if (!filter) return Refused("--filter: " + error);
  }
  // What runs out of memory or threads once the capture is read ends in one
  // line, as the reader's own failures do.
  try {
    const int status =
        command->run({*command, arguments, SessionOf(arguments), filter, &recorders});
    // Once the capture is read: a name no call had is likely misspelt.
    if (filter && status != kExitFatal)
      for (const std::string& name : filter->UnseenFunctions())
        std::cerr << "quorl: --filter: no call of function \"" << quorl::Escaped(name)
                  << "\" in the capture\n";
    return status;
  } catch (const std::bad_alloc&) {
    std::cerr << "quorl: out of memory\n";
  } catch (const std::exception& exception) {
    std::cerr << "quorl: " << exception.what() << '\n';
  }
  return kExitFatal;
}
