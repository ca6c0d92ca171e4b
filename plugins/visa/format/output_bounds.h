// The room left in a caller's text buffer.
#pragma once

#include <cstddef>

#include "plugins/visa/format/visa_export.h"

namespace nQuorlLog210 {

// The formatter's operations are given a place to write but not the size of
// the buffer behind it. A caller that owns a buffer declares it for as long
// as it formats into it; the formatter then never writes past its end,
// wherever in the buffer the caller's write position stands. Declarations
// nest (the innermost one holding the position wins) and belong to the
// thread that made them.
class QUORL_VISA_API COutputBounds {
 public:
  COutputBounds(char* buffer, size_t capacity);
  COutputBounds(const COutputBounds&) = delete;
  COutputBounds& operator=(const COutputBounds&) = delete;
  ~COutputBounds();

  // The characters that may be written at out, the terminating NUL
  // included: up to the end of the declared buffer that holds out, or
  // kUndeclaredRoom where no declared buffer does.
  static size_t RoomAt(const char* out);

  // What callers that declare nothing are taken to provide: the largest
  // buffer that the formatter's documented callers give (a description line,
  // a property page value).
  static constexpr size_t kUndeclaredRoom = 512;

 private:
  const char* m_begin;
  const char* m_end;
  const COutputBounds* m_outer;
};

}  // namespace nQuorlLog210
