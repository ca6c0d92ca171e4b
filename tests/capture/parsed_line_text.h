// Everything that parsing a line gives, as text: whether it is good, its
// message, the unknown names and every field of the record, each value's
// bytes included, so that two parses of a line compare as strings.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "capture/record_parser.h"

namespace quorl::capture {

// Builds the text from the flags, the message and the unknown names, and goes on to the record
// only for a good line. Two bad lines are thus equal when these parts are, whatever their records
// hold.
inline std::string ParsedLineText(const ParsedLine& parsed) {
  std::string text = parsed.good ? "good" : "bad";
  if (parsed.outOfMemory) text += " out of memory";
  text += " message=" + parsed.message + " unknown=";
  for (const std::string& name : parsed.unknownNames) text += name + ",";
  if (!parsed.good) return text;
  const CaptureRecord& out = parsed.record;
  const nQuorlLog210::IQuorlLoggerImpl& record = out.record;
  text += " call=" + std::to_string(out.call) + " output=" + std::to_string(out.output) +
          " matching=" + std::to_string(out.matching) + " thread=" + std::to_string(out.thread) +
          " captured=" + std::to_string(out.capturedBytes) + " exception=" + out.exception;
  double seconds = 0;
  const bool timed = record.GetTimeStamp(seconds);
  // The time goes in as the bits of the double: std::to_string would print six decimals, so
  // 0.0000001 would look like 0, whereas the bits tell apart even 0.0 and -0.0.
  text += " api=" + std::to_string(record.GetApiType()) +
          " id=" + std::to_string(record.GetFunctionId()) + " function=" +
          record.GetFunctionName() + " ret=" + std::to_string(record.GetReturnValueIndex()) +
          " suppressed=" + std::to_string(record.IsExportMarkSuppressed()) +
          " outputRecord=" + std::to_string(record.IsOutputRecord()) +
          " matchingOutput=" + std::to_string(record.IsMatchingOutput()) +
          " callId=" + std::to_string(record.GetCallId()) +
          " threadId=" + std::to_string(record.GetThreadId()) +
          " time=" + (timed ? std::to_string(std::bit_cast<uint64_t>(seconds)) : "none") +
          " bytes=" + std::to_string(record.GetCapturedByteCount()) + " values:";
  for (int i = 0; i < record.GetArgCount(); ++i) {
    // Set anew for each value, so that a getter which sets nothing shows as 0 or -1 here and not
    // as the type or size of the value before.
    uint32_t type = 0;
    int size = -1;
    bool abbreviated = false;
    int fullSize = -1;
    const char* name = nullptr;
    record.GetArgType(i, type);
    record.GetArgSize(i, size);
    text += " [type=" + std::to_string(type) + " size=" + std::to_string(size);
    // A value without a name adds nothing, while an empty name adds " name=", so the two stay
    // different in the text.
    if (record.HasArgName(i) && record.GetArgName(i, name)) text += " name=" + std::string(name);
    if (record.IsArgAbbreviated(i, abbreviated))
      text += " abbreviated=" + std::to_string(abbreviated);
    if (record.GetArgFullSize(i, fullSize)) text += " fullSize=" + std::to_string(fullSize);
    const void* bytes = nullptr;
    // The string is made with its length because the bytes may hold zeros, at which a C string
    // would end. A value of size 0 adds no data part.
    if (size > 0 && record.GetArgData(i, bytes, 1, size))
      text += " data=" + std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
    text += "]";
  }
  return text;
}

}  // namespace quorl::capture
