/*
 * Turns raw bytes into a quoted JSON string one at a time, so the result is plain ASCII whatever
 * the bytes held.
 */
#include "viewer/json_text.h"

namespace quorl {

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(escape, sizeof escape);
    } else {
      if (byte == '"' || byte == '\\') out += '\\';
      out += c;
    }
  }
  out += '"';
}

}  // namespace quorl
