// What makes a file a capture: its first line, which every recorder writes
// and the reader checks, and the name a recording takes when it is given
// none. The PyVISA recorder's pyvisa_quorl/capture_format.py says the same;
// a test holds the two together.
#pragma once

#include <string_view>

namespace quorl::capture {

inline constexpr std::string_view kFormatName = "quorl-capture";
inline constexpr int kFormatVersion = 1;
// The header as the recorders write it, line feed and all.
inline constexpr char kHeaderLine[] = "{\"format\": \"quorl-capture\", \"version\": 1}\n";
inline constexpr char kDefaultCaptureName[] = "quorl-capture.jsonl";

}  // namespace quorl::capture
