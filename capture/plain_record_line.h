// A record line in the plain form the recorders write, read without a JSON
// parser: nearly every line of a capture is in it, and a JSON parser's
// general walk costs several times what this one form needs.
#pragma once

#include <cstdint>

#include "host/quorl_logger_impl.h"

namespace quorl::capture {

// What a record line says besides its values, which go straight into the
// record being built.
struct tRecordFields {
  uint64_t call = 0;
  bool output = false;
  bool matching = true;
  unsigned thread = 1;
  int ret = -1;
  unsigned seen = 0;  // bits of eRecordField
};

// Reads the line from begin to end into building (emptied) and fields when it
// is one object in the plain form: ASCII, spaces as its only blanks, known
// fields each once, integers in range without fraction or exponent, strings
// without escapes but for "text", no "exception", no "f32" or "f64", and
// every value object with its type and one byte form. False for any other
// line, good or bad: the JSON parser reads it then from its start, and
// building is left in any state. The checks across fields (required ones,
// "ret" against the values) are the caller's. The line must be followed by
// simdjson::SIMDJSON_PADDING bytes of zeros, which are read.
bool ReadPlainRecordLine(const char* begin, const char* end,
                         nQuorlLog210::IQuorlLoggerImpl& building, tRecordFields& fields);

}  // namespace quorl::capture
