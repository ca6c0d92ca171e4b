// Runs the built quorl program the way a user does.
#pragma once

#include <string>
#include <vector>

namespace quorl_test {

struct RunResult {
  int status = -1;  // the exit status; -1 when a signal ended it
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
  long peakKiB = 0;  // the child's largest resident size
};

// How quorl runs, beyond its arguments.
struct RunOptions {
  std::string input;      // standard input, when inputPath is empty
  std::string inputPath;  // a file (or FIFO, device) to read standard input from
  // Standard input is a pipe that is given input and then held open until
  // quorl ends, as a recorder still running holds it.
  bool holdInputOpen = false;
  std::string outputPath;  // where standard output goes (e.g. /dev/full); empty: kept in out
  // Standard output is a pipe whose reading end is closed: every write fails.
  bool closedPipeOutput = false;
  bool ignoreSigpipe = false;
  std::string workingDirectory;              // empty: the repository's folder
  unsigned long long addressSpaceLimit = 0;  // bytes; 0: none
  // Longest a run may take before it is killed: no test waits for ever.
  unsigned timeoutSeconds = 120;
};

// Runs quorl from the repository's folder with the arguments, feeding input
// on standard input.
RunResult RunQuorl(const std::vector<std::string>& args, const std::string& input = "");
RunResult RunQuorl(const std::vector<std::string>& args, const RunOptions& options);

// A file in a fresh temporary folder that lives as long as the test binary.
std::string WriteTempFile(const std::string& name, const std::string& content);
// A path in that folder, for a file the test makes itself.
std::string TempPath(const std::string& name);

// The lines of a text, without their newlines.
std::vector<std::string> Lines(const std::string& text);

// Sanitizers reserve address space and change the memory a run needs: tests
// of memory limits and peaks skip under them.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

}  // namespace quorl_test
