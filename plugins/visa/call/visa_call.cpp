/*
 * Keeps a call's indentation and noted buffers in order while its records arrive. Each record
 * passes to the base class, and the steps here wrap that: an input opens a level after the base
 * has run, and either kind of output closes it before the base runs. Both sides work the level out
 * from the interface and function identifier, so input and output must agree on these for the
 * indentation to balance. The buffer list is filled by the description lines and read by export.
 */
#include "plugins/visa/call/visa_call.h"

#include <new>

#include "host/proc_thread_info.h"
#include "plugins/visa/format/visa_format.h"

namespace nQuorlLog210 {

namespace {
// Functions of the traced interfaces that the host treats apart in its
// nesting: bits 8 to 15 of the identifier equal to 0x63 open one level.
constexpr int kNestingFamilyMask = 0xFF00;
constexpr int kNestingFamilyOneLevel = 0x6300;
// The interfaces whose identifiers follow that rule.
constexpr bool FollowsNestingFamilies(EQuorlApiType api) {
  return api == 2 || api == 3 || api == 27;
}
// Of interface 2, one function closes the level of the call before it and
// another opens a level when it returns.
constexpr EQuorlApiType kPairedApi = static_cast<EQuorlApiType>(2);
constexpr int kClosesBeforeInput = 0x104;
constexpr int kOpensAfterOutput = 0x102;
constexpr int kPairedLevel = 2;
}  // namespace

std::string CVISACall::csApiStatusIniFiles[eQuorlApiTypeCount];

CVISACall::CVISACall() : m_pFormatter(CVisaFormat::GetSingletonVisaFormatter()) {}

CVISACall::CVISACall(const CVISACall& other)
    : CZebCall(other), m_pFormatter(other.m_pFormatter), m_ulAttrEventId(other.m_ulAttrEventId) {
  // Each call deletes its own entries, so the copy needs new ones; shared pointers would be
  // deleted twice.
  CopyBuffersFrom(other);
}

CVISACall& CVISACall::operator=(const CVISACall& other) {
  m_inputValues.Forget();
  CZebCall::operator=(other);
  // Without this test, assigning a call to itself would empty the list before copying from it.
  if (this != &other) {
    DeleteBuffers();
    CopyBuffersFrom(other);
  }
  m_pFormatter = other.m_pFormatter;
  m_ulAttrEventId = other.m_ulAttrEventId;
  return *this;
}

CVISACall::~CVISACall() {
  DeleteBuffers();
}

void CVISACall::delBI(tBufferInfo* buffer) {
  delete buffer;
}

void CVISACall::NoteBuffer(const std::string& name, int selector, int index) {
  // Order matters: export dumps the entry at the front.
  m_bufferList.push_back(new tBufferInfo{name, selector, index});
}

void CVISACall::CopyBuffersFrom(const CVISACall& other) {
  for (const tBufferInfo* buffer : other.m_bufferList)
    m_bufferList.push_back(new tBufferInfo(*buffer));
}

void CVISACall::DeleteBuffers() {
  for (tBufferInfo* buffer : m_bufferList) delBI(buffer);
  m_bufferList.clear();
}

CZebCall* CVISACall::Clone() const {
  return new (std::nothrow) CVISACall(*this);
}

int CVISACall::GetIncDecLevel(EQuorlApiType api, int functionId) const {
  // For interface 3, 0x6312 masks to 0x6300 and gives 1, while 0x0104 gives 2.
  if (FollowsNestingFamilies(api) && (functionId & kNestingFamilyMask) == kNestingFamilyOneLevel)
    return 1;
  return 2;
}

void CVISACall::ProcessLoggerInput(IQuorlLoggerImpl* logger, bool& accepted) {
  if (!logger) {
    CZebCall::ProcessLoggerInput(logger, accepted);
    return;
  }
  // The record is only read: its interface and function are read once.
  const EQuorlApiType api = logger->GetApiType();
  const int functionId = logger->GetFunctionId();
  // From indentation 0, 0x102 goes to 2 on input, then to 0 and back to 2 on output; 0x104 then
  // drops to 0, opens its own level to 2 and ends at 0.
  if (api == kPairedApi && functionId == kClosesBeforeInput) StepIndent(-kPairedLevel);
  m_inputValues.Forget();
  CZebCall::ProcessLoggerInput(logger, accepted);
  // The level opens whatever the base left in accepted.
  StepIndent(GetIncDecLevel(api, functionId));
}

void CVISACall::ProcessLoggerMatchingOutput(IQuorlLoggerImpl* logger) {
  if (!logger) {
    CZebCall::ProcessLoggerMatchingOutput(logger);
    return;
  }
  const EQuorlApiType api = logger->GetApiType();
  const int functionId = logger->GetFunctionId();
  LeaveLevel(api, functionId);
  CZebCall::ProcessLoggerMatchingOutput(logger);
  ReopenAfterOutput(api, functionId);
}

void CVISACall::ProcessLoggerNonMatchingOutput(IQuorlLoggerImpl* logger, bool& accepted) {
  if (!logger) {
    CZebCall::ProcessLoggerNonMatchingOutput(logger, accepted);
    return;
  }
  const EQuorlApiType api = logger->GetApiType();
  const int functionId = logger->GetFunctionId();
  LeaveLevel(api, functionId);
  CZebCall::ProcessLoggerNonMatchingOutput(logger, accepted);
  ReopenAfterOutput(api, functionId);
}

void CVISACall::StepIndent(int levels) const {
  if (!m_pProcThreadInfo) return;
  if (levels > 0) {
    m_pProcThreadInfo->IncrementIndent(levels);
  } else {
    // The host takes a positive count both ways, so the sign is turned here.
    m_pProcThreadInfo->DecrementIndent(-levels);
  }
}

void CVISACall::LeaveLevel(EQuorlApiType api, int functionId) const {
  StepIndent(-GetIncDecLevel(api, functionId));
}

void CVISACall::ReopenAfterOutput(EQuorlApiType api, int functionId) const {
  if (api == kPairedApi && functionId == kOpensAfterOutput) StepIndent(kPairedLevel);
}

CVisaGenericFormat* CVISACall::GetFormatterObject() const {
  return CVisaFormat::GetSingletonVisaFormatter();
}

// The input line passes null for the flag, so an override must test it before writing.
bool CVISACall::IgnoreParameter(const IQuorlLogger*, int, bool*) const {
  return false;
}

}  // namespace nQuorlLog210
