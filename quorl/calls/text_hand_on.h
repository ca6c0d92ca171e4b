// Handing a long text on while it is being made.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quorl {

// Where a sheet's text goes on while it is laid out, when it is shown: the
// dump of a large buffer is millions of lines, handed on a MiB at a time
// rather than held whole. Outside a HandingOn scope the text is kept whole
// (FormatPropsText, FormatPropsJson).
void MaybeHandOn(std::string& text);

// Hands the text laid out within its scope on to emit as it grows; one
// thread's, one scope at a time.
class HandingOn {
 public:
  explicit HandingOn(const std::function<void(std::string_view)>& emit);
  HandingOn(const HandingOn&) = delete;
  HandingOn& operator=(const HandingOn&) = delete;
  ~HandingOn();
};

}  // namespace quorl
