// The capture's fields that the accelerator reads and writes, in one C
// struct: where the accelerator is installed, capture.py's Capture is a
// subclass of CaptureFields, so that its Python and the accelerator number
// and write records through the same fields (the lock, the mapping, the call
// counter, the thread table, the start), which the accelerator reaches
// without a look-up. Without it they are Capture's ordinary attributes.
#ifndef QUORL_RECORD_PYVISA_ACCELERATOR_CAPTURE_FIELDS_H
#define QUORL_RECORD_PYVISA_ACCELERATOR_CAPTURE_FIELDS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace quorl_pyvisa {

struct CaptureFields {
  PyObject_HEAD
  PyObject* lock;     // _lock
  PyObject* mapped;   // _mapped: None, or the mapping the records go into
  PyObject* threads;  // _threads: a thread's ident -> its number
  unsigned long long calls;  // _calls
  double start;              // _start: time.monotonic() at call 0
  // The number of the thread looked up last, the accelerator's own: good
  // while threads is the table it was found in, which is held here so that
  // no other takes its place (a forked child's capture makes a new one), as
  // a number once given is never changed.
  PyObject* known_threads;
  unsigned long known_ident;
  unsigned long long known_number;
};

// The type, made and added to module as "CaptureFields"; false with an
// exception set.
bool AddCaptureFieldsType(PyObject* module);

// capture as CaptureFields, or nullptr when it is not one.
CaptureFields* FieldsOf(PyObject* capture);

}  // namespace quorl_pyvisa

#endif
