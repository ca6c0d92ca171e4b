/*
 * Appends records to a file by copying them into a shared mapping of its end. Room is first
 * written ahead as newlines, then mapped, and the tail moves through it record by record; when a
 * record does not fit, Put has Grow write and map more. PutInRoom is the short way for C++
 * callers: it copies only into room already mapped and otherwise leaves the record to them. The
 * tail, limit and mapping are shared by all of these without a lock of their own, so calls on one
 * object must not overlap.
 */
#include "recorders/pyvisa/accelerator/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorl_pyvisa {
namespace {

// As mapped_file.py: the file grows ahead by newlines, 2 MiB at a time, 64
// KiB a write.
constexpr long long kGrowth = 2 << 20;
constexpr std::size_t kNewlinesSize = 64 << 10;
char newlines[kNewlinesSize];
constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE

struct MappedFile {
  PyObject_HEAD
  int fd;
  long long tail;   // where the records go on
  long long size;   // the file's size: room up to it is written
  long long base;   // the offset the mapping starts at
  // Greater than tail only while map is set, so a record with bytes that passes the limit check
  // has memory to go to.
  long long limit;  // where what the mapping may be written ends
  char* map;
  std::size_t length;
};

PyTypeObject* mapped_file_type;

void Unmap(MappedFile* self) {
  if (self->map != nullptr) munmap(self->map, self->length);
  self->map = nullptr;
  self->length = 0;
}

// Room for end and GROWTH more, as mapped_file.py's _grow makes it: false
// with OSError set when there is no room for end.
bool Grow(MappedFile* self, long long end) {
  // With end 100 and a file of size 0 the target is 2097252: 32 full writes of 65536 bytes and one
  // of 100, if none is cut short.
  const long long target = end + kGrowth;
  long long size = self->size;
  int error = 0;
  Py_BEGIN_ALLOW_THREADS
  while (size < target) {
    const auto count = static_cast<std::size_t>(std::min<long long>(kNewlinesSize, target - size));
    const ssize_t written = pwrite(self->fd, newlines, count, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? errno : ENOSPC;
      break;
    }
    size += written;
  }
  Py_END_ALLOW_THREADS
  self->size = size;
  // An error matters only when the record itself has no room. With end 5000 and a disk that filled
  // up at 9000, the record still goes in.
  if (error != 0 && size < end) {
    errno = error;
    PyErr_SetFromErrno(PyExc_OSError);
    return false;
  }
  // Room for this record at least: the next that does not fit fails.
  Unmap(self);
  // Set before mmap can fail: with no mapping left, the next record with bytes then comes back to
  // Grow instead of being copied through a null pointer. The size is kept, so room already written
  // is not written again.
  self->limit = self->tail;
  const long long granule = sysconf(_SC_PAGESIZE);
  // mmap takes only offsets at a page boundary. With 4096-byte pages and a tail of 10000 the base
  // is 8192, and the next record is copied to map + 1808.
  const long long base = self->tail - self->tail % granule;
  const auto length = static_cast<std::size_t>(size - base);
  void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, self->fd, base);
  if (map == MAP_FAILED) {
    PyErr_SetFromErrno(PyExc_OSError);
    return false;
  }
  self->map = static_cast<char*>(map);
  self->length = length;
  self->base = base;
  // The limit is the file's size, not the end of its last page: bytes stored past the file's end
  // would not become part of it.
  self->limit = size;
  // The room's pages made ready to be written now, in one go, rather than
  // at a fault of each as records reach it (Linux 5.14).
  const long long start = (self->tail - base) / granule * granule;
  // The result is not looked at, as this only saves time: where the kernel refuses it, the pages
  // are faulted in as records reach them.
  madvise(self->map + start, length - static_cast<std::size_t>(start), kPopulateWrite);
  return true;
}

PyObject* New(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  int fd = -1;
  long long tail = 0;
  static const char* keywords[] = {"fd", "tail", nullptr};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "iL:MappedFile", const_cast<char**>(keywords), &fd,
                                   &tail)) {
    return nullptr;
  }
  if (tail < 0) {
    PyErr_SetString(PyExc_ValueError, "a tail before the file's start");
    return nullptr;
  }
  auto* self = reinterpret_cast<MappedFile*>(type->tp_alloc(type, 0));
  if (self == nullptr) return nullptr;
  // The descriptor is neither duplicated nor closed here, so the caller keeps it open for as long
  // as the object may grow or trim the file.
  self->fd = fd;
  // No room yet, so the first put of any bytes grows the file. Growth writes newlines from tail
  // on, over whatever the file holds there.
  self->tail = self->size = self->limit = tail;
  self->base = 0;
  self->map = nullptr;
  self->length = 0;
  return reinterpret_cast<PyObject*>(self);
}

void Dealloc(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  Unmap(reinterpret_cast<MappedFile*>(object));
  type->tp_free(object);
  Py_DECREF(type);
}

