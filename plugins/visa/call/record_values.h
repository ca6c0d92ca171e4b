// What the description lines read of each value of a record, read once.
#pragma once

#include <cstdint>

#include "host/quorl_logger.h"
#include "plugins/visa/call/argument_pairs.h"

namespace nQuorlLog210 {

// The name, type code and recorded size of the first kHeld values of a
// record, read at once: building a line asks for each of them several times
// over (to find the pairs, to match the returned values, to format), and the
// output line reads the input record again. Values past kHeld, rare in
// captured calls, are read from the record each time they are asked for.
// The record must stay alive and unchanged while its values are used.
class CRecordValues {
 public:
  static constexpr int kHeld = 16;

  CRecordValues() = default;
  explicit CRecordValues(const IQuorlLogger& record) { Read(record); }
  // Held values point into their record: a copy would outlive it.
  CRecordValues(const CRecordValues&) = delete;
  CRecordValues& operator=(const CRecordValues&) = delete;

  void Read(const IQuorlLogger& record) {
    m_record = &record;
    m_count = record.GetArgCount();
    const int held = m_count < kHeld ? m_count : kHeld;
    for (int index = 0; index < held; ++index) Read(index, m_values[index]);
  }
  // Whether these are the values last read of record, not forgotten since.
  bool AreOf(const IQuorlLogger* record) const { return record && m_record == record; }
  void Forget() {
    m_record = nullptr;
    m_count = 0;
  }

  // Only after Read.
  const IQuorlLogger& Record() const { return *m_record; }
  int Count() const { return m_count; }
  // Null when the value has no name or is absent (also past the end).
  const char* Name(int index) const {
    if (IsHeld(index)) return m_values[index].name;
    const char* name = nullptr;
    m_record->GetArgName(index, name);
    return name;
  }
  // 0 when the value is absent.
  uint32_t Type(int index) const {
    if (IsHeld(index)) return m_values[index].type;
    uint32_t type = 0;
    m_record->GetArgType(index, type);
    return type;
  }
  // Whether the type code can be read (false for an absent value), and the
  // type code and recorded size (-1 when it cannot be read).
  bool TypeAndSize(int index, uint32_t& type, int& size) const {
    if (IsHeld(index)) {
      const tValue& value = m_values[index];
      type = value.type;
      size = value.size;
      return value.typed;
    }
    tValue value;
    Read(index, value);
    type = value.type;
    size = value.size;
    return value.typed;
  }

 private:
  // Left without initialisers: Read fills every member.
  struct tValue {
    const char* name;
    uint32_t type;
    int size;  // -1 when it cannot be read
    bool typed;
  };

  bool IsHeld(int index) const { return index >= 0 && index < kHeld && index < m_count; }
  void Read(int index, tValue& value) const {
    value.name = nullptr;
    value.type = 0;
    value.size = -1;
    m_record->GetArgName(index, value.name);
    value.typed = m_record->GetArgType(index, value.type);
    if (!m_record->GetArgSize(index, value.size)) value.size = -1;
  }

  const IQuorlLogger* m_record = nullptr;
  int m_count = 0;
  tValue m_values[kHeld];
};

// IsPair, from the values read.
inline bool IsPair(const CRecordValues& values, int index) {
  return index + 1 < values.Count() && NamesMatch(values.Name(index), values.Name(index + 1));
}

}  // namespace nQuorlLog210
