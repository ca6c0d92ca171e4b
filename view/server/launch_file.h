// A file of the user's own that leads a browser to the page, token and all.
// What opens the page is given the file's name, which every user of the
// machine can read on its command line, and never the token.
#pragma once

#include <string>

namespace quorl {

// Writes the file (mode 0600, in $XDG_RUNTIME_DIR, else $TMPDIR or /tmp)
// and returns its path; empty, with error set, when it cannot.
std::string WriteLaunchFile(const std::string& url, std::string& error);

}  // namespace quorl
