// What the call tests reach of CVISACall beyond its public operations.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "plugins/visa/call/visa_call.h"

namespace nQuorlLog210 {

// Holds no state of its own: each function is static and works on the call it is given, and those
// that only look take it as const.
struct CVISACallTestPeer {
  using tBuffers = std::vector<std::tuple<std::string, int, int>>;

  static void Remember(CVISACall& call, unsigned long id) { call.m_ulAttrEventId = id; }
  static unsigned long Remembered(const CVISACall& call) { return call.m_ulAttrEventId; }
  static bool IsKnownAttribute(const CVISACall& call) { return call.IsKnownVisaAttribute(); }
  static bool IsKnownEvent(const CVISACall& call) { return call.IsKnownVisaEvent(); }

  static void NoteBuffer(CVISACall& call, const std::string& name, int selector, int index) {
    call.NoteBuffer(name, selector, index);
  }
  // Copies name, selector and index out of each entry in list order, so the result stays as it was
  // when the call notes more buffers.
  static tBuffers Buffers(const CVISACall& call) {
    tBuffers buffers;
    for (const CVISACall::tBufferInfo* buffer : call.m_bufferList)
      buffers.emplace_back(buffer->name, buffer->selector, buffer->index);
    return buffers;
  }
  // Counts from 0 along the list and gives null for a position past its end. The pointer is the
  // call's own entry, not a copy.
  static const CVISACall::tBufferInfo* Buffer(const CVISACall& call, size_t position) {
    size_t at = 0;
    for (const CVISACall::tBufferInfo* buffer : call.m_bufferList)
      if (at++ == position) return buffer;
    return nullptr;
  }

  static std::string Status(const CVISACall& call, bool compact) { return call.GetStatus(compact); }
  static void DataList(const CVISACall& call, std::string* lines, std::string& header,
                       const CVISACall::tBufferInfo* buffer, bool narrow, int maxLines) {
    call.FormatDataList(lines, header, buffer, narrow, maxLines);
  }
  static std::string Description(const CVISACall& call, const std::string& status) {
    // A marker: it comes back when the lookup leaves its output alone, which an empty start could
    // not tell from an empty description.
    std::string description = "untouched";
    call.LookUpStatusDescription(status, description);
    return description;
  }
  static std::string DescriptionKey(const CVISACall& call, const std::string& status) {
    return call.StatusDescriptionKey(status);
  }
};

}  // namespace nQuorlLog210
