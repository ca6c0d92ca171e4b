#include "recorders/pyvisa/accelerator/recording.h"

#include <structmember.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recorders/native/record_line.h"
#include "recorders/pyvisa/accelerator/capture_fields.h"
#include "recorders/pyvisa/accelerator/capture_writer.h"

namespace quorl_pyvisa {
namespace {

using quorl_record::RecordLine;

// The kinds of recorder.py's _accelerated_inputs and _accelerated_outputs.
enum class Kind { kAddress, kInteger, kCount, kBytes, kString, kFilled };

struct KindName {
  Kind kind;
  const char* name;
  bool input;
  bool output;
};
const KindName kKinds[] = {
  {Kind::kAddress, "address", true,  false},
  {Kind::kInteger, "integer", true,  true },
  {Kind::kCount,   "count",   true,  false},
  {Kind::kBytes,   "bytes",   true,  true },
  {Kind::kString,  "string",  false, true },
  {Kind::kFilled,  "filled",  false, true },
};

// One row of those tables.
struct Value {
  Kind kind;
  std::string head;      // RecordLine::HeadOf its name and code
  std::string contents;  // an input buffer's: the head of its bytes' value
  unsigned size;
  Py_ssize_t index;  // among the arguments or the results; an address's position
};

struct Plan {
  std::vector<Value> inputs;
  bool common_result = false;  // whether outputs says what a common result holds
  Py_ssize_t results = 0;      // the values before the status in a common result
  std::vector<Value> outputs;
  std::string head;    // "api", "id" and "function", as every record of the function has them
  std::string status;  // the status's head
  Py_ssize_t positional = 0;
  std::size_t keep = 0;
};

struct Recording {
  PyObject_HEAD
  vectorcallfunc vectorcall;
  PyObject* method;    // the real method
  PyObject* fallback;  // recorder.py's recording, for any call
  PyObject* returned;  // (arguments, call, thread, result): writes the output record
  PyObject* raised;    // (call, thread, exception): writes the output record
  PyObject* capture;   // a CaptureFields
  PyObject* line_in;   // the input record's %-form
  PyObject* name;
  Plan* plan;
};

std::uint64_t Bound(unsigned size) {
  return size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
}

// An int recorded as its number: one whose int() is its own value (an int,
// a bool, an IntEnum such as StatusCode), as values.as_int takes it.
bool PlainInteger(PyObject* value) {
  if (!PyLong_Check(value)) return false;
  const PyNumberMethods* number = Py_TYPE(value)->tp_as_number;
  return number != nullptr && number->nb_int == PyLong_Type.tp_as_number->nb_int;
}

// A plain integer from 0 to the largest of size bytes; false for any other
// value (its form is left to Python).
bool Unsigned(PyObject* value, unsigned size, std::uint64_t& number) {
  if (!PlainInteger(value)) return false;
  number = PyLong_AsUnsignedLongLong(value);
  if (number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();  // negative, or past 64 bits
    return false;
  }
  return number <= Bound(size);
}

bool Status(PyObject* value, long long& status) {
  if (!PlainInteger(value)) return false;
  int overflow = 0;
  status = PyLong_AsLongLongAndOverflow(value, &overflow);
  if (status == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  return overflow == 0;
}

// The bytes of a bytes or bytearray object, as values.as_bytes gives them;
// false for any other.
bool Bytes(PyObject* value, const char*& data, Py_ssize_t& size) {
  if (PyBytes_CheckExact(value)) {
    data = PyBytes_AS_STRING(value);
    size = PyBytes_GET_SIZE(value);
    return true;
  }
  if (PyByteArray_CheckExact(value)) {
    data = PyByteArray_AS_STRING(value);
    size = PyByteArray_GET_SIZE(value);
    return true;
  }
  return false;
}

// A str's latin-1 bytes, where every character has one (as as_bytes encodes it).
bool Latin1(PyObject* value, const char*& data, Py_ssize_t& size) {
  if (!PyUnicode_CheckExact(value)) return false;
#if PY_VERSION_HEX < 0x030C0000
  if (PyUnicode_READY(value) != 0) {
    PyErr_Clear();
    return false;
  }
#endif
  if (PyUnicode_KIND(value) != PyUnicode_1BYTE_KIND) return false;
  data = reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(value));
  size = PyUnicode_GET_LENGTH(value);
  return true;
}

// The input values of a call whose every argument is of its common kind;
// false for any other (recorder.py's recording writes that call).
bool EncodeInputs(const Plan& plan, PyObject* const* args, RecordLine& line) {
  for (const Value& value : plan.inputs) {
    const char* data = nullptr;
    Py_ssize_t size = 0;
    std::uint64_t number = 0;
    switch (value.kind) {
      case Kind::kAddress: {
        // What the call writes has no Python object yet: the address of its
        // parameter's slot in the call's arguments, 8 bytes a parameter.
        const auto slot = reinterpret_cast<std::uintptr_t>(args) +
                          8 * static_cast<std::uintptr_t>(value.index);
        line.Address(value.head, reinterpret_cast<const void*>(slot));
        break;
      }
      case Kind::kInteger:
        if (!Unsigned(args[value.index], value.size, number)) return false;
        line.Unsigned(value.head, value.size, number);
        break;
      case Kind::kCount:
        // The method takes it from its buffer, index.
        if (!Bytes(args[value.index], data, size)) return false;
        line.Unsigned(value.head, value.size,
                      static_cast<std::uint64_t>(size) & Bound(value.size));
        break;
      case Kind::kBytes:
        if (!Bytes(args[value.index], data, size)) return false;
        line.Address(value.head, args[value.index]);
        line.Data(value.contents, data, static_cast<std::size_t>(size), 1,
                  plan.keep);
        break;
      default:
        return false;
    }
  }
  return true;
}

void AppendStatus(const Plan& plan, RecordLine& line, long long status) {
  if (status >= -(1LL << 31) && status < 0) {
    line.Signed(plan.status, 4, status);
  } else {
    line.Unsigned(plan.status, 4,
                  static_cast<std::uint64_t>(status) & 0xFFFFFFFFu);
  }
}

// The output values of a common result, and the index of its status among
// them (-1: none); false for any other result (recorder.py writes it).
bool EncodeResult(const Plan& plan, PyObject* result, RecordLine& line, int& ret) {
  if (!plan.common_result) return false;
  long long status = 0;
  if (!PyTuple_Check(result)) {
    ret = -1;
    if (!PyLong_Check(result)) return true;  // neither values nor a status
    if (!Status(result, status)) return false;
    ret = line.ValueCount();
    AppendStatus(plan, line, status);
    return true;
  }
  if (!PyTuple_CheckExact(result) || PyTuple_GET_SIZE(result) != plan.results + 1 ||
      !Status(PyTuple_GET_ITEM(result, plan.results), status)) {
    return false;
  }
  std::string string;
  for (const Value& value : plan.outputs) {
    PyObject* item = PyTuple_GET_ITEM(result, value.index);
    const char* data = nullptr;
    Py_ssize_t size = 0;
    std::uint64_t number = 0;
    switch (value.kind) {
      case Kind::kInteger:
        if (item == Py_None) break;
        if (!Unsigned(item, value.size, number)) return false;
        line.Unsigned(value.head, value.size, number);
        break;
      case Kind::kBytes:
        if (item == Py_None) break;
        if (!Bytes(item, data, size)) return false;
        line.Data(value.head, data, static_cast<std::size_t>(size), 1,
                  plan.keep);
        break;
      case Kind::kString:
        if (item == Py_None) break;
        if (!Bytes(item, data, size) && !Latin1(item, data, size)) return false;
        if (size == 0 || data[size - 1] != '\0') {
          // The C call writes the string with its NUL.
          string.assign(data, static_cast<std::size_t>(size));
          string += '\0';
          data = string.data();
          size = static_cast<Py_ssize_t>(string.size());
        }
        line.Data(value.head, data, static_cast<std::size_t>(size), 1,
                  plan.keep);
        break;
      case Kind::kFilled:
        // How much of its buffer, index, the call filled.
        if (item != Py_None && !Bytes(item, data, size)) return false;
        if (static_cast<std::uint64_t>(size) > Bound(value.size)) return false;
        line.Unsigned(value.head, value.size,
                      static_cast<std::uint64_t>(size));
        break;
      default:
        return false;
    }
  }
  ret = line.ValueCount();
  AppendStatus(plan, line, status);
  return true;
}

PyObject* Arguments(PyObject* const* args, Py_ssize_t count) {
  PyObject* tuple = PyTuple_New(count);
  if (tuple == nullptr) return nullptr;
  for (Py_ssize_t i = 0; i < count; ++i) {
    Py_INCREF(args[i]);
    PyTuple_SET_ITEM(tuple, i, args[i]);
  }
  return tuple;
}

bool WriteReturned(Recording* self, PyObject* const* args, Py_ssize_t count,
                   const Numbered& numbered, PyObject* result) {
  const Plan& plan = *self->plan;
  CaptureFields& capture = *reinterpret_cast<CaptureFields*>(self->capture);
  const double seconds = CaptureTime(capture);  // when the call returned, as the Python takes it
  RecordLine values;
  int ret = -1;
  if (EncodeResult(plan, result, values, ret)) {
    return WriteOutput(capture, numbered, seconds, plan.head, ret, values.Text());
  }
  PyObject* arguments = Arguments(args, count);
  if (arguments == nullptr) return false;
  PyObject* written = PyObject_CallFunction(self->returned, "OKKO", arguments, numbered.call,
                                            numbered.thread, result);
  Py_DECREF(arguments);
  if (written == nullptr) return false;
  Py_DECREF(written);
  return true;
}

// The output record of a call that raised the exception now set, which is
// set again after it; an error in writing it is raised instead, with the
// call's as its context, as an except block would raise it.
void WriteRaised(Recording* self, const Numbered& numbered) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr && traceback != nullptr) PyException_SetTraceback(value, traceback);
  PyObject* written = PyObject_CallFunction(self->raised, "KKO", numbered.call, numbered.thread,
                                            value != nullptr ? value : Py_None);
  if (written != nullptr) {
    Py_DECREF(written);
    PyErr_Restore(type, value, traceback);
    return;
  }
  PyObject *error_type, *error, *error_traceback;
  PyErr_Fetch(&error_type, &error, &error_traceback);
  PyErr_NormalizeException(&error_type, &error, &error_traceback);
  if (error != nullptr && value != nullptr && error != value) {
    PyException_SetContext(error, value);  // takes value
    value = nullptr;
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  PyErr_Restore(error_type, error, error_traceback);
}

PyObject* Call(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
  auto* self = reinterpret_cast<Recording*>(callable);
  if (self->method == nullptr) {
    // Cleared by the cycle collector, which breaks a cycle it is in.
    PyErr_SetString(PyExc_RuntimeError, "a recording that was cleared");
    return nullptr;
  }
  const Plan& plan = *self->plan;
  const Py_ssize_t count = PyVectorcall_NARGS(nargsf);
  RecordLine inputs;
  if ((kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0) || count != plan.positional ||
      !EncodeInputs(plan, args, inputs)) {
    return PyObject_Vectorcall(self->fallback, args, nargsf, kwnames);
  }
  Numbered numbered;
  if (!WriteInput(*reinterpret_cast<CaptureFields*>(self->capture), self->line_in, plan.head,
                  inputs.Text(), numbered)) {
    return nullptr;
  }
  PyObject* result = PyObject_Vectorcall(self->method, args, nargsf, nullptr);
  if (result == nullptr) {
    WriteRaised(self, numbered);
    return nullptr;
  }
  if (!WriteReturned(self, args, count, numbered, result)) {
    Py_DECREF(result);
    return nullptr;
  }
  return result;
}

bool Fail(const char* message) {
  PyErr_SetString(PyExc_ValueError, message);
  return false;
}

// A value's name as RecordLine writes it, without escapes.
bool PlainName(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                       (*c >= '0' && *c <= '9') || *c == '_' || *c == '*';
    if (!plain) return false;
  }
  return true;
}

