// quorl: reads captures of traced calls and shows them through a format
// plug-in.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "viewer/capture_session.h"
#include "viewer/list_command.h"
#include "viewer/output_sink.h"

namespace {

using quorl::kExitFatal;

struct ListOptions {
  bool json = false;
};

int RunList(const quorl::SessionOptions& session, const ListOptions& options) {
  quorl::OutputSink out(stdout);
  auto render = [&options](nQuorlLog210::CZebCall& call, bool) {
    return options.json ? quorl::FormatListJson(call) : quorl::FormatListLine(call);
  };
  auto emit = [&out](const std::string& line) {
    out.Write(line);
    out.Write("\n");
  };
  return quorl::RunCapture(session, render, emit, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  CLI::App app{"quorl: shows captured instrument I/O calls through a format plug-in", "quorl"};
  app.require_subcommand(1);
  quorl::SessionOptions session;
  app.add_option("--plugin", session.pluginPath,
                 "The format plug-in (default: the one beside quorl)");

  ListOptions list;
  CLI::App* listCommand = app.add_subcommand("list", "List the captured calls, one line each");
  listCommand->add_flag("--json", list.json, "One JSON object per call");
  listCommand
      ->add_option("CAPTURE", session.capturePath, "The capture file, or - for standard input")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitFatal;
  }

  if (listCommand->parsed()) return RunList(session, list);
  return kExitFatal;
}
