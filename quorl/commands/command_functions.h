// The function of each row of the command table: what its arguments say,
// handed to the command's own code. quorl record's is RunRecord.
#pragma once

namespace quorl {

struct Invocation;

namespace commands {

int List(const Invocation& invocation);
int Export(const Invocation& invocation);
int Props(const Invocation& invocation);
int Stats(const Invocation& invocation);
int Timeline(const Invocation& invocation);
int View(const Invocation& invocation);
int Talk(const Invocation& invocation);
int Diff(const Invocation& invocation);
// quorl replay --serve, which quorl replay hands over to.
int ReplayServe(const Invocation& invocation);
int Help(const Invocation& invocation);

}  // namespace commands
}  // namespace quorl
