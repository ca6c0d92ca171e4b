// Records built from a fuzzer's bytes, for the harnesses of the formatter and
// the call object.
//
//   record := api:1 function:2 ret:1 flags:1 count:1 nameLength:1 name value...
//     api        any interface number, as a signed byte (valid or not)
//     function   the function identifier, 16 bits
//     ret        the return value's index as a signed byte (-1: none; also
//                indexes that name no value)
//     flags      bit 0: export mark suppressed
//     count      the values that follow, modulo 17
//     name       nameLength % 32 characters: the function's name
//   value := type:1 [type32:4] form:1 [fullSize:4] [name] size data
//     type       the type code; 0xFF: any 32-bit code follows
//     form       bit 0: abbreviated; bit 1: a full size follows (a negative
//                one is refused by the record); bits 2-4: the name (0 none,
//                1 its own text of length:1 % 24 characters, 2 the previous
//                value's, 3 "*" and the previous value's, 4 empty, 5 one of
//                kCommonNames by index:1); bits 5-6: the size (0 one byte,
//                1 two bytes, 2 three bytes modulo kMaxValueSize + 1, 3 none:
//                a value of no bytes)
//     data       size bytes; when the input ends first the bytes read are
//                repeated (zeros when there are none), so that large values
//                need no large inputs
//
// Everything past the end of the input reads as zeros: every input builds a
// record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/quorl_api_type.h"
#include "host/quorl_logger_impl.h"

namespace quorl_fuzz {

// The largest value a record gets: big enough for the host's largest
// captures (a buffer kept in two parts of 32768 bytes each) and a little more.
constexpr int kMaxValueSize = 70000;

// Names that make the pairs and matches of the call object likely.
inline constexpr const char* kCommonNames[] = {
    "vi",        "buf",        "*buf",      "count", "retCount", "*retCount", "status", "attribute",
    "attrState", "*attrState", "eventType", "sesn",  "*sesn",    "&buf",      "*",      "&",
};

class CByteReader {
 public:
  CByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  bool AtEnd() const { return m_at >= m_size; }

  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }

  // A little-endian number of count bytes (at most 4).
  uint32_t Number(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return value;
  }

  std::string Text(size_t length) {
    std::string text;
    for (size_t i = 0; i < length && !AtEnd(); ++i) text += static_cast<char>(Byte());
    return text;
  }

