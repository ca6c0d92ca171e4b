/*
 * Draws 32 bytes from the kernel, spells them in characters that fit a URL, and compares two such
 * strings without stopping at the first difference.
 */
#include "view/server/access_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace quorl {

std::string NewAccessToken() {
  uint8_t bytes[32];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    // May give fewer bytes than asked, so the loop goes on from filled until all 32 are there.
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<size_t>(got);
  }
  // Base64 of the URL's alphabet, six bits a character, without padding.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string token;
  uint32_t bits = 0;
  int count = 0;
  for (const uint8_t byte : bytes) {
    bits = (bits << 8) | byte;
    count += 8;
    while (count >= 6) {
      count -= 6;
      token += kAlphabet[(bits >> count) & 63];
    }
  }
  // 256 bits make 42 whole characters and leave 4 bits, moved up by 2 to form the 43rd.
  if (count > 0) token += kAlphabet[(bits << (6 - count)) & 63];
  return token;
}

bool SameToken(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char differ = 0;
  for (size_t at = 0; at < token.size(); ++at)
    differ |= static_cast<unsigned char>(given[at] ^ token[at]);
  return differ == 0;
}

}  // namespace quorl
