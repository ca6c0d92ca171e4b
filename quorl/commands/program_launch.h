// Running a program with the recorders set up, as quorl record and quorl
// replay both do: finding it, its environment, the capture it writes, and
// waiting for it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorl {

class RecorderDescriptions;

// Exit statuses of record and replay of their own, as env(1) and the shells
// give them: a usage or setup error, and a program that cannot be run.
constexpr int kExitUsage = 2;
constexpr int kExitCannotRun = 127;

// Variables to set (a value) or to take out of the environment (none).
using tVariables = std::vector<std::pair<std::string, std::optional<std::string>>>;

// "WHO: MESSAGE" on standard error.
void SayAs(std::string_view who, const std::string& message);

// Whether path is a regular file (following links).
bool IsFile(const std::filesystem::path& path);

// As execvp looks for it: a name with a slash as it is, else along PATH.
std::optional<std::string> FindProgram(const std::string& program);

// quorl's own environment with the recorders' settings applied, then
// libraries (the path each library option of the recorders stands for, or
// nothing), then variables.
std::vector<std::string> Environment(const RecorderDescriptions& recorders,
                                     const std::vector<std::optional<std::string>>& libraries,
                                     const tVariables& variables);

// A new capture, holding the header only, that the recorders append to; a
// FIFO is left as it is, for the reader at its other end. Returns the
// capture open for writing, which quorl holds until the program has ended,
// so that a view sees it written from the start (a read lease fails while
// any process holds a file open for writing); -1 for a FIFO, nothing when
// it cannot be written. No lock is taken: the recorders take the capture that
// holds only the header, unless another process holds its lock.
std::optional<int> CreateCapture(std::string_view who, const std::string& path);

// Runs the program at path and waits for it; interrupts from the terminal
// reach it, a termination is passed on to it. Returns its exit status (128
// + N when signal N ended it), 127 when it cannot be started.
int Run(std::string_view who, const std::string& path, std::vector<std::string>& arguments,
        std::vector<std::string>& environment);

// Cuts the blanks a recorder leaves after its last record from the
// capture, and from those of forked children beside it: NAME.PID.EXT.
void TrimCaptures(const std::filesystem::path& capture);

}  // namespace quorl
