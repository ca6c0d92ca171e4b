// quorl replay: runs a program with the recorders in their replay mode, a
// capture answering its calls in place of its instruments; the host itself
// knows nothing of what they replay, and only launches and reports.
#pragma once

namespace quorl {

struct Invocation;

// Runs the program of the invocation's arguments with the capture named
// to the recorders' replay mode. Returns 1 when a call of the program
// departed from the capture, else the program's exit status (128 + N when
// signal N ended it), 127 when it cannot be started, 2 when the command
// line, the capture or a file to write is wrong.
int RunReplay(const Invocation& invocation);

}  // namespace quorl
