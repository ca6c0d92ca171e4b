// pyvisa_quorl._accelerator: the PyVISA recorder's common calls recorded in
// C++, records the same byte for byte as its Python writes them
// (recording.h), into a capture whose fields (capture_fields.h), lock
// (lock.h) and mapping (mapped_file.h) are its own; accelerated.py says
// where it is used.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "recorders/pyvisa/accelerator/capture_fields.h"
#include "recorders/pyvisa/accelerator/capture_writer.h"
#include "recorders/pyvisa/accelerator/lock.h"
#include "recorders/pyvisa/accelerator/mapped_file.h"
#include "recorders/pyvisa/accelerator/recording.h"

namespace {

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "_accelerator",
    "The PyVISA recorder's common calls, recorded in C++.",
    -1,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__accelerator() {
  if (!quorl_pyvisa::InternCaptureNames()) return nullptr;
  PyObject* module = PyModule_Create(&kModule);
  if (module == nullptr) return nullptr;
  if (!quorl_pyvisa::AddRecordingType(module) || !quorl_pyvisa::AddMappedFileType(module) ||
      !quorl_pyvisa::AddCaptureFieldsType(module) || !quorl_pyvisa::AddLockType(module)) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
