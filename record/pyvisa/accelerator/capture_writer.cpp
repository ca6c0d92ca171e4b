/*
 * Writes the input and output records of a call, as lines of JSON text, into a capture that is a
 * Python object. InternCaptureNames has to succeed first, since the other functions reach the
 * capture through the names it fills in. WriteInput and WriteOutput take the capture's lock, copy
 * the record straight into its mapping when there is room, and otherwise hand it to the capture's
 * own Python methods. WriteInput gives back the call and thread numbers that the caller passes on
 * to WriteOutput. Failures come back as false with a Python exception set.
 */
#include "record/pyvisa/accelerator/capture_writer.h"

#include <pythread.h>

#include <cstring>
#include <ctime>

#include "record/native/record_line.h"
#include "record/pyvisa/accelerator/seconds_text.h"

namespace quorl_pyvisa {
namespace {

// The capture's fields (capture.py) and its mapping's (mapped_file.py).
struct Names {
  PyObject* lock;
  PyObject* fd;
  PyObject* failed;
  PyObject* mapped;
  PyObject* calls;
  PyObject* threads;
  PyObject* start;
  PyObject* recorded;
  PyObject* tail;
  PyObject* limit;
  PyObject* base;
  PyObject* map;
  PyObject* acquire;
  PyObject* release;
  PyObject* put;
  PyObject* write_input;
};
Names names;

// threading.Lock's type and its methods, called without a look-up each time.
PyObject* lock_type;
// Taken from the type and not from a lock, so the lock itself has to be passed as the first
// argument.
PyObject* lock_acquire;
PyObject* lock_release;

using quorl_record::AppendDecimal;

struct NameText {
  PyObject** name;
  const char* text;
};
// A field added to Names needs a row here too; without one it stays null and is passed to
// attribute look-ups as such.
const NameText kNames[] = {
  {&names.lock,        "_lock"       },
  {&names.fd,          "_fd"         },
  {&names.failed,      "failed"      },
  {&names.mapped,      "_mapped"     },
  {&names.calls,       "_calls"      },
  {&names.threads,     "_threads"    },
  {&names.start,       "_start"      },
  {&names.recorded,    "_recorded"   },
  {&names.tail,        "tail"        },
  {&names.limit,       "_limit"      },
  {&names.base,        "_base"       },
  {&names.map,         "_map"        },
  {&names.acquire,     "acquire"     },
  {&names.release,     "release"     },
  {&names.put,         "_put"        },
  {&names.write_input, "write_input" },
};

bool GetInteger(PyObject* object, PyObject* name, long long& value) {
  PyObject* field = PyObject_GetAttr(object, name);
  if (field == nullptr) return false;
  value = PyLong_AsLongLong(field);
  Py_DECREF(field);
  // -1 is both a valid value and the conversion's error mark, so only then is the exception state
  // asked.
  return !(value == -1 && PyErr_Occurred());
}

bool SetInteger(PyObject* object, PyObject* name, long long value) {
  PyObject* field = PyLong_FromLongLong(value);
  if (field == nullptr) return false;
  const int set = PyObject_SetAttr(object, name, field);
  Py_DECREF(field);
  return set == 0;
}

// 1 when the field is None, 0 when not, -1 with an exception set.
int IsNone(PyObject* object, PyObject* name) {
  PyObject* field = PyObject_GetAttr(object, name);
  if (field == nullptr) return -1;
  const int none = field == Py_None;
  Py_DECREF(field);
  return none;
}

// The capture's lock, held from construction to Release (or destruction, on
// a way out with an exception set, which it keeps).
class Held {
 public:
  explicit Held(PyObject* capture) : lock_(PyObject_GetAttr(capture, names.lock)) {
    if (lock_ == nullptr) return;
    // Only the exact type takes the short way; another kind of lock, or a subclass with its own
    // acquire, is called by name.
    PyObject* acquired = Py_TYPE(lock_) == reinterpret_cast<PyTypeObject*>(lock_type)
                             ? PyObject_Vectorcall(lock_acquire, &lock_, 1, nullptr)
                             : PyObject_CallMethodNoArgs(lock_, names.acquire);
    if (acquired == nullptr) {
      // Without this the destructor would release a lock that was never taken; held() also tells
      // the caller by it.
      Py_CLEAR(lock_);
      return;
    }
    Py_DECREF(acquired);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (lock_ == nullptr) return;
    PyObject *type, *value, *traceback;
    // The pending exception is put aside while release runs Python code, then restored. An error
    // of the release itself is only reported, so that it does not replace the first one.
    PyErr_Fetch(&type, &value, &traceback);
    if (!Release()) PyErr_WriteUnraisable(nullptr);
    PyErr_Restore(type, value, traceback);
  }