PyObject* Put(PyObject* object, PyObject* data) {
  auto* self = reinterpret_cast<MappedFile*>(object);
  Py_buffer view;
  if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) < 0) return nullptr;
  const long long end = self->tail + view.len;
  bool put = end <= self->limit || Grow(self, end);
  // Empty data passes the limit check even with nothing mapped, so the copy is skipped for it.
  if (put && view.len != 0) {
    std::memcpy(self->map + (self->tail - self->base), view.buf,
                static_cast<std::size_t>(view.len));
    self->tail = end;
  }
  PyBuffer_Release(&view);
  if (!put) return nullptr;
  Py_RETURN_NONE;
}

PyObject* Trim(PyObject* object, PyObject*) {
  auto* self = reinterpret_cast<MappedFile*>(object);
  int done;
  Py_BEGIN_ALLOW_THREADS
  do {
    done = ftruncate(self->fd, self->tail);
  } while (done != 0 && errno == EINTR);
  Py_END_ALLOW_THREADS
  if (done != 0) return PyErr_SetFromErrno(PyExc_OSError);
  // The mapping stays but now reaches past the file's end, where touching a whole page beyond it
  // raises SIGBUS. The lowered limit keeps records out until Grow has written and mapped new room.
  // When the cut fails, size and limit stay as they were.
  self->size = self->limit = self->tail;
  Py_RETURN_NONE;
}

PyObject* Close(PyObject* object, PyObject*) {
  auto* self = reinterpret_cast<MappedFile*>(object);
  Unmap(self);
  // The file is left as it is, with its newlines after the tail; trim still works afterwards, as
  // it needs only the descriptor and the tail.
  self->limit = self->size = self->tail;
  Py_RETURN_NONE;
}

PyObject* Tail(PyObject* object, void*) {
  return PyLong_FromLongLong(reinterpret_cast<MappedFile*>(object)->tail);
}

PyMethodDef kMethods[] = {
  {"put",   Put,     METH_O,      "put(data): data at the tail; OSError when there is no room"},
  {"trim",  Trim,    METH_NOARGS, "trim(): the room after the last record cut"               },
  {"close", Close,   METH_NOARGS, "close(): the mapping let go (a forked child's)"           },
  {nullptr, nullptr, 0,           nullptr                                                    },
};

PyGetSetDef kGetSet[] = {
  {"tail",  Tail,    nullptr, "where the records go on", nullptr},
  {nullptr, nullptr, nullptr, nullptr,                   nullptr},
};

const char kDoc[] =
    "MappedFile(fd, tail): a plain capture written through a shared mapping of the file, as\n"
    "mapped_file.py's MappedFile writes it. Not thread-safe: the capture's lock is held around\n"
    "each call.";

PyType_Slot kSlots[] = {
  {Py_tp_new,     reinterpret_cast<void*>(New)    },
  {Py_tp_dealloc, reinterpret_cast<void*>(Dealloc)},
  {Py_tp_methods, kMethods                        },
  {Py_tp_getset,  kGetSet                         },
  {Py_tp_doc,     const_cast<char*>(kDoc)         },
  {0,             nullptr                         },
};

PyType_Spec kSpec = {"pyvisa_quorl._accelerator.MappedFile", sizeof(MappedFile), 0,
                     Py_TPFLAGS_DEFAULT, kSlots};

}  // namespace

std::size_t Pieces::size() const {
  std::size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  return total;
}

// Writes exactly size() bytes with no check of its own, so the caller makes sure that out has that
// much room.
void Pieces::CopyTo(char* out) const {
  for (std::string_view part : parts) {
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
}

bool AddMappedFileType(PyObject* module) {
  // Filled before the type exists, so no object can grow a file with the array still zero.
  std::memset(newlines, '\n', sizeof newlines);
  PyObject* type = PyType_FromSpec(&kSpec);
  if (type == nullptr) return false;
  mapped_file_type = reinterpret_cast<PyTypeObject*>(type);  // the module keeps it
  const int added = PyModule_AddObjectRef(module, "MappedFile", type);
  Py_DECREF(type);
  return added == 0;
}

bool PutInRoom(PyObject* mapped, const Pieces& record) {
  // Checked before the cast, as the capture's mapping may be another class with other fields.
  if (Py_TYPE(mapped) != mapped_file_type) return false;
  auto* self = reinterpret_cast<MappedFile*>(mapped);
  const auto size = static_cast<long long>(record.size());
  // With 150 bytes left, a record of 200 is refused whole. No exception is set, so the caller can
  // go straight on to the capture's own method.
  if (self->map == nullptr || size > self->limit - self->tail) return false;
  record.CopyTo(self->map + (self->tail - self->base));
  self->tail += size;
  return true;
}

}  // namespace quorl_pyvisa
