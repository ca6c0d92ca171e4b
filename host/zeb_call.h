// The host's base class of call objects.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host_export.h"
#include "host/quorl_call.h"
#include "host/quorl_logger_impl.h"

namespace nQuorlLog210 {

// Holds what the host knows of every call, whatever its interface: the
// records, the description text, the number, the thread and its indent.
// Plug-ins override the operations that depend on the traced interface.
class QUORL_CLASSES_API CZebCall : public IQuorlCall {
 public:
  // The host's type code of status return values whose bit 31 marks an error.
  static constexpr uint32_t kErrorStatusTypeCode = 23;

  CZebCall();
  CZebCall(const CZebCall& other);
  CZebCall& operator=(const CZebCall& other);
  ~CZebCall() override;

  bool operator==(const IQuorlCall& other) const override;
  bool operator!=(const IQuorlCall& other) const override;
  // Store a copy of the record (copies share the captured bytes). The input
  // also sets the call's indent to its thread's depth at this moment.
  void ProcessLoggerInput(IQuorlLoggerImpl* logger, bool& accepted) override;
  void ProcessLoggerMatchingOutput(IQuorlLoggerImpl* logger) override;
  void ProcessLoggerNonMatchingOutput(IQuorlLoggerImpl* logger, bool& accepted) override;
  void ProcessLoggerDebug(IQuorlLoggerImpl* logger) override;
  void ShowProperties(CPropertySheet* sheet) const override;
  void OpenFunctionHelp() const override;
  CZebCall* Clone() const override;
  bool IsViewable() const override;
  // Column 0 the number, 1 the description, 3 the thread; 2 is the
  // plug-in's and empty here.
  std::string FormatColumnText(eColumnId column) const override;
  void GetGeneralPageInfo(std::vector<std::string>& labels) const override;
  void GetGeneralPageData(std::vector<std::string>& values) const override;
  // One line for every use: "%u.  %s" of number and description; for use 2
  // behind a flag character, '!' when the call returned an error status.
  void FormatForOutput(std::string* lines, int count, eCallExportUse use) const override;
  int GetNumberOfLinesToExport(eCallExportUse use) const override;
  bool ErrorReturned() const override;
  uint32_t GetTextDisplayColor() const override;
  // Seconds from input to output, or -1 when either time is unknown.
  double GetDuration() const override;
  bool IsErrorActionNeeded() const override;
  void InitProcThreadInfo(CProcThreadInfo* info) override;
  CProcThreadInfo* GetProcThreadInfo() const override;
  void AddWrapper(IQuorlCall* wrapper) override;
  void RemoveWrapper(IQuorlCall* wrapper) override;
  void SetNumber(unsigned number) override;
  unsigned GetNumber() const override;
  void SetIndent(int indent) override;
  int GetIndent() const override;
  unsigned GetUniqueWindowID() const override;
  void SetUniqueWindowID(unsigned id) override;
  const IQuorlLogger* GetInputLogger() const override;
  const IQuorlLogger* GetOutputLogger() const override;
  const char* GetCallName() const override;
  // The base knows no arguments: the description is the function's name.
  void FormatCallDescriptionInput() override;
  void FormatCallDescriptionOutput() override;
  void FormatCallDescriptionDebug() override;
  const std::string& GetDescription() const override;
  bool ContainsUserSpecifiedError() const override;
  int GetNormalMaxViewableIndentLevel() const override;

 protected:
  std::string m_strDescription;
  std::optional<IQuorlLoggerImpl> m_inputLogger;
  std::optional<IQuorlLoggerImpl> m_outputLogger;
  std::optional<IQuorlLoggerImpl> m_debugLogger;
  CProcThreadInfo* m_pProcThreadInfo = nullptr;

 private:
  unsigned m_number = 0;
  int m_indent = 0;
  unsigned m_uniqueWindowId = 0;
  std::vector<IQuorlCall*> m_wrappers;
};

}  // namespace nQuorlLog210
