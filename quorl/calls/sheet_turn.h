// What one call's turn on the property sheet left besides the sheet itself.
#pragma once

#include <string>
#include <vector>

namespace quorl {

// One help request, as the output shows it.
struct tShownHelp {
  std::string file;
  unsigned action = 0;
  int window = 0;    // the id of the window the request is about, or 0
  std::string data;  // the keyword of a keyword request, else empty
};

// What one call's turn left besides the sheet itself.
struct tSheetTurn {
  unsigned number = 0;
  int active = -1;  // the page that ShowProperties left active
  std::vector<tShownHelp> help;
  std::vector<std::string> messages;  // message-box texts
};

}  // namespace quorl
