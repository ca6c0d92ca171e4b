/*
 * Keeps copies of one call's input, output and debug records and answers questions about the call
 * from them. The ProcessLogger functions store the records, and the FormatCallDescription
 * functions then set the description text that the columns and the export line read, so that text
 * stays empty until one of them has run. Error state, colour and duration are worked out anew from
 * the records at each query. Before an input or output record arrives, queries that need it give
 * an empty text, null, false or -1.
 */
#include "host/zeb_call.h"

#include <algorithm>
#include <new>

#include "host/help_launcher.h"
#include "host/proc_thread_info.h"
#include "host/quorl_api_info.h"
#include "platform/crt_printf.h"

namespace nQuorlLog210 {

namespace {
constexpr uint32_t kColorNormal = 0x000000;
constexpr uint32_t kColorError = 0x0000FF;  // red, in the system's BGR order
constexpr int kMaxViewableIndent = 40;
}  // namespace

CZebCall::CZebCall() = default;
CZebCall::CZebCall(const CZebCall& other) = default;
CZebCall& CZebCall::operator=(const CZebCall& other) = default;
CZebCall::~CZebCall() = default;

// Distinct objects are equal when number, call id and thread id agree, so a clone equals its
// original once there is an input record. Without one on both sides, only the same object is
// equal.
bool CZebCall::operator==(const IQuorlCall& other) const {
  return this == &other ||
         (GetNumber() == other.GetNumber() && GetInputLogger() && other.GetInputLogger() &&
          GetInputLogger()->GetCallId() == other.GetInputLogger()->GetCallId() &&
          GetInputLogger()->GetThreadId() == other.GetInputLogger()->GetThreadId());
}

bool CZebCall::operator!=(const IQuorlCall& other) const {
  return !(*this == other);
}

void CZebCall::ProcessLoggerInput(IQuorlLoggerImpl* logger, bool& accepted) {
  accepted = logger != nullptr;
  if (!logger) return;
  m_inputLogger = *logger;
  // The indent is read once, here, so the thread info has to be set through InitProcThreadInfo
  // before the input arrives; otherwise the indent is 0.
  m_indent = m_pProcThreadInfo ? m_pProcThreadInfo->GetIndent() : 0;
}

void CZebCall::ProcessLoggerMatchingOutput(IQuorlLoggerImpl* logger) {
  if (logger) m_outputLogger = *logger;
}

void CZebCall::ProcessLoggerNonMatchingOutput(IQuorlLoggerImpl* logger, bool& accepted) {
  accepted = logger != nullptr;
  if (logger) m_outputLogger = *logger;
}

void CZebCall::ProcessLoggerDebug(IQuorlLoggerImpl* logger) {
  if (logger) m_debugLogger = *logger;
}

// The host's own property page needs nothing from the call.
void CZebCall::ShowProperties(CPropertySheet*) const {}

void CZebCall::OpenFunctionHelp() const {
  const IQuorlLogger* input = GetInputLogger();
  if (!input) return;
  const CQuorlApiInfo* info = CQuorlApiInfo::GetQuorlApiInfo(input->GetApiType());
  CHelpLauncher::Help(nullptr, CHelpLauncher::eKeyword,
                      reinterpret_cast<DWORD_PTR>(input->GetFunctionName()), info->GetHelpFile());
}

// The caller owns the copy, or gets null when the object cannot be allocated. The copy points to
// the same thread info and wrappers as the original.
CZebCall* CZebCall::Clone() const {
  return new (std::nothrow) CZebCall(*this);
}

bool CZebCall::IsViewable() const {
  return true;
}

std::string CZebCall::FormatColumnText(eColumnId column) const {
  switch (column) {
    case eColumnNumber:
      return std::to_string(m_number);
    case eColumnDescription:
      return m_strDescription;
    case eColumnThread:
      return m_inputLogger ? std::to_string(m_inputLogger->GetThreadId()) : std::string();
    case eColumnStatus:
      break;
  }
  return {};
}

void CZebCall::GetGeneralPageInfo(std::vector<std::string>& labels) const {
  labels = {"Number", "Description", "Status", "Thread"};
}

void CZebCall::GetGeneralPageData(std::vector<std::string>& values) const {
  // The order has to match the labels of GetGeneralPageInfo, with status ahead of thread.
  // FormatColumnText is virtual, so a plug-in's status text shows up here without overriding this
  // function.
  values = {FormatColumnText(eColumnNumber), FormatColumnText(eColumnDescription),
            FormatColumnText(eColumnStatus), FormatColumnText(eColumnThread)};
}

void CZebCall::FormatForOutput(std::string* lines, int count, eCallExportUse use) const {
  // Just the first line is written, however large count is. Number 7 with description "Open" gives
  // "7.  Open"; for the log it becomes " 7.  Open", or "!7.  Open" after an error, so the numbers
  // stay aligned.
  if (!lines || count < 1) return;
  lines[0] = nQuorlPlatform::CrtPrintfString("%u.  %s", m_number, m_strDescription.c_str());
  if (use == eExportToLog) lines[0].insert(lines[0].begin(), ErrorReturned() ? '!' : ' ');
}

int CZebCall::GetNumberOfLinesToExport(eCallExportUse) const {
  return 1;
}

bool CZebCall::ErrorReturned() const {
  if (!m_outputLogger) return false;
  const int index = m_outputLogger->GetReturnValueIndex();
  uint32_t type = 0;
  uint32_t value = 0;
  // A record without a return value has index -1, which leaves type at 0 and so reports no error.
  // With the status type, 0x80004005 has bit 31 set and counts as an error, while 0 and 1 do not.
  return m_outputLogger->GetArgType(index, type) && type == kErrorStatusTypeCode &&
         m_outputLogger->GetArgUInt32(index, value) && (value & 0x80000000u) != 0;
}

uint32_t CZebCall::GetTextDisplayColor() const {
  return ErrorReturned() ? kColorError : kColorNormal;
}

double CZebCall::GetDuration() const {
  double entered = 0;
  double returned = 0;
  if (!m_inputLogger || !m_outputLogger || !m_inputLogger->GetTimeStamp(entered) ||
      !m_outputLogger->GetTimeStamp(returned))
    return -1;
  return returned - entered;
}

bool CZebCall::IsErrorActionNeeded() const {
  return false;
}

void CZebCall::InitProcThreadInfo(CProcThreadInfo* info) {
  m_pProcThreadInfo = info;
}
CProcThreadInfo* CZebCall::GetProcThreadInfo() const {
  return m_pProcThreadInfo;
}

void CZebCall::AddWrapper(IQuorlCall* wrapper) {
  // A wrapper is listed once however often it is added, and null is ignored. The pointers are
  // borrowed: this class does not delete them.
  if (wrapper && std::find(m_wrappers.begin(), m_wrappers.end(), wrapper) == m_wrappers.end())
    m_wrappers.push_back(wrapper);
}

void CZebCall::RemoveWrapper(IQuorlCall* wrapper) {
  m_wrappers.erase(std::remove(m_wrappers.begin(), m_wrappers.end(), wrapper), m_wrappers.end());
}

void CZebCall::SetNumber(unsigned number) {
  m_number = number;
}
unsigned CZebCall::GetNumber() const {
  return m_number;
}
void CZebCall::SetIndent(int indent) {
  m_indent = indent;
}
int CZebCall::GetIndent() const {
  return m_indent;
}
unsigned CZebCall::GetUniqueWindowID() const {
  return m_uniqueWindowId;
}
void CZebCall::SetUniqueWindowID(unsigned id) {
  m_uniqueWindowId = id;
}

// The pointer leads into this call's own member, so it lives no longer than the call, and a later
// input record replaces the contents behind it.
const IQuorlLogger* CZebCall::GetInputLogger() const {
  return m_inputLogger ? &*m_inputLogger : nullptr;
}

const IQuorlLogger* CZebCall::GetOutputLogger() const {
  return m_outputLogger ? &*m_outputLogger : nullptr;
}

// Gives "" rather than null before the input arrives, so the description functions can assign the
// result to a string.
const char* CZebCall::GetCallName() const {
  return m_inputLogger ? m_inputLogger->GetFunctionName() : "";
}

void CZebCall::FormatCallDescriptionInput() {
  m_strDescription = GetCallName();
}
void CZebCall::FormatCallDescriptionOutput() {
  m_strDescription = GetCallName();
}
void CZebCall::FormatCallDescriptionDebug() {
  // The debug record's own function name wins; without such a record the input's name is used.
  m_strDescription = m_debugLogger ? m_debugLogger->GetFunctionName() : GetCallName();
}

const std::string& CZebCall::GetDescription() const {
  return m_strDescription;
}
bool CZebCall::ContainsUserSpecifiedError() const {
  return false;
}
int CZebCall::GetNormalMaxViewableIndentLevel() const {
  return kMaxViewableIndent;
}

}  // namespace nQuorlLog210
