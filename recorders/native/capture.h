// The process's capture: opened for appending at the first record, each
// record handed to the system in one write, calls and threads numbered in the
// order of their records. A forked child writes a capture of its own, whose
// name has the child's process id.
#ifndef QUORL_RECORD_NATIVE_CAPTURE_H
#define QUORL_RECORD_NATIVE_CAPTURE_H

#include <cstddef>
#include <string>

namespace quorl_record {

class RecordLine;

// The keep limit: QUORL_KEEP, else 65,536 bytes; 0 keeps everything.
std::size_t KeepBytes();

// False once the capture cannot be opened or written: calls go on unrecorded.
bool Recording();

// Writes the call's input record with the next call number, the thread's
// number and the time; returns the call number, 0 when nothing was written.
unsigned WriteInput(unsigned id, const char* function, const RecordLine& values, unsigned* thread);
// Writes the call's output record; ret is the status's index among the
// values, or -1.
void WriteOutput(unsigned call, unsigned thread, unsigned id, const char* function, int ret,
                 const RecordLine& values);

// One message on standard error, with the recorder's name in front.
void Report(const std::string& message);

}  // namespace quorl_record

#endif
