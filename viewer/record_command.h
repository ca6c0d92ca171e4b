// quorl record: runs a program with the recorders set up, as the
// descriptions that the recorders install beside quorl say; the host itself
// knows nothing of what they record.
#pragma once

namespace quorl {

// arguments: what follows "record" on the command line. Returns the
// program's exit status (128 + N when signal N ended it), 127 when it cannot
// be started, 2 when the command line, a recorder or the capture is wrong.
int RunRecord(int count, char** arguments);

}  // namespace quorl
