// The host's captured call record, as call objects read it.
#pragma once

#include <cstdint>

#include "host/quorl_api_type.h"

namespace nQuorlLog210 {

// One captured record: the input (arguments on entry) or the output (values
// written by the call and its return value) of one traced call. Values are
// addressed by a zero-based index; the return value is one of them.
//
// The declaration order is the slot order of the interface and must not
// change: plug-ins built against it call through these slots. The writer
// operations come first (the host fills records through them); readers get a
// const pointer and see only the queries.
//
// Every query with an out-argument fills only that argument, and only when
// the index names a value; it returns whether it did.
class IQuorlLogger {
 public:
  virtual ~IQuorlLogger() = default;  // slot 0

  // Slots 1 to 30: building a record.
  virtual void Reset() = 0;
  virtual void SetApiType(EQuorlApiType api) = 0;
  virtual void SetFunctionId(int id) = 0;
  virtual void SetFunctionName(const char* name) = 0;
  virtual void SetReturnValueIndex(int index) = 0;
  virtual void SetExportMarkSuppressed(bool suppressed) = 0;
  virtual void SetCallId(unsigned id) = 0;
  virtual void SetThreadId(unsigned id) = 0;
  virtual void SetTimeStamp(double seconds) = 0;
  virtual void ReserveArgs(int count) = 0;
  // Appends a value holding a copy of size bytes; name may be null (none).
  // Returns its index, or -1 when size is negative or data is null with a
  // positive size.
  virtual int AddArg(const char* name, uint32_t type, const void* data, int size) = 0;
  virtual int AddArgUInt8(const char* name, uint32_t type, uint8_t value) = 0;
  virtual int AddArgUInt16(const char* name, uint32_t type, uint16_t value) = 0;
  virtual int AddArgUInt32(const char* name, uint32_t type, uint32_t value) = 0;
  virtual int AddArgUInt64(const char* name, uint32_t type, uint64_t value) = 0;
  virtual int AddArgInt8(const char* name, uint32_t type, int8_t value) = 0;
  virtual int AddArgInt16(const char* name, uint32_t type, int16_t value) = 0;
  virtual int AddArgInt32(const char* name, uint32_t type, int32_t value) = 0;
  virtual int AddArgInt64(const char* name, uint32_t type, int64_t value) = 0;
  virtual int AddArgReal32(const char* name, uint32_t type, float value) = 0;
  virtual int AddArgReal64(const char* name, uint32_t type, double value) = 0;
  // Appends an empty value and returns a pointer to its size bytes, so that
  // a reader can decode straight into the record. Null on a bad size.
  virtual uint8_t* AddArgStorage(const char* name, uint32_t type, int size, int* index) = 0;
  virtual bool SetArgAbbreviated(int index, bool abbreviated) = 0;
  virtual bool SetArgFullSize(int index, int fullSize) = 0;
  virtual unsigned GetCallId() const = 0;
  virtual unsigned GetThreadId() const = 0;
  virtual bool GetTimeStamp(double& seconds) const = 0;
  // Index of the first value with this name, or -1.
  virtual int FindArg(const char* name) const = 0;
  // The bytes captured for all values together.
  virtual long long GetCapturedByteCount() const = 0;
  virtual bool HasArg(int index) const = 0;

  // Slots 31 to 61: reading a record.
  virtual bool GetArgType(int index, uint32_t& type) const = 0;           // 31
  virtual bool GetArgName(int index, const char*& name) const = 0;        // 32
  virtual bool GetArgSize(int index, int& size) const = 0;                // 33
  virtual bool IsArgAbbreviated(int index, bool& abbreviated) const = 0;  // 34
  virtual bool GetArgFullSize(int index, int& fullSize) const = 0;        // 35
  // The captured bytes as characters; null when the value holds fewer than
  // size bytes or none at all.
  virtual bool GetArgString(int index, const char*& address, int size) const = 0;     // 36
  virtual bool GetArgReal64(int index, double& value) const = 0;                      // 37
  virtual bool GetArgReal32(int index, float& value) const = 0;                       // 38
  virtual bool GetArgUInt64(int index, uint64_t& value) const = 0;                    // 39
  virtual bool GetArgUInt32(int index, uint32_t& value) const = 0;                    // 40
  virtual bool GetArgUInt16(int index, uint16_t& value) const = 0;                    // 41
  virtual bool GetArgUInt8(int index, uint8_t& value) const = 0;                      // 42
  virtual bool GetArgInt64(int index, int64_t& value) const = 0;                      // 43
  virtual bool GetArgInt32(int index, int32_t& value) const = 0;                      // 44
  virtual bool GetArgInt16(int index, int16_t& value) const = 0;                      // 45
  virtual bool GetArgInt8(int index, int8_t& value) const = 0;                        // 46
  virtual int GetReturnValueIndex() const = 0;                                        // 47
  virtual bool IsExportMarkSuppressed() const = 0;                                    // 48
  virtual bool IsOutputRecord() const = 0;                                            // 49
  virtual EQuorlApiType GetApiType() const = 0;                                       // 50
  virtual void SetOutputRecord(bool output) = 0;                                      // 51
  virtual bool IsMatchingOutput() const = 0;                                          // 52
  virtual void SetMatchingOutput(bool matching) = 0;                                  // 53
  virtual bool HasTimeStamp() const = 0;                                              // 54
  virtual int GetFunctionId() const = 0;                                              // 55
  virtual const char* GetFunctionName() const = 0;                                    // 56
  virtual int GetArgCount() const = 0;                                                // 57
  virtual bool GetArgElementCount(int index, int elementSize, int& count) const = 0;  // 58
  virtual bool HasArgName(int index) const = 0;                                       // 59
  virtual bool IsEmpty() const = 0;                                                   // 60
  // The address of the captured bytes, for reading size bytes as elements of
  // elementSize bytes; null when the value holds fewer than size bytes or
  // none at all, or when elementSize is not positive.
  virtual bool GetArgData(int index, const void*& address, int elementSize,
                          int size) const = 0;  // 61
};

}  // namespace nQuorlLog210
