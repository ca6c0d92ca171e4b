// `quorl props`: the property sheets of captured calls, as a person sees them.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/capture_session.h"

class CPropertySheet;

namespace quorl {

struct PropsOptions {
  std::vector<unsigned> calls;  // shown in turn on one sheet
  bool json = false;
  // The tab clicked after each call's sheet is shown.
  std::optional<int> page;
  // On the last call's sheet, before it is shown: the entry chosen in the
  // first drop-down list, and the button clicked.
  std::optional<int> buffer;
  std::optional<int> click;
};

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

// The sheet as text: a head of three lines (call, title, tabs), each page
// after an empty line, the help requests and messages after another, and an
// empty line at the end. README.md describes the layout.
std::string FormatPropsText(const CPropertySheet& sheet, const tSheetTurn& turn);
// The same as one JSON object, without a newline.
std::string FormatPropsJson(const CPropertySheet& sheet, const tSheetTurn& turn);

// Reads the capture up to the calls named, shows their sheets in turn and
// writes each rendering to out. Returns the exit status; a call that is not
// in the capture is an error, with nothing written.
int RunProps(const SessionOptions& session, const PropsOptions& props, OutputSink& out,
             std::ostream& diagnostics);

}  // namespace quorl
