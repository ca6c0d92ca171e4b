// Makes quorl's documents of its command line from the command table, at
// build time:
//   quorl_command_line_docs bash OUT              the bash completion
//   quorl_command_line_docs man TEMPLATE OUT      the man page's markdown
//   quorl_command_line_docs readme README         checks the README's synopsis
//   quorl_command_line_docs readme README --write rewrites it
// It reads the recorders' descriptions beside itself, as quorl does.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "packaging/bash_completion.h"
#include "packaging/man_sections.h"
#include "packaging/readme_synopsis.h"
#include "quorl/commands/recorder_descriptions.h"

namespace {

bool Read(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  if (file) return true;
  std::cerr << "quorl_command_line_docs: cannot read " << path << '\n';
  return false;
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (file) return true;
  std::cerr << "quorl_command_line_docs: cannot write " << path << '\n';
  return false;
}

int Usage() {
  std::cerr << "usage: quorl_command_line_docs bash OUT\n"
               "       quorl_command_line_docs man TEMPLATE OUT\n"
               "       quorl_command_line_docs readme README [--write]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string_view what = argv[1];
  quorl::RecorderDescriptions recorders;
  if (!recorders.Load(std::cerr)) return 1;
  if (what == "bash" && argc == 3)
    return Write(argv[2], quorl::BashCompletion(recorders.options())) ? 0 : 1;
  if (what == "man" && argc == 4) {
    std::string page;
    std::string filled;
    std::string error;
    if (!Read(argv[2], page)) return 1;
    if (!quorl::FillManPage(page, recorders.options(), QUORL_VERSION, filled, error)) {
      std::cerr << argv[2] << ": " << error << '\n';
      return 1;
    }
    return Write(argv[3], filled) ? 0 : 1;
  }
  const bool write = argc == 4 && std::string_view(argv[3]) == "--write";
  if (what == "readme" && (argc == 3 || write)) {
    std::string readme;
    std::string replaced;
    std::string error;
    if (!Read(argv[2], readme)) return 1;
    const std::string synopsis = quorl::ReadmeSynopsis(recorders.options());
    if (!quorl::ReplaceReadmeSynopsis(readme, synopsis, replaced, error)) {
      std::cerr << argv[2] << ": " << error << '\n';
      return 1;
    }
    if (write) return replaced == readme || Write(argv[2], replaced) ? 0 : 1;
    if (replaced == readme) return 0;
    std::cerr << argv[2]
              << ": the synopsis under \"## Using quorl\" is not the one quorl's command table "
                 "makes; the build's target readme_synopsis rewrites it. It should be:\n"
              << synopsis;
    return 1;
  }
  return Usage();
}
