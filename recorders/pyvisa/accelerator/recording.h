// The accelerator's Recording: a callable that stands for one recording
// method of a VISA library object (recorder.py's recording) and records its
// common call itself, records the same byte for byte: positional arguments
// only, each value of a common kind (an out-parameter's address, an integer
// within its type's bounds, a buffer of bytes and the count it implies), and
// the common result (a tuple of integers, bytes and strings that ends with a
// status, or a status alone). Anything else goes to recorder.py's Python: a
// call it does not take whole to the recording it stands for, a result or an
// exception to the functions that write the output record of one.
#ifndef QUORL_RECORD_PYVISA_ACCELERATOR_RECORDING_H
#define QUORL_RECORD_PYVISA_ACCELERATOR_RECORDING_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace quorl_pyvisa {

// The type, made and added to module as "Recording"; false with an
// exception set.
bool AddRecordingType(PyObject* module);

}  // namespace quorl_pyvisa

#endif
