// Records and their values as the host would record them, for the tests of
// the formatter, the call object and its pages.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/quorl_logger_impl.h"

namespace quorl_test {

// The little-endian bytes of an integer of the given width.
inline std::vector<uint8_t> LittleEndian(uint64_t value, int width) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return bytes;
}

template <typename T>
std::vector<uint8_t> BytesOf(const T& value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

template <typename T>
std::vector<uint8_t> BytesOf(std::initializer_list<T> values) {
  std::vector<uint8_t> bytes;
  for (const T& value : values) {
    const std::vector<uint8_t> one = BytesOf(value);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

inline std::vector<uint8_t> BytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// One captured value; a null name is a value recorded without one.
struct Arg {
  const char* name;
  uint32_t type;
  std::vector<uint8_t> bytes;
  bool abbreviated = false;
  int fullSize = 0;
};

inline Arg U32(const char* name, uint32_t type, uint32_t value) {
  return {name, type, LittleEndian(value, 4)};
}

inline Arg Bytes(const char* name, uint32_t type, const std::string& data) {
  return {name, type, std::vector<uint8_t>(data.begin(), data.end())};
}

// What a record says besides its values; the defaults are a new record's.
struct RecordHead {
  int api = 0;
  int functionId = 0;
  const char* functionName = nullptr;
  int returnIndex = -1;
  bool suppressMark = false;
};

// A record of the values in their order.
inline nQuorlLog210::IQuorlLoggerImpl BuildRecord(const RecordHead& head,
                                                  const std::vector<Arg>& args) {
  nQuorlLog210::IQuorlLoggerImpl record;
  record.SetApiType(static_cast<nQuorlLog210::EQuorlApiType>(head.api));
  record.SetFunctionId(head.functionId);
  record.SetFunctionName(head.functionName);
  for (const Arg& arg : args) {
    const int index =
        record.AddArg(arg.name, arg.type, arg.bytes.data(), static_cast<int>(arg.bytes.size()));
    record.SetArgAbbreviated(index, arg.abbreviated);
    record.SetArgFullSize(index, arg.fullSize);
  }
  record.SetReturnValueIndex(head.returnIndex);
  record.SetExportMarkSuppressed(head.suppressMark);
  return record;
}

// A record holding one value at index 0.
inline nQuorlLog210::IQuorlLoggerImpl OneValue(uint32_t type, const std::vector<uint8_t>& bytes,
                                               bool abbreviated = false, int fullSize = 0) {
  nQuorlLog210::IQuorlLoggerImpl record;
  const int index = record.AddArg("value", type, bytes.data(), static_cast<int>(bytes.size()));
  record.SetArgAbbreviated(index, abbreviated);
  record.SetArgFullSize(index, fullSize);
  return record;
}

}  // namespace quorl_test
