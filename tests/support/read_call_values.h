// The values that a viRead records, for the tests of the call's pages and of
// the property sheet.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/record_builder.h"
#include "tests/support/type_codes.h"

namespace quorl_test {

// A read: the session, the buffer's address and the data found there, the
// count, and the address of the returned count with the value behind it.
inline std::vector<Arg> ReadInput() {
  using namespace type_codes;
  return {
      U32("vi", kSession, 1),
      U32("buf", kPChar, 0x0012FF00),
      Bytes("*buf", kPChar, "Hello"),
      U32("count", kUInt32, 5),
      U32("retCount", kPUInt32, 0x0012FE00),
      U32("*retCount", kUInt32, 0),
  };
}

// What the read returns: the data, the count and a warning status.
inline std::vector<Arg> ReadOutput() {
  using namespace type_codes;
  return {
      Bytes("*buf", kPChar, "Hi there"),
      U32("*retCount", kUInt32, 6),
      U32("status", kStatus, 0x3FFF0006),
  };
}

}  // namespace quorl_test