// rows: (kind, name, code, size, index) tuples.
bool ParseRows(PyObject* rows, bool input, Py_ssize_t indexes, std::vector<Value>& values) {
  if (!PyTuple_Check(rows)) return Fail("a table of values is a tuple");
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(rows); ++i) {
    PyObject* row = PyTuple_GET_ITEM(rows, i);
    const char* kind = nullptr;
    const char* name = nullptr;
    int code = 0;
    int size = 0;
    Py_ssize_t index = 0;
    if (!PyTuple_Check(row) ||
        !PyArg_ParseTuple(row, "ssiin", &kind, &name, &code, &size, &index)) {
      PyErr_Clear();
      return Fail("a value's row is (kind, name, code, size, index)");
    }
    const KindName* known = nullptr;
    for (const KindName& k : kKinds) {
      if (std::strcmp(k.name, kind) == 0 && (input ? k.input : k.output)) known = &k;
    }
    if (known == nullptr) return Fail("a value of a kind the accelerator does not write");
    if (!PlainName(name)) return Fail("a value's name is a plain identifier");
    if (size != 1 && size != 2 && size != 4 && size != 8) return Fail("a size of 1, 2, 4 or 8");
    const bool position = known->kind == Kind::kAddress;
    if (index < 0 || (!position && index >= indexes)) return Fail("an index out of range");
    const std::string contents = std::string("*") + name;
    Value value{known->kind, RecordLine::HeadOf(name, code),
                RecordLine::HeadOf(contents.c_str(), code), static_cast<unsigned>(size), index};
    values.push_back(std::move(value));
  }
  return true;
}

