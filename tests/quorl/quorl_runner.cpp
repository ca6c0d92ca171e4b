/*
 * Runs the quorl binary in a forked child and collects its exit status, signal, peak memory and
 * output. Input and output go through files in one temporary folder, created on first use and
 * shared by the helpers here. The child sets up its descriptors, limits and working directory,
 * then replaces itself with quorl, while the parent waits and reads the files back. Setup failures
 * in the child end with status 127.
 */
#include "tests/quorl/quorl_runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quorl_test {

namespace {

// The test process's own folder, removed with all it holds when the process
// ends: CTest runs each case in a process of its own, and the folders it
// left, a big capture in some, filled the disk.
class TempFolderOwner {
 public:
  TempFolderOwner() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorl-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
    if (!mkdtemp(pattern.data())) std::abort();
    m_path = pattern;
  }
  // A copy would remove the same folder a second time, perhaps while it is still in use.
  TempFolderOwner(const TempFolderOwner&) = delete;
  TempFolderOwner& operator=(const TempFolderOwner&) = delete;
  ~TempFolderOwner() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

std::string TempFolder() {
  // Built on the first call and destroyed at normal exit. The forked child leaves through _exit,
  // which skips this destructor and so keeps the parent's folder.
  static const TempFolderOwner folder;
  return folder.Path();
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

std::string TempPath(const std::string& name) {
  return TempFolder() + "/" + name;
}

std::string WriteTempFile(const std::string& name, const std::string& content) {
  const std::string path = TempPath(name);
  // The unnamed stream is flushed and closed at the end of this statement, so a child can read the
  // full content.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

RunResult RunQuorl(const std::vector<std::string>& args, const std::string& input) {
  RunOptions options;
  options.input = input;
  return RunQuorl(args, options);
}

RunResult RunQuorl(const std::vector<std::string>& args, const RunOptions& options) {
  static int run = 0;
  // Incremented here first, so one run's files share a number: run1.in, run1.out, run1.err.
  const std::string base = TempFolder() + "/run" + std::to_string(++run);
  const std::string in = options.inputPath.empty()
                             ? WriteTempFile("run" + std::to_string(run) + ".in", options.input)
                             : options.inputPath;
  // With output in a file rather than a pipe, a long output cannot block quorl while the parent
  // waits.
  const std::string out = options.outputPath.empty() ? base + ".out" : options.outputPath;
  const std::string err = base + ".err";

  int held[2] = {-1, -1};
  if (options.holdInputOpen && pipe(held) != 0) return RunResult{};
  const pid_t child = fork();
  if (child == 0) {
    const int inFd = options.holdInputOpen ? held[0] : open(in.c_str(), O_RDONLY);
    if (options.holdInputOpen) close(held[1]);
    int outFd = -1;
    if (options.closedPipeOutput) {
      int ends[2];
      if (pipe(ends) != 0) _exit(127);
      close(ends[0]);
      outFd = ends[1];
    } else {
      outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (inFd < 0 || outFd < 0 || errFd < 0) _exit(127);
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // An ignored signal stays ignored across execv, as do the limit and the alarm set below.
    if (options.ignoreSigpipe) signal(SIGPIPE, SIG_IGN);
    if (options.addressSpaceLimit > 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    // A run that hangs is killed: SIGALRM's default action ends it.
    alarm(options.timeoutSeconds);
    // From the repository's folder, as its README runs quorl: the example
    // settings name their files relative to it.
    const std::string folder =
        options.workingDirectory.empty() ? QUORL_SOURCE_DIR : options.workingDirectory;
    if (chdir(folder.c_str()) != 0) _exit(127);
    const std::string program = std::string(QUORL_BIN_DIR) + "/quorl";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (options.holdInputOpen) {
    close(held[0]);
    // Small enough for the pipe's buffer: written before quorl reads.
    const ssize_t written = write(held[1], options.input.data(), options.input.size());
    if (written != static_cast<ssize_t>(options.input.size())) std::abort();
  }
  RunResult result;
  int status = 0;
  rusage usage{};
  if (child > 0 && wait4(child, &status, 0, &usage) == child) {
    // Exit code 3 gives status 3 and signal 0; a timeout leaves status at -1 and sets signal to
    // SIGALRM.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.peakKiB = usage.ru_maxrss;
  }
  // Closed only after the wait, so quorl never sees end of input while it runs.
  if (options.holdInputOpen) close(held[1]);
  if (options.outputPath.empty() && !options.closedPipeOutput) result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // "a\n\nb\n" gives "a", "" and "b"; an empty text gives no lines.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace quorl_test