  bool held() const { return lock_ != nullptr; }

  // Needs a held lock, so it is called at most once. The reference is dropped even when the
  // release fails, which keeps the destructor from trying again.
  bool Release() {
    PyObject* released = Py_TYPE(lock_) == reinterpret_cast<PyTypeObject*>(lock_type)
                             ? PyObject_Vectorcall(lock_release, &lock_, 1, nullptr)
                             : PyObject_CallMethodNoArgs(lock_, names.release);
    Py_CLEAR(lock_);
    if (released == nullptr) return false;
    Py_DECREF(released);
    return true;
  }

 private:
  PyObject* lock_;
};

// The capture's mapping (a new reference) when a record goes into it: the
// capture is open here, has not failed and is mapped; else nullptr, with an
// exception set when one was raised.
PyObject* TakingMapping(PyObject* capture) {
  const int closed = IsNone(capture, names.fd);
  // Both 1 (the descriptor is None) and -1 (the look-up raised) end here, so callers tell the two
  // apart with PyErr_Occurred.
  if (closed != 0) return nullptr;
  const int failed = IsNone(capture, names.failed);
  if (failed != 1) return nullptr;
  PyObject* mapped = PyObject_GetAttr(capture, names.mapped);
  if (mapped == Py_None) Py_CLEAR(mapped);
  return mapped;
}

// Copies record into the mapping at its tail and moves the tail on: 1 when
// it fits in the room the mapping has, 0 when it does not (nothing copied),
// -1 with an exception set.
int PutMapped(PyObject* mapped, std::string_view record) {
  long long tail, limit, base;
  if (!GetInteger(mapped, names.tail, tail) || !GetInteger(mapped, names.limit, limit) ||
      !GetInteger(mapped, names.base, base)) {
    return -1;
  }
  const auto size = static_cast<long long>(record.size());
  // Comparing with limit - tail avoids adding size to tail, and a tail below base would give a
  // negative offset.
  if (tail < base || size > limit - tail) return 0;
  PyObject* map = PyObject_GetAttr(mapped, names.map);
  if (map == nullptr) return -1;
  Py_buffer view;
  const bool mapped_now = map != Py_None && PyObject_GetBuffer(map, &view, PyBUF_WRITABLE) == 0;
  // A view that was obtained keeps its own reference to the map, so this one can go before the
  // copy.
  Py_DECREF(map);
  if (!mapped_now) {
    PyErr_Clear();  // the capture's Python says what is wrong with it
    return 0;
  }
  const long long at = tail - base;
  // The limit is only a number kept beside the map; the buffer's real length decides whether the
  // copy stays inside it.
  const bool fits = at <= view.len && size <= view.len - at;
  if (fits) std::memcpy(static_cast<char*>(view.buf) + at, record.data(), record.size());
  PyBuffer_Release(&view);
  if (!fits) return 0;
  // The tail moves only after the whole record is copied, so a failure before this leaves the
  // mapping's count as it was.
  return SetInteger(mapped, names.tail, tail + size) ? 1 : -1;
}

// The capture's _put (under its lock): a record that the mapping does not
// take, in whatever way the capture writes it.
bool PutByCapture(PyObject* capture, std::string_view record) {
  // The bytes are decoded as UTF-8; a record that is not valid UTF-8 raises here and is not
  // written.
  PyObject* line = PyUnicode_FromStringAndSize(record.data(), static_cast<Py_ssize_t>(record.size()));
  if (line == nullptr) return false;
  PyObject* put = PyObject_CallMethodOneArg(capture, names.put, line);
  Py_DECREF(line);
  if (put == nullptr) return false;
  Py_DECREF(put);
  return true;
}

// The calling thread's number in the capture, the next one at its first call.
bool ThreadNumber(PyObject* capture, unsigned long long& number) {
  PyObject* threads = PyObject_GetAttr(capture, names.threads);
  if (threads == nullptr) return false;
  bool done = false;
  PyObject* ident = PyLong_FromUnsignedLong(PyThread_get_thread_ident());
  if (ident != nullptr && PyDict_Check(threads)) {
    // A borrowed reference; null means either a missing key or an error, which the exception state
    // tells apart.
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
  } else if (ident != nullptr) {
    PyErr_SetString(PyExc_TypeError, "the capture's thread table is not a dict");
  }
  Py_XDECREF(ident);
  Py_DECREF(threads);
  return done;
}

// The head has to bring its own trailing comma and space, as "values" follows it directly. On
// false the text is left half built, and the caller drops it.
bool AppendInputRecord(std::string& record, const Numbered& numbered, double seconds,
                       std::string_view head, std::string_view values) {
  record += "{\"call\": ";
  AppendDecimal(record, numbered.call);
  record += ", \"phase\": \"in\", \"thread\": ";
  AppendDecimal(record, numbered.thread);
  record += ", \"time\": ";
  if (!AppendTime(record, seconds)) return false;
  record += ", ";
  record += head;
  record += "\"values\": [";
  record += values;
  record += "]}\n";
  return true;
}

// Python's write_input, which numbers and writes a call in every case.
bool WriteInputByCapture(PyObject* capture, PyObject* line, std::string_view values,
                         Numbered& numbered) {
  PyObject* text = PyUnicode_FromStringAndSize(values.data(), static_cast<Py_ssize_t>(values.size()));
  if (text == nullptr) return false;
  PyObject* written = PyObject_CallMethodObjArgs(capture, names.write_input, line, text, nullptr);
  Py_DECREF(text);
  if (written == nullptr) return false;
  const bool pair = PyTuple_Check(written) && PyTuple_GET_SIZE(written) == 2;
  if (pair) {
    // The tuple's items are borrowed, so both numbers are read before the tuple is let go.
    numbered.call = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(written, 0));
    numbered.thread = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(written, 1));
  } else {
    PyErr_SetString(PyExc_TypeError, "write_input did not give (call, thread)");
  }
  Py_DECREF(written);
  return pair && !PyErr_Occurred();
}

}  // namespace

