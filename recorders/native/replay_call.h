// One call of a replayed program, as the replaying functions hand it over:
// what it carries, the capture's call that answers it, and what that call
// wrote, copied into the program's arguments.
#ifndef QUORL_RECORD_NATIVE_REPLAY_CALL_H
#define QUORL_RECORD_NATIVE_REPLAY_CALL_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "recorders/native/replay_matching.h"
#include "recorders/native/visa_types.h"

namespace quorl_record {

// Whether the library answers from a capture (QUORL_REPLAY names one).
bool Replaying();
// The replaying function of that index (visa_functions.h), or null.
void* ReplayFunction(std::size_t index);

class ReplayCall {
 public:
  explicit ReplayCall(std::size_t index);
  ReplayCall(const ReplayCall&) = delete;
  ReplayCall& operator=(const ReplayCall&) = delete;

  void Session(std::uint64_t handle) { m_call.session = handle; }
  void Resource(const char* name);
  void Written(const char* name, const void* data, std::size_t size);
  void Scalar(const char* name, std::uint64_t value) { m_call.scalars.emplace_back(name, value); }

  // Matches the call, waiting as long as it took under --timing; false when
  // it departs from the capture, which is said and reported.
  bool Take();
  // The recorded status, or the departure's.
  ViStatus Status() const { return m_status; }
  const RecordedCall* Recorded() const { return m_recorded; }

  // What the recorded call wrote for a parameter: a scalar of size bytes, a
  // buffer of at most room bytes (the bytes copied), an attribute's value.
  void Out(const char* name, void* to, std::size_t size) const;
  std::size_t OutBuffer(const char* name, void* to, std::size_t room) const;
  void OutAttribute(const char* name, ViAttr attribute, void* to) const;

 private:
  ProgramCall m_call;
  const RecordedCall* m_recorded = nullptr;
  ViStatus m_status = VI_SUCCESS;
};

}  // namespace quorl_record

#endif
