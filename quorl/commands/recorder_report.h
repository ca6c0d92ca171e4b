// What the recorders inside a recorded program tell quorl record: a capture
// cut short, a capture written under another name. They write one line an
// event, fields separated by tabs, with one write(2) each, into an unlinked
// file whose descriptor QUORL_REPORT_FD names:
//   cut<TAB>CAPTURE<TAB>DETAIL      the capture stops early (DETAIL: where, why)
//   moved<TAB>CAPTURE<TAB>ACTUAL    CAPTURE was taken; the recording is in ACTUAL
#pragma once

#include <string>
#include <vector>

namespace quorl {

class RecorderReport {
 public:
  // An unlinked file in folder (else $TMPDIR, else /tmp), open for reading
  // and appending and left open across exec; fd() is -1 when none could be made.
  explicit RecorderReport(const std::string& folder);
  ~RecorderReport();
  RecorderReport(const RecorderReport&) = delete;
  RecorderReport& operator=(const RecorderReport&) = delete;

  int fd() const { return m_fd; }

  // The messages for the user, one an event, in the order they were
  // written; cut is set when a capture stops early. Unknown lines are left
  // for later kinds.
  std::vector<std::string> Messages(bool& cut) const;

 private:
  int m_fd = -1;
};

}  // namespace quorl
