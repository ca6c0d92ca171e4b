// `quorl view`: how far a recorder has finished the lines of a capture that
// it is still writing.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorl {

// A recorder that takes a place for a record and then copies the record in
// leaves, for a moment, a place of zero bytes, or of room (line feeds or
// blanks), or of the record cut short, or parts of it with zeros or room
// between, and other records may be whole after it. A line is finished once
// it ends with a line feed, holds no zero byte, does not begin with a blank
// (a place still blank, or its record copied in but for its first byte),
// and is empty or one JSON object closed:
// its braces and brackets outside strings balanced, blanks only after the
// last. Blank lines count only with a finished line after them: they may be
// room that a record will be written over. The bytes are given from the
// start of a line on, in pieces, however long a line is.
class FinishedLines {
 public:
  // Takes the next bytes; false once a line was found unfinished, after
  // which nothing more is taken.
  bool Take(std::string_view bytes);
  // The bytes from the start that are finished lines, up to the last one
  // that is not blank.
  uint64_t Finished() const { return m_finished; }

 private:
  uint64_t m_taken = 0;
  uint64_t m_finished = 0;
  bool m_stopped = false;
  // The line being taken.
  uint64_t m_depth = 0;
  bool m_atStart = true;
  bool m_blank = true;
  bool m_inString = false;
  bool m_escaped = false;
  bool m_closed = false;  // its last character outside blanks closed its object
  bool m_broken = false;  // a closing character without an opening one
};

}  // namespace quorl
