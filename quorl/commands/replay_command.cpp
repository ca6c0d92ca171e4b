#include "quorl/commands/replay_command.h"

#include "quorl/commands/command_functions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "quorl/command_table.h"
#include "quorl/commands/command_functions.h"
#include "quorl/commands/program_launch.h"
#include "quorl/commands/recorder_descriptions.h"
#include "quorl/commands/recorder_report.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWho = "quorl replay";
constexpr int kExitDiverged = 1;

void Say(const std::string& message) {
  SayAs(kWho, message);
}

// The report file the recorders append the matching to: FILE of --report,
// emptied, else a temporary one removed when the replay is over.
class ReportFile {
 public:
  bool Open(const std::optional<std::string>& given) {
    if (given) {
      m_path = fs::absolute(*given).string();
      const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) {
        Say("cannot write the report " + *given + ": " + std::strerror(errno));
        return false;
      }
      close(fd);
      return true;
    }
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                          "/quorl-replay-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      Say("cannot make a report file in " + pattern + ": " + std::strerror(errno));
      return false;
    }
    close(fd);
    m_path = pattern;
    m_temporary = true;
    return true;
  }
  ~ReportFile() {
    if (m_temporary) unlink(m_path.c_str());
  }
  const std::string& path() const { return m_path; }

  // Whether a call departed from the capture, or the capture could not be
  // replayed at all; the recorders said why as it happened.
  void Outcomes(bool& diverged, bool& unusable) const {
    std::ifstream in(m_path);
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("\"outcome\": \"diverged\"") != std::string::npos) diverged = true;
      if (line.find("\"outcome\": \"unusable\"") != std::string::npos) unusable = true;
    }
  }

 private:
  std::string m_path;
  bool m_temporary = false;
};

// What is wrong with the capture before the program starts, or nothing: the
// recorders read it and say what is wrong inside.
std::optional<std::string> UnreadableCapture(const std::string& path) {
  std::error_code error;
  if (!fs::exists(path, error)) return "no such file";
  if (fs::is_directory(path, error)) return "a folder, not a capture";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  close(fd);
  return std::nullopt;
}

// The capture's header read as every command reads it, so that a file that
// is no capture fails before any program runs; the one line that says why.
std::optional<std::string> NotACapture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ignored;
  CaptureReader reader(in, path, ignored);
  std::string message;
  if (!reader.ReadHeader(message)) return message;
  return std::nullopt;
}

}  // namespace

int RunReplay(const Invocation& invocation) {
  const Arguments& arguments = invocation.arguments;
  const RecorderDescriptions& recorders = *invocation.recorders;
  // quorl replay --serve serves the capture's instruments, and runs no program.
  if (arguments.Has(kServe)) return commands::ReplayServe(invocation);
  if (arguments.Has(kPort) || arguments.Has(kListen)) {
    Say("--port and --listen go with --serve");
    return kExitUsage;
  }
  const ReplayVariables& replay = recorders.replay();
  if (replay.capture.empty()) {
    Say("no recorder beside quorl has a replay mode");
    return kExitUsage;
  }
  const std::string capture = arguments.Text(kCapture);
  if (capture == "-") {
    std::cerr
        << "quorl: replay: CAPTURE -: standard input is the program's; name the capture's file\n";
    return kExitUsage;
  }
  if (const std::optional<std::string> wrong = UnreadableCapture(capture)) {
    Say("cannot read " + capture + ": " + *wrong);
    return kExitUsage;
  }
  if (const std::optional<std::string> wrong = NotACapture(capture)) {
    std::cerr << *wrong << '\n';
    return kExitUsage;
  }
  std::vector<std::string> program = arguments.Rest();
  if (program.empty()) {
    std::cerr << "quorl: replay: PROGRAM is missing\n";
    return kExitUsage;
  }
  const std::optional<std::string> path = FindProgram(program[0]);
  if (!path) {
    Say("cannot run " + program[0] + ": no such program");
    return kExitCannotRun;
  }
  ReportFile report;
  if (!report.Open(arguments.Has(kReport) ? std::optional(arguments.Text(kReport))
                                          : std::nullopt)) {
    return kExitUsage;
  }

  std::error_code error;
  tVariables variables = {
      {replay.capture, fs::absolute(capture, error).string()},
      {replay.report,              report.path()                     },
      {replay.timing,              arguments.Has(kTiming) ? std::optional<std::string>("1") : std::nullopt},
  };
  // No real library is reached in a replay, whatever the environment names.
  for (const LibraryOption& library : recorders.libraries())
    variables.emplace_back(library.variable, std::nullopt);
  std::optional<int> held;
  std::string recording;
  std::optional<RecorderReport> recorderReport;
  if (arguments.Has(kReplayFile)) {
    recording = fs::absolute(arguments.Text(kReplayFile), error).string();
    if (arguments.Text(kReplayFile) == "-") {
      std::cerr << "quorl: replay: -o -: standard output is the program's; stream the capture "
                   "through a descriptor of its own: -o /dev/fd/3 3>&1 >&2\n";
      return kExitUsage;
    }
    held = CreateCapture(kWho, recording);
    if (!held) return kExitUsage;
    recorderReport.emplace(fs::path(recording).parent_path().string());
    variables.emplace_back("QUORL_CAPTURE", recording);
    variables.emplace_back("QUORL_REPORT_FD",
                           recorderReport->fd() >= 0
                               ? std::optional(std::to_string(recorderReport->fd()))
                               : std::nullopt);
  } else {
    // Nothing of the replay is recorded, not even into an outer recording's capture.
    variables.emplace_back("QUORL_CAPTURE", std::nullopt);
    variables.emplace_back("QUORL_REPORT_FD", std::nullopt);
  }
  std::vector<std::string> environment = Environment(recorders, {}, variables);
  int status = Run(kWho, *path, program, environment);
  if (held) {
    TrimCaptures(recording);
    if (*held >= 0) close(*held);
    bool cut = false;
    for (const std::string& message : recorderReport->Messages(cut)) Say(message);
    if (cut && status == 0) status = kExitUsage;
  }
  bool diverged = false;
  bool unusable = false;
  report.Outcomes(diverged, unusable);
  if (unusable) return kExitUsage;
  if (diverged) return kExitDiverged;
  return status;
}

}  // namespace quorl
