#include "recorders/pyvisa/accelerator/capture_writer.h"

#include <pythread.h>

#include <cstring>
#include <ctime>

#include "recorders/pyvisa/accelerator/lock.h"
#include "recorders/pyvisa/accelerator/mapped_file.h"
#include "recorders/pyvisa/accelerator/seconds_text.h"

namespace quorl_pyvisa {
namespace {

// The capture's methods that write what the accelerator does not.
PyObject* put_name;
PyObject* write_input_name;

// The capture's lock, held from construction to Release (or destruction, on
// a way out with an exception set, which it keeps).
class Held {
 public:
  explicit Held(CaptureFields& fields) : lock_(fields.lock) {
    if (lock_ == nullptr) {
      PyErr_SetString(PyExc_AttributeError, "the capture has no lock");
      return;
    }
    Py_INCREF(lock_);  // a forked child's capture takes a new one
    if (!Acquire(lock_)) Py_CLEAR(lock_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (lock_ == nullptr) return;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (!Release()) PyErr_WriteUnraisable(nullptr);
    PyErr_Restore(type, value, traceback);
  }

  bool held() const { return lock_ != nullptr; }

  bool Release() {
    const bool released = quorl_pyvisa::Release(lock_);
    Py_CLEAR(lock_);
    return released;
  }

 private:
  PyObject* lock_;
};

// The capture's _put (under its lock): a record that the mapping does not
// take, in whatever way the capture writes it; opening: the input record of
// the call numbered last.
bool PutByCapture(PyObject* capture, const Pieces& record, bool opening) {
  PyObject* line = PyUnicode_New(static_cast<Py_ssize_t>(record.size()), 127);
  if (line == nullptr) return false;
  record.CopyTo(reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(line)));
  PyObject* arguments[] = {capture, line, opening ? Py_True : Py_False};
  PyObject* put = PyObject_VectorcallMethod(put_name, arguments, 3, nullptr);
  Py_DECREF(line);
  if (put == nullptr) return false;
  Py_DECREF(put);
  return true;
}

// The calling thread's number in the capture, the next one at its first call.
bool ThreadNumber(CaptureFields& fields, unsigned long long& number) {
  PyObject* threads = fields.threads;
  if (threads == nullptr || !PyDict_Check(threads)) {
    PyErr_SetString(PyExc_TypeError, "the capture's thread table is not a dict");
    return false;
  }
  const unsigned long thread = PyThread_get_thread_ident();
  if (threads == fields.known_threads && thread == fields.known_ident) {
    number = fields.known_number;
    return true;
  }
  PyObject* ident = PyLong_FromUnsignedLong(thread);
  if (ident == nullptr) return false;
  bool done = false;
  PyObject* known = PyDict_GetItemWithError(threads, ident);
  if (known != nullptr) {
    number = PyLong_AsUnsignedLongLong(known);
    done = !PyErr_Occurred();
  } else if (!PyErr_Occurred()) {
    number = static_cast<unsigned long long>(PyDict_GET_SIZE(threads)) + 1;
    PyObject* value = PyLong_FromUnsignedLongLong(number);
    done = value != nullptr && PyDict_SetItem(threads, ident, value) == 0;
    Py_XDECREF(value);
  }
  Py_DECREF(ident);
  if (done) {
    Py_INCREF(threads);
    Py_XSETREF(fields.known_threads, threads);
    fields.known_ident = thread;
    fields.known_number = number;
  }
  return done;
}

// A record's text up to its values, which is short: call, phase, thread,
// time, the function's head (at most kHeadSize, as Recording takes it) and
// an output's ret.
class Front {
 public:
  std::string_view text() const { return {text_, size_}; }
  // false with an exception set when what was appended did not fit.
  bool fits() const {
    if (fits_) return true;
    PyErr_SetString(PyExc_ValueError, "a record's head longer than the accelerator writes");
    return false;
  }

