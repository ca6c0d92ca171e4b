#include "view/server/launch_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quorl {

namespace {

std::string Folder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value && *value == '/') return value;
  }
  return "/tmp";
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

std::string WriteLaunchFile(const std::string& url, std::string& error) {
  std::string path = Folder() + "/quorl-view-XXXXXX.html";
  // mkstemps makes it for this user alone (0600), and only if it is new.
  const int fd = mkstemps(path.data(), 5);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return {};
  }
  // The address holds only characters of a URL that need no escaping.
  const std::string page =
      "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"refresh\" content=\"0; url=" +
      url +
      "\">\n"
      "<title>quorl view</title>\n<a href=\"" +
      url + "\">quorl view</a>\n";
  const bool written = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, page);
  const int saved = errno;
  if (close(fd) != 0 || !written) {
    error = path + ": " + std::strerror(written ? errno : saved);
    unlink(path.c_str());
    return {};
  }
  return path;
}

}  // namespace quorl
