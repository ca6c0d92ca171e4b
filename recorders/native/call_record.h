// What every recorded VISA function shares: its records, the real library's
// function it passes the call on to, and the helpers that measure buffers.
#ifndef QUORL_RECORD_NATIVE_CALL_RECORD_H
#define QUORL_RECORD_NATIVE_CALL_RECORD_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "recorders/native/capture.h"
#include "recorders/native/record_line.h"
#include "recorders/native/visa_types.h"

#define QUORL_VISA_EXPORT __attribute__((visibility("default")))

namespace quorl_record {

// The real library's function of that index (visa_functions.h), or null.
void* RealFunction(std::size_t index);
// The status of a call the real library cannot take: VI_ERROR_SYSTEM_ERROR
// when there is no real library, VI_ERROR_NSUP_OPER when it lacks the
// function; said once on standard error.
ViStatus MissingStatus(std::size_t index);

enum class AttributeKind { kUnsigned, kSigned, kReal, kAddress, kString };
struct AttributeType {
  ViAttr code;
  int typeCode;
  unsigned size;
  AttributeKind kind;
};
extern const AttributeType kAttributeTypes[];
extern const std::size_t kAttributeTypeCount;

// The value viGetAttribute wrote, with the attribute's own type; an
// attribute the table does not know is left out, as its size is unknown.
void AttributeValue(RecordLine& out, const char* name, ViAttr attribute, const void* value);

// A count parameter as a number of elements; a negative one counts none.
template <typename T>
std::size_t Elements(T count) {
  if constexpr (std::is_signed_v<T>) {
    if (count < 0) return 0;
  }
  return static_cast<std::size_t>(count);
}

inline std::size_t Bytes(std::size_t elements, std::size_t element) {
  if (element != 0 && elements > std::numeric_limits<std::size_t>::max() / element) {
    return std::numeric_limits<std::size_t>::max() / element * element;
  }
  return elements * element;
}

// A string the call wrote into an array of at most limit bytes, with its NUL.
inline std::size_t StringBytes(const void* text, std::size_t limit) {
  const std::size_t length = strnlen(static_cast<const char*>(text), limit);
  return length < limit ? length + 1 : length;
}

// One call's records: the input record's values are added, then In()
// writes it; the output record's values, then Status() or Out() writes it.
class CallRecord {
 public:
  CallRecord(unsigned id, const char* function) : id_(id), function_(function) {
    on_ = Recording();
  }
  CallRecord(const CallRecord&) = delete;
  CallRecord& operator=(const CallRecord&) = delete;

  bool On() const { return on_; }
  RecordLine& Values() { return line_; }

  void In() {
    call_ = WriteInput(id_, function_, line_, &thread_);
    line_.Clear();
    if (call_ == 0) on_ = false;
  }
  void Out(int ret) { WriteOutput(call_, thread_, id_, function_, ret, line_); }
  void Status(ViStatus status) {
    const int at = line_.ValueCount();
    line_.Unsigned("return", 23, 4, static_cast<ViUInt32>(status));
    Out(at);
  }

 private:
  unsigned id_;
  const char* function_;
  bool on_ = false;
  unsigned call_ = 0;
  unsigned thread_ = 0;
  RecordLine line_;
};

}  // namespace quorl_record

#endif