// The strings come first because the lock's methods are looked up by two of them. The references
// are kept as long as the process runs.
bool InternCaptureNames() {
  for (const NameText& name : kNames) {
    *name.name = PyUnicode_InternFromString(name.text);
    if (*name.name == nullptr) return false;
  }
  PyObject* thread = PyImport_ImportModule("_thread");
  if (thread == nullptr) return false;
  lock_type = PyObject_GetAttrString(thread, "LockType");
  Py_DECREF(thread);
  if (lock_type == nullptr) return false;
  lock_acquire = PyObject_GetAttr(lock_type, names.acquire);
  lock_release = PyObject_GetAttr(lock_type, names.release);
  return lock_acquire != nullptr && lock_release != nullptr;
}

// Seconds and nanoseconds are joined as an integer, so the only rounding is in the conversion to a
// double and the division: 12 s and 500000000 ns become 12500000000, then 12.5.
double Monotonic() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // As time.monotonic() makes its float: nanoseconds, divided.
  const long long nanoseconds = now.tv_sec * 1000000000LL + now.tv_nsec;
  return static_cast<double>(nanoseconds) / 1e9;
}

// The difference has a meaning only if _start was read from the same monotonic clock.
bool CaptureTime(PyObject* capture, double& seconds) {
  PyObject* start = PyObject_GetAttr(capture, names.start);
  if (start == nullptr) return false;
  const double from = PyFloat_AsDouble(start);
  Py_DECREF(start);
  if (from == -1.0 && PyErr_Occurred()) return false;
  seconds = Monotonic() - from;
  return true;
}

