// Writing a record into the PyVISA recorder's capture (capture.py's Capture)
// as its write_input and write_output write it. The capture's fields
// (capture_fields.h) stay the one place of its state, which its Python also
// reads and writes: the call counter, the thread table and the start are read
// and updated here under the capture's own lock, and a record is copied
// straight into its mapping (mapped_file.h) when it fits in the room there.
// Anything else goes to the capture's Python, which handles every case: a
// FIFO, a compressed capture, a forked child's first call, a capture that
// failed, a mapping to grow.
#ifndef QUORL_RECORD_PYVISA_ACCELERATOR_CAPTURE_WRITER_H
#define QUORL_RECORD_PYVISA_ACCELERATOR_CAPTURE_WRITER_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <string_view>

#include "recorders/pyvisa/accelerator/capture_fields.h"

namespace quorl_pyvisa {

// The longest function's part of a record ("api", "id", "function") that the
// accelerator writes.
constexpr std::size_t kHeadSize = 256;

// The names of the capture's methods called, made once as the module is
// imported; false with an exception set.
bool InternCaptureNames();

// Seconds on the capture's clock, time.monotonic()'s.
double Monotonic();

// Seconds since the capture's start, as Capture.now() gives them.
double CaptureTime(const CaptureFields& capture);

struct Numbered {
  unsigned long long call = 0;
  unsigned long long thread = 0;
};

// Numbers the call and writes its input record: head is the function's part
// of it ("api", "id", "function"), values its values' text; line is the
// record's %-form, for the capture's own write_input. False with an
// exception set.
bool WriteInput(CaptureFields& capture, PyObject* line, std::string_view head,
                std::string_view values, Numbered& numbered);

// Writes the output record of a numbered call: seconds its time, ret the
// index of its status among its values (-1: none). False with an exception
// set.
bool WriteOutput(CaptureFields& capture, const Numbered& numbered, double seconds,
                 std::string_view head, int ret, std::string_view values);

}  // namespace quorl_pyvisa

#endif