bool ParsePlan(Plan& plan, PyObject* head, PyObject* inputs, PyObject* outputs, PyObject* status) {
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(head, &size);
  if (text == nullptr) return false;
  if (!PyUnicode_IS_ASCII(head)) return Fail("a record's head is ASCII, as its records are");
  if (plan.head.size() > kHeadSize) {
    return Fail("a record's head longer than the accelerator writes");
  }
  plan.head.assign(text, static_cast<std::size_t>(size));
  if (!ParseRows(inputs, true, plan.positional, plan.inputs)) return false;
  if (outputs != Py_None) {
    PyObject* rows = nullptr;
    if (!PyTuple_Check(outputs) || !PyArg_ParseTuple(outputs, "nO", &plan.results, &rows)) {
      PyErr_Clear();
      return Fail("outputs are (results, rows) or None");
    }
    if (plan.results < 0) return Fail("a negative number of results");
    if (!ParseRows(rows, false, plan.results, plan.outputs)) return false;
    plan.common_result = true;
  }
  const char* name = nullptr;
  int code = 0;
  if (!PyTuple_Check(status) || !PyArg_ParseTuple(status, "si", &name, &code)) {
    PyErr_Clear();
    return Fail("the status is (name, code)");
  }
  if (!PlainName(name)) return Fail("a value's name is a plain identifier");
  plan.status = RecordLine::HeadOf(name, code);
  return true;
}

