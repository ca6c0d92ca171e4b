// The host's interface of one captured call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Declared at global scope on purpose: inside the namespace the name would mean another class, and
// ShowProperties would take the wrong type.
class CPropertySheet;

namespace nQuorlLog210 {

class IQuorlLogger;
class IQuorlLoggerImpl;
class CProcThreadInfo;
class CZebCall;

// Everything the host asks of a call: it hands over the records, asks for the
// texts of the list, the export and the property sheet. Plug-ins derive their
// call classes from CZebCall, which implements this interface.
//
// The declaration order is the slot order and must not change.
class IQuorlCall {
 public:
  // The same four items in the same order as the rows of CGeneralPage.
  enum eColumnId : int {
    eColumnNumber = 0,
    eColumnDescription = 1,
    eColumnStatus = 2,
    eColumnThread = 3,
  };

  // What an export is for. Only the host gives these values meaning; call
  // objects may treat 2 and 3 apart.
  enum eCallExportUse : int {
    eExportToFile = 1,
    eExportToLog = 2,
    eExportToClipboard = 3,
  };

  // Lets a call object be deleted through a base pointer. The slot numbers count declarations;
  // under the Itanium C++ ABI a virtual destructor takes two table entries, so later functions lie
  // one entry further on than their number.
  virtual ~IQuorlCall() = default;                                                            // 0
  // Equality and inequality are separate slots, neither derived from the other here, so an
  // implementation must keep them opposite.
  virtual bool operator==(const IQuorlCall& other) const = 0;                                 // 1
  virtual bool operator!=(const IQuorlCall& other) const = 0;                                 // 2
  // Slots 3 and 5 can report through accepted whether the record was taken; slots 4 and 6 have no
  // such result.
  virtual void ProcessLoggerInput(IQuorlLoggerImpl* logger, bool& accepted) = 0;              // 3
  virtual void ProcessLoggerMatchingOutput(IQuorlLoggerImpl* logger) = 0;                     // 4
  virtual void ProcessLoggerNonMatchingOutput(IQuorlLoggerImpl* logger, bool& accepted) = 0;  // 5
  virtual void ProcessLoggerDebug(IQuorlLoggerImpl* logger) = 0;                              // 6
  virtual void ShowProperties(CPropertySheet* sheet) const = 0;                               // 7
  virtual void OpenFunctionHelp() const = 0;                                                  // 8
  // A const operation that returns a raw pointer to a CZebCall, the type that the property pages
  // work with, rather than to this interface.
  virtual CZebCall* Clone() const = 0;                                                        // 9
  virtual bool IsViewable() const = 0;                                                        // 10
  virtual std::string FormatColumnText(eColumnId column) const = 0;                           // 11
  // Labels and the values of slot 13 are paired by position: values[2] belongs to labels[2].
  // CGeneralPage reads the first four of each, takes missing entries as empty and hides rows whose
  // label is empty.
  virtual void GetGeneralPageInfo(std::vector<std::string>& labels) const = 0;                // 12
  virtual void GetGeneralPageData(std::vector<std::string>& values) const = 0;                // 13
  // The pointer carries no length, so the caller must own at least count strings. Slot 15 takes
  // the same use and gives the number of lines to allocate for.
  virtual void FormatForOutput(std::string* lines, int count, eCallExportUse use) const = 0;  // 14
  virtual int GetNumberOfLinesToExport(eCallExportUse use) const = 0;                         // 15
  virtual bool ErrorReturned() const = 0;                                                     // 16
  virtual uint32_t GetTextDisplayColor() const = 0;                                           // 17
  virtual double GetDuration() const = 0;                                                     // 18
  virtual bool IsErrorActionNeeded() const = 0;                                               // 19
  virtual void InitProcThreadInfo(CProcThreadInfo* info) = 0;                                 // 20
  virtual CProcThreadInfo* GetProcThreadInfo() const = 0;                                     // 21
  virtual void AddWrapper(IQuorlCall* wrapper) = 0;                                           // 22
  virtual void RemoveWrapper(IQuorlCall* wrapper) = 0;                                        // 23
  virtual void SetNumber(unsigned number) = 0;                                                // 24
  virtual unsigned GetNumber() const = 0;                                                     // 25
  // A call has an indent of its own because the depth in CProcThreadInfo moves on as later calls
  // of the thread enter and return.
  virtual void SetIndent(int indent) = 0;                                                     // 26
  virtual int GetIndent() const = 0;                                                          // 27
  virtual unsigned GetUniqueWindowID() const = 0;                                             // 28
  virtual void SetUniqueWindowID(unsigned id) = 0;                                            // 29
  // Slots 30 and 31 give const access, so their callers reach only the queries of a record, unlike
  // slots 3 to 6, which receive a writable logger.
  virtual const IQuorlLogger* GetInputLogger() const = 0;                                     // 30
  virtual const IQuorlLogger* GetOutputLogger() const = 0;                                    // 31
  virtual const char* GetCallName() const = 0;                                                // 32
  virtual void FormatCallDescriptionInput() = 0;                                              // 33
  virtual void FormatCallDescriptionOutput() = 0;                                             // 34
  virtual void FormatCallDescriptionDebug() = 0;                                              // 35
  // Returns a reference, so the text must be stored somewhere that outlasts this call; a temporary
  // would dangle. The formatting slots 33 to 35 return nothing and are not const, which lets them
  // update such stored text.
  virtual const std::string& GetDescription() const = 0;                                      // 36
  virtual bool ContainsUserSpecifiedError() const = 0;                                        // 37
  virtual int GetNormalMaxViewableIndentLevel() const = 0;                                    // 38
};

}  // namespace nQuorlLog210
