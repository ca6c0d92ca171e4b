// The accelerator's MappedFile: a plain capture written through a shared
// mapping of the file, as mapped_file.py's MappedFile writes it (the same
// methods, the same file), which the capture uses where the accelerator is
// installed, so that a common call's record is copied into it without a
// Python call or attribute.
#ifndef QUORL_RECORD_PYVISA_ACCELERATOR_MAPPED_FILE_H
#define QUORL_RECORD_PYVISA_ACCELERATOR_MAPPED_FILE_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>

namespace quorl_pyvisa {

// A record in pieces, copied one after the other.
struct Pieces {
  std::string_view parts[3];

  std::size_t size() const;
  void CopyTo(char* out) const;
};

// The type, made and added to module as "MappedFile"; false with an
// exception set.
bool AddMappedFileType(PyObject* module);

// Copies record to mapped's tail and moves the tail on, when mapped is one
// of the accelerator's and the record fits in the room it has mapped; false
// when not (nothing copied: its put, which grows it, is for that record).
bool PutInRoom(PyObject* mapped, const Pieces& record);

}  // namespace quorl_pyvisa

#endif