PyObject* New(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0) {
    PyErr_SetString(PyExc_TypeError, "Recording takes no keyword arguments");
    return nullptr;
  }
  PyObject *method, *fallback, *returned, *raised, *capture, *line_in, *head, *inputs, *outputs,
      *status;
  Py_ssize_t keep = 0;
  Py_ssize_t positional = 0;
  if (!PyArg_ParseTuple(args, "OOOOOnnUUOOO:Recording", &method, &fallback, &returned, &raised,
                        &capture, &keep, &positional, &line_in, &head, &inputs, &outputs,
                        &status)) {
    return nullptr;
  }
  if (FieldsOf(capture) == nullptr) {
    PyErr_SetString(PyExc_TypeError, "the capture is not the accelerator's CaptureFields");
    return nullptr;
  }
  if (keep < 0 || positional < 0) {
    PyErr_SetString(PyExc_ValueError, "keep and the positional count are not negative");
    return nullptr;
  }
  auto* plan = new Plan;
  plan->keep = static_cast<std::size_t>(keep);
  plan->positional = positional;
  if (!ParsePlan(*plan, head, inputs, outputs, status)) {
    delete plan;
    return nullptr;
  }
  auto* self = reinterpret_cast<Recording*>(type->tp_alloc(type, 0));
  if (self == nullptr) {
    delete plan;
    return nullptr;
  }
  self->vectorcall = Call;
  self->plan = plan;
  PyObject** fields[] = {&self->method, &self->fallback, &self->returned, &self->raised,
                         &self->capture, &self->line_in};
  PyObject* given[] = {method, fallback, returned, raised, capture, line_in};
  for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = Py_NewRef(given[i]);
  self->name = PyObject_GetAttrString(method, "__name__");
  if (self->name == nullptr) {
    PyErr_Clear();
    self->name = PyUnicode_FromString("recording");
  }
  if (self->name == nullptr) {
    Py_DECREF(self);
    return nullptr;
  }
  return reinterpret_cast<PyObject*>(self);
}

