#include "quorl/commands/recorder_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace quorl {
namespace {

// Not close-on-exec: every process of the program inherits it. Appending,
// so that the lines of several processes follow each other.
int OpenUnlinked(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_APPEND, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/quorl-report-XXXXXX";
  const int made = mkostemp(name.data(), O_APPEND);
  if (made >= 0) unlink(name.c_str());
  return made;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

}  // namespace

RecorderReport::RecorderReport(const std::string& folder) {
  const char* temporary = std::getenv("TMPDIR");
  for (const std::string& candidate :
       {folder, std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp"),
        std::string("/tmp")}) {
    m_fd = OpenUnlinked(candidate);
    if (m_fd >= 0) return;
  }
}

RecorderReport::~RecorderReport() {
  if (m_fd >= 0) close(m_fd);
}

std::vector<std::string> RecorderReport::Messages(bool& cut) const {
  std::vector<std::string> messages;
  if (m_fd < 0) return messages;
  std::string text;
  char block[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = pread(m_fd, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(block, static_cast<std::size_t>(got));
    at += got;
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // A line without its newline was cut short: not a whole event.
    if (end == std::string_view::npos) break;
    const std::vector<std::string_view> fields = Fields(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    if (fields.size() != 3 || fields[1].empty() || fields[2].empty()) continue;
    const std::string capture(fields[1]);
    if (fields[0] == "cut") {
      cut = true;
      messages.push_back(capture + " stops " + std::string(fields[2]));
    } else if (fields[0] == "moved") {
      messages.push_back(capture + " was taken: this recording is in " + std::string(fields[2]));
    }
  }
  return messages;
}

}  // namespace quorl
