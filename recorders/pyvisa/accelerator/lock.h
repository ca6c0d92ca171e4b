// The accelerator's Lock: a lock as threading.Lock is one (with blocks it,
// not reentrant), the capture's where the accelerator is installed, which
// the accelerator takes and gives back without a Python call: a Python
// call of threading.Lock's acquire and release took a tenth of the time the
// accelerator takes for a call.
#ifndef QUORL_RECORD_PYVISA_ACCELERATOR_LOCK_H
#define QUORL_RECORD_PYVISA_ACCELERATOR_LOCK_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace quorl_pyvisa {

// The type, made and added to module as "Lock"; false with an exception set.
bool AddLockType(PyObject* module);

// lock (the accelerator's Lock, or any other with acquire and release)
// acquired, waiting for it; false with an exception set.
bool Acquire(PyObject* lock);
bool Release(PyObject* lock);

}  // namespace quorl_pyvisa

#endif
