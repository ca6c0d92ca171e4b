#include "quorl/commands/program_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>

#include "capture/capture_format.h"
#include "capture/record_compression.h"
#include "quorl/commands/recorder_descriptions.h"

extern char** environ;

namespace quorl {
namespace {

namespace fs = std::filesystem;

constexpr const auto& kHeader = capture::kHeaderLine;

}  // namespace

bool IsFile(const std::filesystem::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void SayAs(std::string_view who, const std::string& message) {
  std::cerr << who << ": " << message << '\n';
}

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

std::optional<int> CreateCapture(std::string_view who, const std::string& path) {
  auto Say = [who](const std::string& message) { SayAs(who, message); };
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

std::vector<std::string> Environment(const RecorderDescriptions& recorders,
                                     const std::vector<std::optional<std::string>>& libraries,
                                     const tVariables& variables) {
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
  for (const auto& [name, value] : variables) {
    if (value) {
      set(name, *value);
    } else {
      values.erase(name);
    }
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

namespace {

pid_t child = -1;

void PassOn(int signal) {
  if (child > 0) kill(child, signal);
}

}  // namespace

int Run(std::string_view who, const std::string& path, std::vector<std::string>& arguments,
        std::vector<std::string>& environment) {
  auto Say = [who](const std::string& message) { SayAs(who, message); };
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
        std::string(who) + ": cannot run " + arguments[0] + ": " + std::strerror(errno) + "\n";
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

namespace {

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
        SayAs("quorl", "cannot trim " + path.string() + ": " + std::strerror(errno));
      }
      break;
    }
    end = start;
  }
  close(fd);
}

}  // namespace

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

}  // namespace quorl