  // size bytes: those left in the input, then the same again.
  std::vector<uint8_t> Data(size_t size) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    while (bytes.size() < size && !AtEnd()) bytes.push_back(Byte());
    const size_t read = bytes.size();
    for (size_t i = read; i < size; ++i) bytes.push_back(read ? bytes[i % read] : 0);
    return bytes;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

inline nQuorlLog210::IQuorlLoggerImpl ReadRecord(CByteReader& in) {
  nQuorlLog210::IQuorlLoggerImpl record;
  record.SetApiType(static_cast<nQuorlLog210::EQuorlApiType>(static_cast<int8_t>(in.Byte())));
  record.SetFunctionId(static_cast<int>(in.Number(2)));
  record.SetReturnValueIndex(static_cast<int8_t>(in.Byte()));
  record.SetExportMarkSuppressed((in.Byte() & 1) != 0);
  const int count = in.Byte() % 17;
  record.SetFunctionName(in.Text(in.Byte() % 32).c_str());

  std::string previous;
  bool previousNamed = false;
  for (int i = 0; i < count; ++i) {
    uint32_t type = in.Byte();
    if (type == 0xFF) type = in.Number(4);
    const uint8_t form = in.Byte();
    const bool abbreviated = (form & 1) != 0;
    const bool hasFullSize = (form & 2) != 0;
    const int fullSize = hasFullSize ? static_cast<int>(in.Number(4)) : 0;

    std::string name;
    bool named = true;
    switch ((form >> 2) & 7) {
      case 1:
        name = in.Text(in.Byte() % 24);
        break;
      case 2:
        name = previous;
        named = previousNamed;
        break;
      case 3:
        name = "*" + previous;
        break;
      case 4:
        break;
      case 5:
        name = kCommonNames[in.Byte() % std::size(kCommonNames)];
        break;
      default:
        named = false;
        break;
    }

    int size = 0;
    switch ((form >> 5) & 3) {
      case 0:
        size = in.Byte();
        break;
      case 1:
        size = static_cast<int>(in.Number(2));
        break;
      case 2:
        size = static_cast<int>(in.Number(3) % (kMaxValueSize + 1));
        break;
      default:
        break;
    }
    const std::vector<uint8_t> data = in.Data(static_cast<size_t>(size));
    const int index =
        record.AddArg(named ? name.c_str() : nullptr, type, size ? data.data() : nullptr, size);
    record.SetArgAbbreviated(index, abbreviated);
    if (hasFullSize) record.SetArgFullSize(index, fullSize);
    previous = name;
    previousNamed = named;
  }
  return record;
}

// A record as its readers see it, every value's bytes in a block of its own
// of exactly their size, so that the sanitizer catches a read past them.
// (The host's record keeps the bytes of all values, and their names, side by
// side in one buffer: a read past one value lands in the next.) Every query
// is the record's own; those that give an address give the same place in the
// value's block. The record must outlive the view; the view cannot be
// written to.
class CSeparateValues : public nQuorlLog210::IQuorlLogger {
 public:
  explicit CSeparateValues(const nQuorlLog210::IQuorlLogger& record) : m_record(record) {
    const int count = record.GetArgCount();
    for (int index = 0; index < count; ++index) {
      int size = 0;
      const void* address = nullptr;
      std::unique_ptr<uint8_t[]> block;
      if (record.GetArgSize(index, size) && size > 0 &&
          record.GetArgData(index, address, 1, size) && address) {
        block.reset(new uint8_t[static_cast<size_t>(size)]);
        std::memcpy(block.get(), address, static_cast<size_t>(size));
      }
      m_blocks.push_back(std::move(block));
    }
  }

  // Not a record to build.
  void Reset() override { std::abort(); }
  void SetApiType(nQuorlLog210::EQuorlApiType) override { std::abort(); }
  void SetFunctionId(int) override { std::abort(); }
  void SetFunctionName(const char*) override { std::abort(); }
  void SetReturnValueIndex(int) override { std::abort(); }
  void SetExportMarkSuppressed(bool) override { std::abort(); }
  void SetCallId(unsigned) override { std::abort(); }
  void SetThreadId(unsigned) override { std::abort(); }
  void SetTimeStamp(double) override { std::abort(); }
  void ReserveArgs(int) override { std::abort(); }
  int AddArg(const char*, uint32_t, const void*, int) override { std::abort(); }
  int AddArgUInt8(const char*, uint32_t, uint8_t) override { std::abort(); }
  int AddArgUInt16(const char*, uint32_t, uint16_t) override { std::abort(); }
  int AddArgUInt32(const char*, uint32_t, uint32_t) override { std::abort(); }
  int AddArgUInt64(const char*, uint32_t, uint64_t) override { std::abort(); }
  int AddArgInt8(const char*, uint32_t, int8_t) override { std::abort(); }
  int AddArgInt16(const char*, uint32_t, int16_t) override { std::abort(); }
  int AddArgInt32(const char*, uint32_t, int32_t) override { std::abort(); }
  int AddArgInt64(const char*, uint32_t, int64_t) override { std::abort(); }
  int AddArgReal32(const char*, uint32_t, float) override { std::abort(); }
  int AddArgReal64(const char*, uint32_t, double) override { std::abort(); }
  uint8_t* AddArgStorage(const char*, uint32_t, int, int*) override { std::abort(); }
  bool SetArgAbbreviated(int, bool) override { std::abort(); }
  bool SetArgFullSize(int, int) override { std::abort(); }
  void SetOutputRecord(bool) override { std::abort(); }
  void SetMatchingOutput(bool) override { std::abort(); }

