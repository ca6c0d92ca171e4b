// quorl record: runs a program with the recorders set up, as the
// descriptions that the recorders install beside quorl say; the host itself
// knows nothing of what they record.
#pragma once

namespace quorl {

struct Invocation;

// Runs the program of the invocation's arguments (passed on exactly) with
// the options its recorders' descriptions add. Returns the program's exit
// status (128 + N when signal N ended it), 127 when it cannot be started, 2
// when the command line, a recorder or the capture is wrong.
int RunRecord(const Invocation& invocation);

}  // namespace quorl
