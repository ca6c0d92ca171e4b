// pyvisa_quorl._accelerator: the PyVISA recorder's common calls recorded in
// C++, records the same byte for byte as its Python writes them
// (recording.h); recorder.py uses it where it is installed.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "record/pyvisa/accelerator/capture_writer.h"
#include "record/pyvisa/accelerator/recording.h"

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
  if (!quorl_pyvisa::AddRecordingType(module)) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