  unsigned GetCallId() const override { return m_record.GetCallId(); }
  unsigned GetThreadId() const override { return m_record.GetThreadId(); }
  bool GetTimeStamp(double& seconds) const override { return m_record.GetTimeStamp(seconds); }
  int FindArg(const char* name) const override { return m_record.FindArg(name); }
  long long GetCapturedByteCount() const override { return m_record.GetCapturedByteCount(); }
  bool HasArg(int index) const override { return m_record.HasArg(index); }
  bool GetArgType(int index, uint32_t& type) const override {
    return m_record.GetArgType(index, type);
  }
  bool GetArgName(int index, const char*& name) const override {
    return m_record.GetArgName(index, name);
  }
  bool GetArgSize(int index, int& size) const override { return m_record.GetArgSize(index, size); }
  bool IsArgAbbreviated(int index, bool& abbreviated) const override {
    return m_record.IsArgAbbreviated(index, abbreviated);
  }
  bool GetArgFullSize(int index, int& fullSize) const override {
    return m_record.GetArgFullSize(index, fullSize);
  }
  bool GetArgString(int index, const char*& address, int size) const override {
    const char* own = nullptr;
    if (!m_record.GetArgString(index, own, size)) return false;
    address = reinterpret_cast<const char*>(InBlock(index, own));
    return true;
  }
  bool GetArgReal64(int index, double& value) const override {
    return m_record.GetArgReal64(index, value);
  }
  bool GetArgReal32(int index, float& value) const override {
    return m_record.GetArgReal32(index, value);
  }
  bool GetArgUInt64(int index, uint64_t& value) const override {
    return m_record.GetArgUInt64(index, value);
  }
  bool GetArgUInt32(int index, uint32_t& value) const override {
    return m_record.GetArgUInt32(index, value);
  }
  bool GetArgUInt16(int index, uint16_t& value) const override {
    return m_record.GetArgUInt16(index, value);
  }
  bool GetArgUInt8(int index, uint8_t& value) const override {
    return m_record.GetArgUInt8(index, value);
  }
  bool GetArgInt64(int index, int64_t& value) const override {
    return m_record.GetArgInt64(index, value);
  }
  bool GetArgInt32(int index, int32_t& value) const override {
    return m_record.GetArgInt32(index, value);
  }
  bool GetArgInt16(int index, int16_t& value) const override {
    return m_record.GetArgInt16(index, value);
  }
  bool GetArgInt8(int index, int8_t& value) const override {
    return m_record.GetArgInt8(index, value);
  }
  int GetReturnValueIndex() const override { return m_record.GetReturnValueIndex(); }
  bool IsExportMarkSuppressed() const override { return m_record.IsExportMarkSuppressed(); }
  bool IsOutputRecord() const override { return m_record.IsOutputRecord(); }
  nQuorlLog210::EQuorlApiType GetApiType() const override { return m_record.GetApiType(); }
  bool IsMatchingOutput() const override { return m_record.IsMatchingOutput(); }
  bool HasTimeStamp() const override { return m_record.HasTimeStamp(); }
  int GetFunctionId() const override { return m_record.GetFunctionId(); }
  const char* GetFunctionName() const override { return m_record.GetFunctionName(); }
  int GetArgCount() const override { return m_record.GetArgCount(); }
  bool GetArgElementCount(int index, int elementSize, int& count) const override {
    return m_record.GetArgElementCount(index, elementSize, count);
  }
  bool HasArgName(int index) const override { return m_record.HasArgName(index); }
  bool IsEmpty() const override { return m_record.IsEmpty(); }
  bool GetArgData(int index, const void*& address, int elementSize, int size) const override {
    const void* own = nullptr;
    if (!m_record.GetArgData(index, own, elementSize, size)) return false;
    address = InBlock(index, own);
    return true;
  }

 private:
  // The record gives the start of the value's bytes or nothing.
  const uint8_t* InBlock(int index, const void* address) const {
    if (!address) return nullptr;
    const uint8_t* block = m_blocks[static_cast<size_t>(index)].get();
    if (!block) std::abort();
    return block;
  }

  const nQuorlLog210::IQuorlLogger& m_record;
  std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
};

}  // namespace quorl_fuzz
