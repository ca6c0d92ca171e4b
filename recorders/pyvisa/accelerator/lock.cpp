/*
 * Wraps a CPython thread lock in a Python object, which with statements and C++ callers take and
 * give back through the same pair of functions, Take and Give, so that both keep one flag. Acquire
 * and Release choose by the object's type: the one made here goes straight to that pair, another
 * object through its own acquire and release methods. AddLockType has to succeed before either is
 * called, as it sets the type and the method names they use.
 */
#include "recorders/pyvisa/accelerator/lock.h"

#include <pythread.h>

namespace quorl_pyvisa {
namespace {

struct Lock {
  PyObject_HEAD
  PyThread_type_lock lock;
  // Read and written with the GIL held. It says that the lock is taken, not by which thread, so a
  // thread other than the taker can give it back.
  bool locked;
};

PyTypeObject* lock_type;

bool Take(Lock* self) {
  // A free lock is taken at once with the GIL kept; only a contended one goes through the wait
  // below.
  if (PyThread_acquire_lock(self->lock, NOWAIT_LOCK) == 0) {
    int acquired;
    // The holder may need the GIL to reach its release, so waiting here with the GIL held could
    // hang both threads.
    Py_BEGIN_ALLOW_THREADS
    acquired = PyThread_acquire_lock(self->lock, WAIT_LOCK);
    Py_END_ALLOW_THREADS
    if (acquired == 0) {
      PyErr_SetString(PyExc_RuntimeError, "cannot take the capture's lock");
      return false;
    }
  }
  self->locked = true;
  return true;
}

bool Give(Lock* self) {
  if (!self->locked) {
    PyErr_SetString(PyExc_RuntimeError, "release of a lock that is not held");
    return false;
  }
  self->locked = false;
  PyThread_release_lock(self->lock);
  return true;
}

PyObject* New(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  if (PyTuple_GET_SIZE(args) != 0 || (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
    PyErr_SetString(PyExc_TypeError, "Lock takes no arguments");
    return nullptr;
  }
  auto* self = reinterpret_cast<Lock*>(type->tp_alloc(type, 0));
  if (self == nullptr) return nullptr;
  self->locked = false;
  self->lock = PyThread_allocate_lock();
  if (self->lock == nullptr) {
    // Dealloc runs on this half-made object and skips the null lock.
    Py_DECREF(self);
    PyErr_SetString(PyExc_MemoryError, "cannot make a lock");
    return nullptr;
  }
  return reinterpret_cast<PyObject*>(self);
}

void Dealloc(PyObject* object) {
  auto* self = reinterpret_cast<Lock*>(object);
  PyTypeObject* type = Py_TYPE(object);
  if (self->lock != nullptr) {
    if (self->locked) PyThread_release_lock(self->lock);
    PyThread_free_lock(self->lock);
  }
  type->tp_free(object);
  Py_DECREF(type);
}

PyObject* Enter(PyObject* object, PyObject*) {
  if (!Take(reinterpret_cast<Lock*>(object))) return nullptr;
  return Py_NewRef(object);
}

PyObject* Exit(PyObject* object, PyObject* const*, Py_ssize_t) {
  if (!Give(reinterpret_cast<Lock*>(object))) return nullptr;
  // False lets an exception raised in the with block go on to the caller.
  Py_RETURN_FALSE;
}

PyObject* Locked(PyObject* object, PyObject*) {
  return PyBool_FromLong(reinterpret_cast<Lock*>(object)->locked);
}

PyMethodDef kMethods[] = {
  {"__enter__", Enter,                                                   METH_NOARGS,   nullptr},
  {"__exit__",  reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Exit)), METH_FASTCALL,
   nullptr                                                                                      },
  {"locked",    Locked,                                                  METH_NOARGS,   nullptr},
  {nullptr,     nullptr,                                                 0,             nullptr},
};

const char kDoc[] = "Lock(): the capture's lock, taken by with; not reentrant.";

PyType_Slot kSlots[] = {
  {Py_tp_new,     reinterpret_cast<void*>(New)    },
  {Py_tp_dealloc, reinterpret_cast<void*>(Dealloc)},
  {Py_tp_methods, kMethods                        },
  {Py_tp_doc,     const_cast<char*>(kDoc)         },
  {0,             nullptr                         },
};

PyType_Spec kSpec = {"pyvisa_quorl._accelerator.Lock", sizeof(Lock), 0, Py_TPFLAGS_DEFAULT, kSlots};

PyObject* acquire_name;
PyObject* release_name;

}  // namespace

bool AddLockType(PyObject* module) {
  acquire_name = PyUnicode_InternFromString("acquire");
  release_name = PyUnicode_InternFromString("release");
  if (acquire_name == nullptr || release_name == nullptr) return false;
  PyObject* type = PyType_FromSpec(&kSpec);
  if (type == nullptr) return false;
  lock_type = reinterpret_cast<PyTypeObject*>(type);  // the module keeps it
  const int added = PyModule_AddObjectRef(module, "Lock", type);
  Py_DECREF(type);
  return added == 0;
}

bool Acquire(PyObject* lock) {
  // The type does not allow subclasses (no Py_TPFLAGS_BASETYPE), so an exact comparison is enough
  // before the cast.
  if (Py_TYPE(lock) == lock_type) return Take(reinterpret_cast<Lock*>(lock));
  PyObject* acquired = PyObject_CallMethodNoArgs(lock, acquire_name);
  Py_XDECREF(acquired);
  // Only an exception counts as a failure; the value that acquire returned is not looked at.
  return acquired != nullptr;
}

bool Release(PyObject* lock) {
  if (Py_TYPE(lock) == lock_type) return Give(reinterpret_cast<Lock*>(lock));
  PyObject* released = PyObject_CallMethodNoArgs(lock, release_name);
  Py_XDECREF(released);
  return released != nullptr;
}

}  // namespace quorl_pyvisa
