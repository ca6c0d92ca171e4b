// The text of a call's description line while it is being built.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace nQuorlLog210 {

// A line that grows as far as its arguments need. Each argument is formatted
// straight into the line with a room of kArgumentRoom characters given to
// the formatter, so no argument can run past the storage. A line is built in
// the line object itself as long as it fits there, and past that in storage
// kept per thread and reused from line to line: one line at a time per
// thread.
class CDescriptionLine {
 public:
  static constexpr size_t kArgumentRoom = 512;
  // Lines of captured calls are far shorter: most never leave the object.
  static constexpr size_t kInlineRoom = 4096;

  CDescriptionLine() { m_data[0] = '\0'; }
  CDescriptionLine(const CDescriptionLine&) = delete;
  CDescriptionLine& operator=(const CDescriptionLine&) = delete;

  void Append(std::string_view text) {
    char* out = Reserve(text.size() + 1);
    std::memcpy(out, text.data(), text.size());
    m_length += text.size();
    m_data[m_length] = '\0';
  }
  // Lets format(out, room) write at most room = kArgumentRoom characters
  // (the NUL included) at the end of the line; format returns the
  // characters it wrote.
  template <typename Format>
  void AppendFormatted(Format&& format) {
    char* out = Reserve(kArgumentRoom);
    Advance(format(out, kArgumentRoom));
  }
  std::string_view Text() const { return {m_data, m_length}; }

 private:
  // The storage holds at least room characters past the line, the first of
  // them a NUL.
  char* Reserve(size_t room) {
    if (m_size < m_length + room) Grow(m_length + room);
    m_data[m_length] = '\0';
    return m_data + m_length;
  }
  // Moves the line to the thread's storage, grown to hold size characters.
  void Grow(size_t size);
  void Advance(int written) {
    if (written <= 0) return;
    const size_t count = static_cast<size_t>(written);
    // A formatter never reports more than it had room for; a wrong count
    // must still not move the line past what was written.
    m_length += count < kArgumentRoom ? count : kArgumentRoom - 1;
  }

  char m_inline[kInlineRoom];
  char* m_data = m_inline;
  size_t m_size = kInlineRoom;
  size_t m_length = 0;
};

}  // namespace nQuorlLog210
