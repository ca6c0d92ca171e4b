// Lines of captures for the tests of the program: the header and the two
// records of a call of one session value and a status (0 unless given).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/capture_format.h"

namespace quorl_test {

inline const std::string kCaptureHeader = quorl::capture::kHeaderLine;

namespace capture_lines_detail {
inline std::string Start(int call, std::string_view phase, std::optional<int> thread,
                         std::optional<double> time) {
  std::string line =
      "{\"call\": " + std::to_string(call) + ", \"phase\": \"" + std::string(phase) + "\"";
  if (thread) line += ", \"thread\": " + std::to_string(*thread);
  if (time) line += ", \"time\": " + std::to_string(*time);
  return line;
}
}  // namespace capture_lines_detail

// The input record of a call that passes the session 1; without a thread
// or a time (seconds, to the microsecond), the record leaves the field out.
inline std::string InputLine(int call, std::string_view function,
                             std::optional<int> thread = std::nullopt,
                             std::optional<double> time = std::nullopt) {
  return capture_lines_detail::Start(call, "in", thread, time) +
         ", \"api\": 3, \"id\": 259, \"function\": \"" + std::string(function) +
         "\", \"values\": [{\"name\": \"vi\", \"type\": 33, \"u32\": 1}]}\n";
}

// Its output record: the status (0 unless given), the return value.
inline std::string OutputLine(int call, std::string_view function,
                              std::optional<int> thread = std::nullopt,
                              std::optional<double> time = std::nullopt, uint32_t status = 0) {
  return capture_lines_detail::Start(call, "out", thread, time) +
         ", \"api\": 3, \"id\": 259, \"function\": \"" + std::string(function) +
         "\", \"ret\": 0, \"values\": [{\"name\": \"status\", \"type\": 23, \"u32\": " +
         std::to_string(status) + "}]}\n";
}

}  // namespace quorl_test