bool AppendTime(std::string& text, double seconds) {
  // A refused value has left the text untouched, so the conversion below appends to it cleanly.
  if (AppendSeconds(text, seconds)) return true;
  // Python's own conversion, which its "%.6f" makes.
  char* digits = PyOS_double_to_string(seconds, 'f', 6, 0, nullptr);
  if (digits == nullptr) return false;
  text += digits;
  PyMem_Free(digits);
  return true;
}

bool WriteInput(PyObject* capture, PyObject* line, std::string_view head, std::string_view values,
                Numbered& numbered) {
  {
    Held held(capture);
    if (!held.held()) return false;
    PyObject* mapped = TakingMapping(capture);
    if (mapped == nullptr && PyErr_Occurred()) return false;
    if (mapped != nullptr) {
      long long calls = 0;
      double seconds = 0;
      std::string record;
      // Stays -1 when a step below fails, each of which leaves its exception set.
      int put = -1;
      bool by_capture = false;
      // The count is stored before the record is made, so a number is used up even if a later step
      // fails: from 41, this call is 42 and the next 43.
      if (GetInteger(capture, names.calls, calls) && SetInteger(capture, names.calls, calls + 1) &&
          ThreadNumber(capture, numbered.thread) && CaptureTime(capture, seconds)) {
        numbered.call = static_cast<unsigned long long>(calls + 1);
        // The fixed text is 62 bytes, the two numbers have at most 20 digits each, and a time
        // below 10^12 s at most 20 characters: 122 in all, so one allocation is enough.
        record.reserve(128 + head.size() + values.size());
        if (AppendInputRecord(record, numbered, seconds, head, values)) {
          put = PutMapped(mapped, record);
          by_capture = put == 0;
          if (by_capture) put = PutByCapture(capture, record) ? 1 : -1;
        }
      }
      Py_DECREF(mapped);
      if (put < 0) return false;
      // As write_input: the last call whose input record is in the capture.
      const int ok = by_capture ? IsNone(capture, names.failed) : 1;
      if (ok < 0 || (ok == 1 && !SetInteger(capture, names.recorded, calls + 1))) return false;
      return held.Release();
    }
    // Nothing has been numbered on this way, so write_input counts the call just once; it is
    // called with the lock let go.
    if (!held.Release()) return false;
  }
  return WriteInputByCapture(capture, line, values, numbered);
}

bool WriteOutput(PyObject* capture, const Numbered& numbered, double seconds,
                 std::string_view head, int ret, std::string_view values) {
  // Built before the lock is taken, as its numbers and time come from the caller; an input record
  // takes its numbers from the capture and has to be built under the lock.
  std::string record;
  record.reserve(160 + head.size() + values.size());
  record += "{\"call\": ";
  AppendDecimal(record, numbered.call);
  record += ", \"phase\": \"out\", \"thread\": ";
  AppendDecimal(record, numbered.thread);
  record += ", \"time\": ";
  if (!AppendTime(record, seconds)) return false;
  record += ", ";
  record += head;
  record += "\"ret\": ";
  // AppendDecimal is given unsigned values, so a negative ret is written as a fixed text: -5 also
  // becomes -1.
  if (ret < 0) {
    record += "-1";
  } else {
    AppendDecimal(record, static_cast<unsigned long long>(ret));
  }
  record += ", \"values\": [";
  record += values;
  record += "]}\n";
  Held held(capture);
  if (!held.held()) return false;
  PyObject* mapped = TakingMapping(capture);
  if (mapped == nullptr && PyErr_Occurred()) return false;
  // 0 stands both for no mapping to use and for a record that did not fit; either way _put gets it
  // below.
  int put = 0;
  if (mapped != nullptr) {
    put = PutMapped(mapped, record);
    Py_DECREF(mapped);
    if (put < 0) return false;
  }
  // As write_output: the capture's _put, which writes it however it is
  // written, or not at all once the capture failed.
  if (put == 0 && !PutByCapture(capture, record)) return false;
  return held.Release();
}

}  // namespace quorl_pyvisa
