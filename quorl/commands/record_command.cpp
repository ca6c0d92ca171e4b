#include "quorl/commands/record_command.h"

#include "quorl/commands/program_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_format.h"
#include "capture/record_compression.h"
#include "quorl/command_table.h"
#include "quorl/commands/recorder_descriptions.h"
#include "quorl/commands/recorder_report.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;

constexpr const auto& kDefaultCapture = capture::kDefaultCaptureName;

constexpr std::string_view kWho = "quorl record";

void Say(const std::string& message) {
  SayAs(kWho, message);
}

// What is wrong with a library named on the command line, or nothing.
std::optional<std::string> NotALibrary(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? std::string("no such file") : std::string(std::strerror(errno));
  }
  if (S_ISDIR(status.st_mode)) return "a folder, not a library";
  if (!S_ISREG(status.st_mode)) return "not a regular file, so not a library";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
  char magic[4] = {};
  const ssize_t got = read(fd, magic, sizeof magic);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof magic) || std::memcmp(magic,
                                                               "\x7f"
                                                               "ELF",
                                                               4) != 0) {
    return "not a shared library (no ELF header)";
  }
  return std::nullopt;
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// The first NAME on the library path, then in the loader's cache, then in
// the loader's own folders; never one of the recorders' own.
std::optional<fs::path> FindLibrary(const std::string& name,
                                    const RecorderDescriptions& recorders) {
  auto ours = [&](const fs::path& candidate) {
    return std::any_of(recorders.folders().begin(), recorders.folders().end(),
                       [&](const fs::path& folder) { return SameFile(folder / name, candidate); });
  };
  std::vector<fs::path> candidates;
  if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
    std::string list = path;
    std::size_t at = 0;
    while (at <= list.size()) {
      std::size_t end = list.find_first_of(":;", at);
      if (end == std::string::npos) end = list.size();
      const std::string folder = list.substr(at, end - at);
      candidates.push_back(fs::path(folder.empty() ? "." : folder) / name);
      at = end + 1;
    }
  }
  if (FILE* cache = popen("/sbin/ldconfig -p 2>/dev/null", "r")) {
    // "\tlibNAME.so.0 (libc6,x86-64) => /usr/lib/x86_64-linux-gnu/libNAME.so.0"
    char line[4096];
    while (std::fgets(line, sizeof line, cache) != nullptr) {
      std::string entry = line;
      const std::size_t arrow = entry.find(" => ");
      const std::size_t start = entry.find_first_not_of(" \t");
      if (arrow == std::string::npos || start == std::string::npos) continue;
      const std::size_t space = entry.find(' ', start);
      if (entry.substr(start, space - start) != name) continue;
      if (entry.find("x86-64") == std::string::npos && sizeof(void*) == 8) continue;
      std::string file = entry.substr(arrow + 4);
      while (!file.empty() && (file.back() == '\n' || file.back() == '\r')) file.pop_back();
      candidates.push_back(file);
    }
    pclose(cache);
  }
  for (const char* folder :
       {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib", "/usr/lib"}) {
    candidates.push_back(fs::path(folder) / name);
  }
  for (const fs::path& candidate : candidates) {
    if (IsFile(candidate) && !ours(candidate)) {
      std::error_code error;
      return fs::absolute(candidate, error);
    }
  }
  return std::nullopt;
}

}  // namespace
int RunRecord(const Invocation& invocation) {
  const Arguments& arguments = invocation.arguments;
  const RecorderDescriptions& recorders = *invocation.recorders;
  const std::string capture = arguments.Text(kRecordFile, kDefaultCapture);
  // The program's own standard output would hold the capture among its output.
  if (capture == "-") {
    std::cerr << "quorl: record: -o -: standard output is the program's; stream the capture "
                 "through a descriptor of its own: -o /dev/fd/3 3>&1 >&2\n";
    return kExitUsage;
  }
  std::optional<std::string> keep;
  if (arguments.Has(kKeep)) keep = std::to_string(arguments.Decimal(kKeep, 0));
  std::vector<std::optional<std::string>> libraries;
  for (const Option& option : recorders.options()) {
    libraries.push_back(arguments.Has(option) ? std::optional(arguments.Text(option))
                                              : std::nullopt);
  }
  std::vector<std::string> program = arguments.Rest();
  if (program.empty()) {
    std::cerr << "quorl: record: PROGRAM is missing\n";
    return kExitUsage;
  }

  const std::optional<std::string> path = FindProgram(program[0]);
  if (!path) {
    Say("cannot run " + program[0] + ": no such program");
    return kExitCannotRun;
  }
  for (size_t at = 0; at < libraries.size(); ++at) {
    const LibraryOption& option = recorders.libraries()[at];
    std::optional<std::string>& given = libraries[at];
    if (given) {
      if (const std::optional<std::string> wrong = NotALibrary(*given)) {
        Say(option.option + " " + *given + ": " + *wrong);
        return kExitUsage;
      }
      std::error_code error;
      given = fs::absolute(*given, error).string();
    } else if (!option.find.empty()) {
      // None found: the program runs all the same (a PyVISA program on
      // pyvisa-py needs none), and the recorder fails each call into it.
      if (const std::optional<fs::path> found = FindLibrary(option.find, recorders)) {
        given = found->string();
      }
    }
  }
  std::error_code error;
  const std::string capturePath = fs::absolute(capture, error).string();
  const std::optional<int> held = CreateCapture(kWho, capturePath);
  if (!held) return kExitUsage;
  const RecorderReport report(fs::path(capturePath).parent_path().string());
  tVariables variables = {
      {"QUORL_CAPTURE", capturePath}
  };
  if (keep) variables.emplace_back("QUORL_KEEP", *keep);
  // An outer quorl record's report is not this one's.
  variables.emplace_back("QUORL_REPORT_FD", report.fd() >= 0
                                                ? std::optional(std::to_string(report.fd()))
                                                : std::nullopt);
  std::vector<std::string> environment = Environment(recorders, libraries, variables);
  int status = Run(kWho, *path, program, environment);
  TrimCaptures(capturePath);
  if (*held >= 0) close(*held);
  bool cut = false;
  for (const std::string& message : report.Messages(cut)) Say(message);
  // A program that succeeded with its capture lost has not been recorded.
  if (cut && status == 0) status = kExitUsage;
  return status;
}

}  // namespace quorl