  // A text known when compiled, copied without a call.
  template <std::size_t N>
  void Append(const char (&text)[N]) {
    Copy(text, N - 1);
  }
  void Append(std::string_view part) { Copy(part.data(), part.size()); }
  void AppendNumber(unsigned long long value) {
    char digits[20];
    char* first = digits + sizeof digits;
    do {
      *--first = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    Copy(first, static_cast<std::size_t>(digits + sizeof digits - first));
  }
  // "%.6f" of seconds; false with an exception set.
  bool AppendTime(double seconds) {
    char text[kSecondsSize];
    const std::size_t size = SecondsText(seconds, text);
    if (size != 0) {
      Copy(text, size);
      return true;
    }
    // Python's own conversion, which its "%.6f" makes.
    char* digits = PyOS_double_to_string(seconds, 'f', 6, 0, nullptr);
    if (digits == nullptr) return false;
    Append(std::string_view(digits));
    PyMem_Free(digits);
    return true;
  }

 private:
  void Copy(const char* data, std::size_t size) {
    fits_ = fits_ && size <= sizeof text_ - size_;
    if (!fits_) return;
    std::memcpy(text_ + size_, data, size);
    size_ += size;
  }

  char text_[kHeadSize + 256];
  std::size_t size_ = 0;
  bool fits_ = true;
};

bool MakeFront(Front& front, const Numbered& numbered, bool output, double seconds,
               std::string_view head) {
  front.Append("{\"call\": ");
  front.AppendNumber(numbered.call);
  if (output) {
    front.Append(", \"phase\": \"out\", \"thread\": ");
  } else {
    front.Append(", \"phase\": \"in\", \"thread\": ");
  }
  front.AppendNumber(numbered.thread);
  front.Append(", \"time\": ");
  if (!front.AppendTime(seconds)) return false;
  front.Append(", ");
  front.Append(head);
  return true;
}

constexpr char kValues[] = "\"values\": [";
constexpr std::string_view kEnd = "]}\n";

// Python's write_input, which numbers and writes a call in every case.
bool WriteInputByCapture(PyObject* capture, PyObject* line, std::string_view values,
                         Numbered& numbered) {
  PyObject* text =
      PyUnicode_FromStringAndSize(values.data(), static_cast<Py_ssize_t>(values.size()));
  if (text == nullptr) return false;
  PyObject* written = PyObject_CallMethodObjArgs(capture, write_input_name, line, text, nullptr);
  Py_DECREF(text);
  if (written == nullptr) return false;
  const bool pair = PyTuple_Check(written) && PyTuple_GET_SIZE(written) == 2;
  if (pair) {
    numbered.call = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(written, 0));
    numbered.thread = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(written, 1));
  } else {
    PyErr_SetString(PyExc_TypeError, "write_input did not give (call, thread)");
  }
  Py_DECREF(written);
  return pair && !PyErr_Occurred();
}

}  // namespace

bool InternCaptureNames() {
  put_name = PyUnicode_InternFromString("_put");
  write_input_name = PyUnicode_InternFromString("write_input");
  return put_name != nullptr && write_input_name != nullptr;
}

double Monotonic() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // As time.monotonic() makes its float: nanoseconds, divided.
  const long long nanoseconds = now.tv_sec * 1000000000LL + now.tv_nsec;
  return static_cast<double>(nanoseconds) / 1e9;
}

double CaptureTime(const CaptureFields& capture) { return Monotonic() - capture.start; }

bool WriteInput(CaptureFields& fields, PyObject* line, std::string_view head,
                std::string_view values, Numbered& numbered) {
  PyObject* capture = reinterpret_cast<PyObject*>(&fields);
  {
    Held held(fields);
    if (!held.held()) return false;
    // Where records go into the mapping, numbered and written here; else
    // (a FIFO, a compressed capture, a forked child before its first call,
    // a failed capture) by the capture's Python.
    if (fields.mapped != nullptr && fields.mapped != Py_None) {
      numbered.call = ++fields.calls;
      Front front;
      if (!ThreadNumber(fields, numbered.thread) ||
          !MakeFront(front, numbered, false, CaptureTime(fields), head)) {
        return false;
      }
      front.Append(kValues);
      if (!front.fits()) return false;
      const Pieces record{{front.text(), values, kEnd}};
      if (!PutInRoom(fields.mapped, record) && !PutByCapture(capture, record, true)) return false;
      return held.Release();
    }
    if (!held.Release()) return false;
  }
  return WriteInputByCapture(capture, line, values, numbered);
}

bool WriteOutput(CaptureFields& fields, const Numbered& numbered, double seconds,
                 std::string_view head, int ret, std::string_view values) {
  Front front;
  if (!MakeFront(front, numbered, true, seconds, head)) return false;
  front.Append("\"ret\": ");
  if (ret < 0) {
    front.Append("-1");
  } else {
    front.AppendNumber(static_cast<unsigned long long>(ret));
  }
  front.Append(", ");
  front.Append(kValues);
  if (!front.fits()) return false;
  const Pieces record{{front.text(), values, kEnd}};
  Held held(fields);
  if (!held.held()) return false;
  // As write_output: the capture's _put, which writes it however it is
  // written, or not at all once the capture failed.
  const bool put = fields.mapped != nullptr && fields.mapped != Py_None &&
                   PutInRoom(fields.mapped, record);
  if (!put && !PutByCapture(reinterpret_cast<PyObject*>(&fields), record, false)) return false;
  return held.Release();
}

}  // namespace quorl_pyvisa
