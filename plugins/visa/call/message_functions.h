// Which VISA functions exchange messages with a device, and where the
// capture holds their bytes.
#pragma once

#include <string_view>

namespace nQuorlLog210 {

struct tMessageFunction {
  enum eDirections : unsigned { kSends = 1, kReceives = 2 };
  enum eBytes : unsigned char {
    kData,       // the buffer's data value ("*buf") holds the bytes
    kLater,      // the same, but the data may arrive after the call, with its completion event
    kFormatted,  // formatted I/O: the bytes are made by the library, not captured
    kFile,       // a file's contents: not captured
  };
  std::string_view function;  // a view: the lookup compares lengths first
  unsigned directions;
  eBytes bytes;
  const char* data;  // the data value's name, or the value that says what was exchanged
};

// The row of a function, or null for one that exchanges no message.
const tMessageFunction* FindMessageFunction(std::string_view function);

}  // namespace nQuorlLog210
