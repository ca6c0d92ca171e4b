#include "viewer/control_bytes.h"

#include "viewer/capture/hex_digits.h"

namespace quorl {

void AppendByteEscape(std::string& out, unsigned char byte) {
  if (byte == '\n') {
    out += "\\n";
  } else if (byte == '\r') {
    out += "\\r";
  } else {
    out += "\\x";
    out += capture::kUpperHexDigits[byte >> 4];
    out += capture::kUpperHexDigits[byte & 0xF];
  }
}

void AppendEscaped(std::string& out, std::string_view text) {
  // Runs of plain bytes go in whole: most texts hold no control byte.
  size_t plain = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (!IsControlByte(byte)) continue;
    out.append(text, plain, at - plain);
    AppendByteEscape(out, byte);
    plain = at + 1;
  }
  out.append(text, plain);
}

std::string Escaped(std::string_view text) {
  std::string shown;
  AppendEscaped(shown, text);
  return shown;
}

}  // namespace quorl
