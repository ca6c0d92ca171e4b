#include "quorl/commands/record_command.h"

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
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_format.h"
#include "capture/record_compression.h"
#include "quorl/command_table.h"
#include "quorl/commands/recorder_descriptions.h"
#include "quorl/commands/recorder_report.h"

extern char** environ;

namespace quorl {
namespace {

namespace fs = std::filesystem;

constexpr int kExitUsage = 2;
constexpr int kExitCannotRun = 127;
constexpr const auto& kDefaultCapture = capture::kDefaultCaptureName;
constexpr const auto& kHeader = capture::kHeaderLine;

void Say(const std::string& message) {
  std::cerr << "quorl record: " << message << '\n';
}

bool IsFile(const fs::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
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
  if (got != static_cast<ssize_t>(sizeof magic) || std::memcmp(magic, "\x7f" "ELF", 4) != 0) {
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

// As execvp looks for it: a name with a slash as it is, else along PATH.
std::optional<std::string> FindProgram(const std::string& program) {
  auto runnable = [](const std::string& path) {
    return IsFile(path) && access(path.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string::npos) {
    if (runnable(program)) return program;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    const std::string folder = list.substr(at, end - at);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    if (runnable(candidate)) return candidate;
    at = end + 1;
  }
  return std::nullopt;
}

// A new capture, holding the header only, that the recorders append to; a
// FIFO is left as it is, for the reader at its other end. Returns the
// capture open for writing, which quorl holds until the program has ended,
// so that a view sees it written from the start (a read lease fails while
// any process holds a file open for writing); -1 for a FIFO, nothing when
// it cannot be written. No lock is taken: the recorders take the capture that
// holds only the header, unless another process holds its lock.
std::optional<int> CreateCapture(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
    if (access(path.c_str(), W_OK) == 0) return -1;
    Say("cannot write capture " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    Say("cannot write capture " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  // A compressed capture starts with the header as a member or frame of its
  // own, as the recorders write each record after it.
  const char* header = kHeader;
  std::size_t size = sizeof kHeader - 1;
  const quorl_record::Compression compression = quorl_record::CompressionOf(path.c_str());
  iovec text{const_cast<char*>(kHeader), sizeof kHeader - 1};
  if (compression != quorl_record::Compression::kNone &&
      !quorl_record::Compress(compression, &text, 1, &header, &size)) {
    close(fd);
    Say("cannot write capture " + path + ": out of memory");
    return std::nullopt;
  }
  const ssize_t written = write(fd, header, size);
  const int error = errno;
  if (written != static_cast<ssize_t>(size)) {
    close(fd);
    Say("cannot write capture " + path + ": " + std::strerror(written < 0 ? error : ENOSPC));
    return std::nullopt;
  }
  return fd;
}

// libraries: the path each library option of the recorders stands for, or
// nothing.
std::vector<std::string> Environment(const RecorderDescriptions& recorders,
                                     const std::vector<std::optional<std::string>>& libraries,
                                     const std::string& capture,
                                     const std::optional<std::string>& keep, int report) {
  std::map<std::string, std::string> values;
  std::vector<std::string> order;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = text.substr(0, equals);
    if (values.emplace(name, text.substr(equals + 1)).second) order.push_back(name);
  }
  auto set = [&](const std::string& name, const std::string& value) {
    if (values.find(name) == values.end()) order.push_back(name);
    values[name] = value;
  };
  for (const Setting& setting : recorders.settings()) {
    if (!setting.prepend.empty()) {
      const auto old = values.find(setting.variable);
      set(setting.variable, old == values.end() || old->second.empty()
                                ? setting.prepend
                                : setting.prepend + ":" + old->second);
    } else {
      set(setting.variable, setting.value);
    }
  }
  for (size_t at = 0; at < libraries.size(); ++at) {
    if (libraries[at]) set(recorders.libraries()[at].variable, *libraries[at]);
  }
  set("QUORL_CAPTURE", capture);
  if (keep) set("QUORL_KEEP", *keep);
  // An outer quorl record's report is not this one's.
  if (report >= 0) {
    set("QUORL_REPORT_FD", std::to_string(report));
  } else {
    values.erase("QUORL_REPORT_FD");
  }
  std::vector<std::string> out;
  out.reserve(order.size());
  for (const std::string& name : order) {
    if (const auto value = values.find(name); value != values.end()) {
      out.push_back(name + "=" + value->second);
    }
  }
  return out;
}

pid_t child = -1;

void PassOn(int signal) {
  if (child > 0) kill(child, signal);
}

int Run(const std::string& path, std::vector<std::string>& arguments,
        std::vector<std::string>& environment) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::cout.flush();
  std::cerr.flush();
  // Interrupts from the terminal reach the program, which decides; quorl
  // waits for it, as a shell does. A termination is passed on to it.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction interrupt {
  }, quit{};
  sigaction(SIGINT, &ignore, &interrupt);
  sigaction(SIGQUIT, &ignore, &quit);
  struct sigaction pass {};
  pass.sa_handler = PassOn;
  sigaction(SIGTERM, &pass, nullptr);
  sigaction(SIGHUP, &pass, nullptr);
  child = fork();
  if (child < 0) {
    Say(std::string("cannot start ") + arguments[0] + ": " + std::strerror(errno));
    return kExitCannotRun;
  }
  if (child == 0) {
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGQUIT, &quit, nullptr);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    execve(path.c_str(), argv.data(), envp.data());
    const std::string message =
        "quorl record: cannot run " + arguments[0] + ": " + std::strerror(errno) + "\n";
    ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
    (void)ignored;
    _exit(kExitCannotRun);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      Say(std::string("lost the program: ") + std::strerror(errno));
      return kExitUsage;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kExitUsage;
}

// What a recorder leaves after its last record when its program did not
// exit (killed, or ended in _exit): blank lines, which quorl reads past;
// cut here, that the capture ends with its last record.
void TrimBlankTail(const fs::path& path) {
  // A compressed capture is written a whole record at a time, and its bytes
  // may well end in blanks.
  if (quorl_record::CompressionOf(path.c_str()) != quorl_record::Compression::kNone) return;
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  // A process that still holds the capture (a child that outlived the
  // program) may still write into what would be cut.
  struct stat status {};
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return;
  }
  off_t end = status.st_size;
  char block[1 << 16];
  while (end > 0) {
    const off_t start =
        end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
    const ssize_t got = pread(fd, block, static_cast<std::size_t>(end - start), start);
    if (got != end - start) break;
    off_t at = end;
    while (at > start && (block[at - 1 - start] == '\n' || block[at - 1 - start] == ' ')) --at;
    if (at > start) {
      // The last record's own newline stays.
      if (at + 1 < status.st_size && pwrite(fd, "\n", 1, at) == 1 && ftruncate(fd, at + 1) != 0) {
        Say("cannot trim " + path.string() + ": " + std::strerror(errno));
      }
      break;
    }
    end = start;
  }
  close(fd);
}

// The capture, and those of forked children beside it: NAME.PID.EXT.
void TrimCaptures(const fs::path& capture) {
  TrimBlankTail(capture);
  const std::string stem = capture.stem().string();
  const std::string extension = capture.extension().string();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(capture.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= stem.size() + extension.size() + 1 || name.rfind(stem + ".", 0) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
      continue;
    }
    const std::string middle =
        name.substr(stem.size() + 1, name.size() - stem.size() - 1 - extension.size());
    if (!middle.empty() &&
        std::all_of(middle.begin(), middle.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      TrimBlankTail(entry.path());
    }
  }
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
  const std::optional<int> held = CreateCapture(capturePath);
  if (!held) return kExitUsage;
  const RecorderReport report(fs::path(capturePath).parent_path().string());
  std::vector<std::string> environment =
      Environment(recorders, libraries, capturePath, keep, report.fd());
  int status = Run(*path, program, environment);
  TrimCaptures(capturePath);
  if (*held >= 0) close(*held);
  bool cut = false;
  for (const std::string& message : report.Messages(cut)) Say(message);
  // A program that succeeded with its capture lost has not been recorded.
  if (cut && status == 0) status = kExitUsage;
  return status;
}

}  // namespace quorl