int Traverse(PyObject* object, visitproc visit, void* arg) {
  auto* self = reinterpret_cast<Recording*>(object);
  Py_VISIT(Py_TYPE(object));
  Py_VISIT(self->method);
  Py_VISIT(self->fallback);
  Py_VISIT(self->returned);
  Py_VISIT(self->raised);
  Py_VISIT(self->capture);
  Py_VISIT(self->line_in);
  Py_VISIT(self->name);
  return 0;
}

int Clear(PyObject* object) {
  auto* self = reinterpret_cast<Recording*>(object);
  Py_CLEAR(self->method);
  Py_CLEAR(self->fallback);
  Py_CLEAR(self->returned);
  Py_CLEAR(self->raised);
  Py_CLEAR(self->capture);
  Py_CLEAR(self->line_in);
  Py_CLEAR(self->name);
  return 0;
}

void Dealloc(PyObject* object) {
  auto* self = reinterpret_cast<Recording*>(object);
  PyTypeObject* type = Py_TYPE(object);
  PyObject_GC_UnTrack(object);
  Clear(object);
  delete self->plan;
  self->plan = nullptr;
  type->tp_free(object);
  Py_DECREF(type);
}

PyMemberDef kMembers[] = {
  {"__vectorcalloffset__", T_PYSSIZET, offsetof(Recording, vectorcall), READONLY, nullptr},
  {"__wrapped__",          T_OBJECT,   offsetof(Recording, method),     READONLY, nullptr},
  {"__name__",             T_OBJECT,   offsetof(Recording, name),       READONLY, nullptr},
  {nullptr,                0,          0,                               0,        nullptr},
};

const char kDoc[] =
    "Recording(method, recording, returned, raised, capture, keep, positional, line_in, head,\n"
    "          inputs, outputs, status)\n\n"
    "Records method's common calls into capture, and hands any other to recording\n"
    "(recorder.py's).";

PyType_Slot kSlots[] = {
  {Py_tp_new,      reinterpret_cast<void*>(New)                    },
  {Py_tp_dealloc,  reinterpret_cast<void*>(Dealloc)                },
  {Py_tp_traverse, reinterpret_cast<void*>(Traverse)               },
  {Py_tp_clear,    reinterpret_cast<void*>(Clear)                  },
  {Py_tp_call,     reinterpret_cast<void*>(PyVectorcall_Call)      },
  {Py_tp_members,  kMembers                                        },
  {Py_tp_doc,      const_cast<char*>(kDoc)                         },
  {0,              nullptr                                         },
};

PyType_Spec kSpec = {
    "pyvisa_quorl._accelerator.Recording", sizeof(Recording), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL, kSlots};

}  // namespace

bool AddRecordingType(PyObject* module) {
  PyObject* type = PyType_FromSpec(&kSpec);
  if (type == nullptr) return false;
  const int added = PyModule_AddObjectRef(module, "Recording", type);
  Py_DECREF(type);
  return added == 0;
}

}  // namespace quorl_pyvisa
