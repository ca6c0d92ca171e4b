/*
 * Defines CaptureFields, a Python base type that keeps a capture's fields in a C struct, where
 * native code reaches them directly and Python sees some of them as attributes.
 * AddCaptureFieldsType builds the type from kSpec and must succeed before FieldsOf is used, since
 * FieldsOf checks objects against the type stored there. The object fields are owned references,
 * which Traverse shows to the garbage collector and Clear releases.
 */
#include "recorders/pyvisa/accelerator/capture_fields.h"

#include <structmember.h>

#include <cstddef>

namespace quorl_pyvisa {
namespace {

PyTypeObject* fields_type;

PyObject* New(PyTypeObject* type, PyObject*, PyObject*) {
  // Capture's own __init__ takes the arguments and sets the fields.
  auto* self = reinterpret_cast<CaptureFields*>(type->tp_alloc(type, 0));
  if (self == nullptr) return nullptr;
  // Null means not set yet: reading such a T_OBJECT_EX member raises AttributeError, and Py_VISIT
  // and Py_CLEAR skip it.
  self->lock = self->mapped = self->threads = self->known_threads = nullptr;
  self->known_ident = 0;
  self->known_number = 0;
  self->calls = 0;
  self->start = 0;
  return reinterpret_cast<PyObject*>(self);
}

int Traverse(PyObject* object, visitproc visit, void* arg) {
  auto* self = reinterpret_cast<CaptureFields*>(object);
  // Instances of a heap type own a reference to it, so the collector must see that one too.
  Py_VISIT(Py_TYPE(object));
  Py_VISIT(self->lock);
  Py_VISIT(self->mapped);
  Py_VISIT(self->threads);
  Py_VISIT(self->known_threads);
  return 0;
}

int Clear(PyObject* object) {
  auto* self = reinterpret_cast<CaptureFields*>(object);
  Py_CLEAR(self->lock);
  Py_CLEAR(self->mapped);
  Py_CLEAR(self->threads);
  Py_CLEAR(self->known_threads);
  return 0;
}

void Dealloc(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  // Untracked first, so the collector cannot visit fields while they are being cleared. The type
  // is released last because tp_free is still needed.
  PyObject_GC_UnTrack(object);
  Clear(object);
  type->tp_free(object);
  Py_DECREF(type);
}

PyMemberDef kMembers[] = {
  {"_lock",    T_OBJECT_EX, offsetof(CaptureFields, lock),    0, nullptr},
  {"_mapped",  T_OBJECT_EX, offsetof(CaptureFields, mapped),  0, nullptr},
  {"_threads", T_OBJECT_EX, offsetof(CaptureFields, threads), 0, nullptr},
  {"_calls",   T_ULONGLONG, offsetof(CaptureFields, calls),   0, nullptr},
  {"_start",   T_DOUBLE,    offsetof(CaptureFields, start),   0, nullptr},
  {nullptr,    0,           0,                                0, nullptr},
};

const char kDoc[] =
    "The capture's fields that the accelerator reads and writes: Capture's base where the\n"
    "accelerator is installed.";

PyType_Slot kSlots[] = {
  {Py_tp_new,      reinterpret_cast<void*>(New)     },
  {Py_tp_dealloc,  reinterpret_cast<void*>(Dealloc) },
  {Py_tp_traverse, reinterpret_cast<void*>(Traverse)},
  {Py_tp_clear,    reinterpret_cast<void*>(Clear)   },
  {Py_tp_members,  kMembers                         },
  {Py_tp_doc,      const_cast<char*>(kDoc)          },
  {0,              nullptr                          },
};

// BASETYPE allows Python subclasses; HAVE_GC goes with the traverse and clear slots.
PyType_Spec kSpec = {"pyvisa_quorl._accelerator.CaptureFields", sizeof(CaptureFields), 0,
                     Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, kSlots};

}  // namespace

bool AddCaptureFieldsType(PyObject* module) {
  PyObject* type = PyType_FromSpec(&kSpec);
  if (type == nullptr) return false;
  fields_type = reinterpret_cast<PyTypeObject*>(type);  // the module keeps it
  const int added = PyModule_AddObjectRef(module, "CaptureFields", type);
  // The module took its own reference, so this one is dropped whether or not adding succeeded.
  Py_DECREF(type);
  return added == 0;
}

// Subclass instances pass; any other object gives null. No reference is added.
CaptureFields* FieldsOf(PyObject* capture) {
  return PyObject_TypeCheck(capture, fields_type) ? reinterpret_cast<CaptureFields*>(capture)
                                                  : nullptr;
}

}  // namespace quorl_pyvisa
