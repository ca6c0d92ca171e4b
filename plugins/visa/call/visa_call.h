// The call object of the VISA plug-in.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "host/quorl_api_type.h"
#include "host/zeb_call.h"
#include "plugins/visa/call/record_values.h"
#include "plugins/visa/format/visa_export.h"

namespace nQuorlLog210 {

class CVisaFormat;
class CVisaGenericFormat;

// One captured VISA call: what the host shows of it comes from here. The
// declaration order of the virtual operations is the slot order that the
// host and the property pages call through; it must not change.
class QUORL_VISA_API CVISACall : public CZebCall {
 public:
  // A buffer argument noted by the description lines, for export and the
  // Buffer page.
  struct tBufferInfo {
    std::string name;  // the recorded name of the buffer's data value
    int selector;      // kInputRecord: the input record; any other value: the output record
    int index;         // the data value's position in that record
  };
  static constexpr int kInputRecord = 2;
  static constexpr int kOutputRecord = 0xFFFF;

  // The state of a help button of the Input page.
  enum eButtonState : int {
    eButtonHidden = 0,
    eButtonDisabled = 1,
    eButtonEnabled = 2,
  };

  // The status-description file of each interface, or empty while none is
  // known.
  static std::string csApiStatusIniFiles[eQuorlApiTypeCount];

  CVISACall();
  CVISACall& operator=(const CVISACall& other);
  ~CVISACall() override;

  void ProcessLoggerInput(IQuorlLoggerImpl* logger, bool& accepted) override;
  void ProcessLoggerMatchingOutput(IQuorlLoggerImpl* logger) override;
  void ProcessLoggerNonMatchingOutput(IQuorlLoggerImpl* logger, bool& accepted) override;
  void ShowProperties(CPropertySheet* sheet) const override;
  CZebCall* Clone() const override;
  std::string FormatColumnText(eColumnId column) const override;
  void FormatForOutput(std::string* lines, int count, eCallExportUse use) const override;
  int GetNumberOfLinesToExport(eCallExportUse use) const override;
  void FormatCallDescriptionInput() override;
  void FormatCallDescriptionOutput() override;

  virtual void SetPageInputParamData(std::vector<std::string>& names,
                                     std::vector<std::string>& values) const;
  virtual void SetPageInputButtonData(eButtonState& attribute, eButtonState& event) const;
  virtual void SetPageOutputParamData(std::vector<std::string>& names,
                                      std::vector<std::string>& values) const;
  virtual void SetPageOutputRetvalData(std::string& returned, std::string& description) const;
  virtual void SetPageBufferParamData(int buffer, std::string& heading,
                                      std::vector<std::string>& lines) const;
  virtual void SetPageBufferBufferData(std::vector<std::string>& names) const;
  virtual void OpenAttributeHelp() const;
  virtual void OpenEventHelp() const;

  // The VISA names of the call's remembered attribute or event type, or null.
  const char* GetAttributeName() const;
  const char* GetEventName() const;

 protected:
  CVISACall(const CVISACall& other);

  // The sentence that explains the status text (the full form of the
  // return value): the host's description, else the one in the
  // status-description file of the call's interface; empty when neither
  // has one.
  void LookUpStatusDescription(const std::string& status, std::string& description) const;

  // The indentation level a call of the function opens: 1 or 2.
  virtual int GetIncDecLevel(EQuorlApiType api, int functionId) const;
  virtual CVisaGenericFormat* GetFormatterObject() const;
  virtual std::string GetStatus(bool compact) const;
  virtual void FormatDataList(std::string* lines, std::string& header, const tBufferInfo* buffer,
                              bool narrow, int maxLines) const;
  // Every argument is shown: never true, and the flag is left alone.
  virtual bool IgnoreParameter(const IQuorlLogger* record, int index, bool* outputFlag) const;

  // Adds a record at the end of the call's buffer list.
  void NoteBuffer(const std::string& name, int selector, int index);

 private:
  friend struct CVISACallTestPeer;  // reaches the remembered identifier and the name queries

  static void delBI(tBufferInfo* buffer);
  void CopyBuffersFrom(const CVISACall& other);
  // Raises (levels > 0) or lowers the thread's indentation, when the call
  // has its thread's information.
  void StepIndent(int levels) const;
  // Output steps: the level the call opened closes before its output is
  // stored, and one function opens a level again after it.
  void LeaveLevel(EQuorlApiType api, int functionId) const;
  void ReopenAfterOutput(EQuorlApiType api, int functionId) const;
  void DeleteBuffers();
  bool IsKnownVisaAttribute() const;
  bool IsKnownVisaEvent() const;
  // The record that holds a noted buffer's data, or null.
  const IQuorlLogger* BufferRecord(const tBufferInfo& buffer) const;
  // The key under which the status text's description is filed.
  std::string StatusDescriptionKey(const std::string& status) const;
  // The text of value index of the values read, as the formatter gives
  // it, written at out with room characters (the NUL included).
  int FormatScalarIn(const CRecordValues& values, int index, char* out, size_t room, bool compact,
                     unsigned long* pAttrEventId) const;
  int FormatArrayIn(const CRecordValues& values, int index, char* out, size_t room,
                    bool compact) const;
  // The same for a value that the record does not have, through the
  // formatter's interface.
  int FormatAbsentScalar(const IQuorlLogger& record, int index, char* out, size_t room,
                         bool compact, unsigned long* pAttrEventId) const;
  int FormatAbsentArray(const IQuorlLogger& record, int index, char* out, size_t room,
                        bool compact) const;
  // The formatter as what it always is: every constructor takes the shared
  // CVisaFormat, and copies take it over.
  const CVisaFormat& Formatter() const;
  // Export dumps the first buffer for this use.
  bool DumpsInExport(eCallExportUse use) const;
  // What FormatDataList does, each line of the dump (header left out) with
  // mark in front; returns how many lines from the first it wrote.
  int WriteDataList(std::string* lines, std::string& header, const tBufferInfo* buffer, bool narrow,
                    int maxLines, std::string_view mark) const;

  std::list<tBufferInfo*> m_bufferList;
  CVisaGenericFormat* m_pFormatter;
  // The last non-zero attribute or event type of the input line: a 32-bit
  // code, in the width the formatter's interface passes it.
  unsigned long m_ulAttrEventId = 0;
  // What the input line read of the input record, for the output line;
  // forgotten when the record is replaced, and never copied.
  CRecordValues m_inputValues;
};

}  // namespace nQuorlLog210
