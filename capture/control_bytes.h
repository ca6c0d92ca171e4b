// Control bytes inside a line of text, and what quorl writes in their
// place: a capture's bytes must neither break the lines quorl lays out nor
// steer the terminal that shows them (an ESC sequence, a BEL), so every
// text output writes them escaped, as strace does. Bytes from 0x80 stand
// for characters of their own and are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace quorl {

// 0x00 to 0x1F but the tab, and 0x7F.
constexpr bool IsControlByte(unsigned char byte) {
  return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

// How a byte that a line does not hold as it stands is written: a line
// feed as \n, a carriage return as \r, any other as \xNN.
void AppendByteEscape(std::string& out, unsigned char byte);

// text with each control byte escaped, every other byte as it stands.
void AppendEscaped(std::string& out, std::string_view text);
std::string Escaped(std::string_view text);

}  // namespace quorl
