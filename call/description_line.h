// The text of a call's description line while it is being built.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "format/output_bounds.h"

namespace nQuorlLog210 {

// A line that grows as far as its arguments need. Each argument is formatted
// straight into the line with a room of kArgumentRoom characters declared to
// the formatter, so no argument can run past the storage, and the storage is
// kept per thread and reused from line to line: one line at a time per
// thread.
class CDescriptionLine {
 public:
  static constexpr size_t kArgumentRoom = 512;

  CDescriptionLine();
  CDescriptionLine(const CDescriptionLine&) = delete;
  CDescriptionLine& operator=(const CDescriptionLine&) = delete;

  void Append(std::string_view text);
  // Lets format write at most kArgumentRoom characters (the NUL included)
  // at the end of the line; format returns the characters it wrote.
  template <typename Format>
  void AppendFormatted(Format&& format) {
    char* out = Reserve(kArgumentRoom);
    COutputBounds bounds(out, kArgumentRoom);
    const int written = format(out);
    Advance(written);
  }
  std::string_view Text() const { return {m_storage.data(), m_length}; }

 private:
  char* Reserve(size_t room);
  void Advance(int written);

  std::vector<char>& m_storage;
  size_t m_length = 0;
};

}  // namespace nQuorlLog210
