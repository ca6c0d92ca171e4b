#include "host/quorl_logger_impl.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace nQuorlLog210 {

IQuorlLoggerImpl::IQuorlLoggerImpl() = default;
// Copying shares the record instead of duplicating it; the next write through either object
// separates the two.
IQuorlLoggerImpl::IQuorlLoggerImpl(const IQuorlLoggerImpl& other) = default;
IQuorlLoggerImpl& IQuorlLoggerImpl::operator=(const IQuorlLoggerImpl& other) = default;
// The source is left without a record and so reads as empty; writing to it starts a new one.
IQuorlLoggerImpl::IQuorlLoggerImpl(IQuorlLoggerImpl&& other) noexcept = default;
IQuorlLoggerImpl& IQuorlLoggerImpl::operator=(IQuorlLoggerImpl&& other) noexcept = default;
IQuorlLoggerImpl::~IQuorlLoggerImpl() = default;

// Stands in for an absent record, so that getters need no null check. It is const because all
// objects share it.
const IQuorlLoggerImpl::tRecord IQuorlLoggerImpl::sm_empty;

inline const IQuorlLoggerImpl::tRecord& IQuorlLoggerImpl::Record() const {
  return m_record ? *m_record : sm_empty;
}

// Writers detach from records shared with copies, so that a record once
// handed over never changes under its reader.
inline IQuorlLoggerImpl::tRecord& IQuorlLoggerImpl::Mutable() {
  // Example: A and B share a record, count 2. B.SetCallId(7) copies it first, so A still reads its
  // old id, and B's further writes find count 1 and copy nothing.
  if (!m_record) [[unlikely]]
    m_record = std::make_shared<tRecord>();
  else if (m_record.use_count() > 1) [[unlikely]]
    m_record = std::make_shared<tRecord>(*m_record);
  return *m_record;
}

// One unsigned comparison checks both ends of the index.
inline const IQuorlLoggerImpl::tValue* IQuorlLoggerImpl::Value(int index) const {
  const auto& values = Record().values;
  // -1 turns into 4294967295, which is beyond any possible size because AddArgStorageNamed keeps
  // the count within the int range.
  return static_cast<size_t>(static_cast<unsigned>(index)) < values.size() ? values.data() + index
                                                                           : nullptr;
}

// A field added to the record must be reset here too, or a reused record carries it into the next
// call. Emptying the containers rather than replacing them lets them keep their capacity.
void IQuorlLoggerImpl::tRecord::Clear() {
  api = eQuorlApiTypeFirst;
  functionId = 0;
  functionName.clear();
  returnIndex = -1;
  suppressMark = false;
  output = false;
  matching = true;
  callId = 0;
  threadId = 0;
  hasTime = false;
  time = 0;
  values.clear();
  data.clear();
}

// Reuses the record in place when this object is its only owner. A shared one is merely let go,
// since wiping it would empty the copies as well.
void IQuorlLoggerImpl::Clear() {
  if (!m_record) return;
  if (m_record.use_count() != 1) {
    m_record.reset();
    return;
  }
  m_record->Clear();
}

bool IQuorlLoggerImpl::IsShared() const {
  return m_record && m_record.use_count() > 1;
}

void IQuorlLoggerImpl::Unshare() {
  if (IsShared()) m_record = std::make_shared<tRecord>(*m_record);
}

IQuorlLoggerImpl::tValue* IQuorlLoggerImpl::MutableValue(int index) {
  // Checked against the read-only view first, so that a bad index neither creates a record nor
  // copies a shared one.
  if (index < 0 || static_cast<size_t>(index) >= Record().values.size()) return nullptr;
  return &Mutable().values[static_cast<size_t>(index)];
}

// Only the record's own lines: values past those that it holds in place
// are rare, and reading where they lie would wait for the miss.
void IQuorlLoggerImpl::Prefetch() const {
  const auto* bytes = reinterpret_cast<const char*>(m_record.get());
  if (!bytes) return;
  // A record of 200 bytes is touched at offsets 0, 64, 128 and 192. A prefetch is only a hint and
  // changes nothing that can be read.
  for (size_t at = 0; at < sizeof(tRecord); at += 64) __builtin_prefetch(bytes + at);
}

// Unlike Clear, gives up the record even when it is the sole owner, and its capacity with it.
void IQuorlLoggerImpl::Reset() {
  m_record.reset();
}
void IQuorlLoggerImpl::SetApiType(EQuorlApiType api) {
  Mutable().api = api;
}
void IQuorlLoggerImpl::SetFunctionId(int id) {
  Mutable().functionId = id;
}
void IQuorlLoggerImpl::SetFunctionName(const char* name) {
  // A std::string must not be assigned a null pointer; a null name is stored as an empty one.
  Mutable().functionName = name ? name : "";
}
void IQuorlLoggerImpl::AssignFunctionName(std::string_view name) {
  Mutable().functionName.assign(name);
}
void IQuorlLoggerImpl::SetReturnValueIndex(int index) {
  Mutable().returnIndex = index;
}
void IQuorlLoggerImpl::SetExportMarkSuppressed(bool suppressed) {
  Mutable().suppressMark = suppressed;
}
void IQuorlLoggerImpl::SetCallId(unsigned id) {
  Mutable().callId = id;
}
void IQuorlLoggerImpl::SetThreadId(unsigned id) {
  Mutable().threadId = id;
}
void IQuorlLoggerImpl::SetTimeStamp(double seconds) {
  tRecord& record = Mutable();
  record.time = seconds;
  // A separate flag is needed because 0 is a valid time.
  record.hasTime = true;
}
void IQuorlLoggerImpl::ReserveArgs(int count) {
  // A negative count would become a huge size_t. Only the descriptors are reserved, not the byte
  // buffer.
  if (count > 0) Mutable().values.reserve(static_cast<size_t>(count));
}

uint8_t* IQuorlLoggerImpl::AddArgStorage(const char* name, uint32_t type, int size, int* index) {
  return AddValue(name ? std::string_view(name) : std::string_view(), name != nullptr, type, size,
                  index, true);
}

uint8_t* IQuorlLoggerImpl::AddArgStorageNamed(std::string_view name, bool hasName, uint32_t type,
                                              int size, int* index) {
  return AddValue(name, hasName, type, size, index, false);
}

uint8_t* IQuorlLoggerImpl::AddValue(std::string_view name, bool hasName, uint32_t type, int size,
                                    int* index, bool zeroed) {
  if (size < 0) return nullptr;
  tRecord& record = Mutable();
  if (record.values.size() >= static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
  const size_t nameSize = hasName ? name.size() + 1 : 0;
  const size_t nameOffset = record.data.size();
  const size_t offset = nameOffset + nameSize;
  const size_t end = offset + static_cast<size_t>(size);
  // The reader writes each byte it adds: zeroing them first would double
  // its stores.
  if (zeroed)
    record.data.resize(end);
  else
    record.data.resize_for_overwrite(end);
  if (hasName) {
    if (!name.empty()) std::memcpy(record.data.data() + nameOffset, name.data(), name.size());
    record.data[nameOffset + name.size()] = 0;
  }
  tValue& value = record.values.emplace_back();
  value.hasName = hasName;
  value.nameOffset = nameOffset;
  value.offset = offset;
  value.size = size;
  value.type = type;
  if (index) *index = static_cast<int>(record.values.size() - 1);
  // A value of no bytes still needs a valid pointer for its caller's memcpy.
  static uint8_t empty;
  return size == 0 ? &empty : record.data.data() + offset;
}

int IQuorlLoggerImpl::AddArg(const char* name, uint32_t type, const void* data, int size) {
  // Refused before any storage is added, so the record stays as it was.
  if (size < 0 || (size > 0 && data == nullptr)) return -1;
  int index = -1;
  uint8_t* storage = AddArgStorage(name, type, size, &index);
  if (!storage) return -1;
  if (size > 0) std::memcpy(storage, data, static_cast<size_t>(size));
  return index;
}

// The typed adders store the value's bytes in the machine's own order, with the type's width as
// the size; type is stored with them but plays no part in the width.
int IQuorlLoggerImpl::AddArgUInt8(const char* name, uint32_t type, uint8_t value) {
  return AddArg(name, type, &value, sizeof value);
}
int IQuorlLoggerImpl::AddArgUInt16(const char* name, uint32_t type, uint16_t value) {
  return AddArg(name, type, &value, sizeof value);
}
int IQuorlLoggerImpl::AddArgUInt32(const char* name, uint32_t type, uint32_t value) {
  return AddArg(name, type, &value, sizeof value);
}
int IQuorlLoggerImpl::AddArgUInt64(const char* name, uint32_t type, uint64_t value) {
  return AddArg(name, type, &value, sizeof value);
}
int IQuorlLoggerImpl::AddArgInt8(const char* name, uint32_t type, int8_t value) {
  return AddArg(name, type, &value, sizeof value);
}
int IQuorlLoggerImpl::AddArgInt16(const char* name, uint32_t type, int16_t value) {
  return AddArg(name, type, &value, sizeof value);
}
int IQuorlLoggerImpl::AddArgInt32(const char* name, uint32_t type, int32_t value) {
  return AddArg(name, type, &value, sizeof value);
}
int IQuorlLoggerImpl::AddArgInt64(const char* name, uint32_t type, int64_t value) {
  return AddArg(name, type, &value, sizeof value);
}
int IQuorlLoggerImpl::AddArgReal32(const char* name, uint32_t type, float value) {
  return AddArg(name, type, &value, sizeof value);
}
int IQuorlLoggerImpl::AddArgReal64(const char* name, uint32_t type, double value) {
  return AddArg(name, type, &value, sizeof value);
}

bool IQuorlLoggerImpl::SetArgAbbreviated(int index, bool abbreviated) {
  tValue* value = MutableValue(index);
  if (!value) return false;
  value->abbreviated = abbreviated;
  return true;
}

bool IQuorlLoggerImpl::SetArgFullSize(int index, int fullSize) {
  tValue* value = MutableValue(index);
  if (!value || fullSize < 0) return false;
  // Separate from the captured size: it moves no bytes and does not count in GetCapturedByteCount.
  value->fullSize = fullSize;
  return true;
}

unsigned IQuorlLoggerImpl::GetCallId() const {
  return Record().callId;
}
unsigned IQuorlLoggerImpl::GetThreadId() const {
  return Record().threadId;
}
bool IQuorlLoggerImpl::GetTimeStamp(double& seconds) const {
  const tRecord& record = Record();
  // Without a time stamp the caller's variable keeps its value.
  if (!record.hasTime) return false;
  seconds = record.time;
  return true;
}

// Searches from the front, so the first of several equal names wins. Unnamed values are skipped,
// while a value with an empty name is found by "".
int IQuorlLoggerImpl::FindArg(const char* name) const {
  if (!name) return -1;
  const tRecord& record = Record();
  const auto* names = reinterpret_cast<const char*>(record.data.data());
  for (size_t i = 0; i < record.values.size(); ++i) {
    const tValue& value = record.values[i];
    if (value.hasName && std::strcmp(names + value.nameOffset, name) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

long long IQuorlLoggerImpl::GetCapturedByteCount() const {
  // Wider than int, because two values of INT_MAX bytes would already overflow one. Names and
  // terminators are not counted.
  long long total = 0;
  for (const tValue& value : Record().values) total += value.size;
  return total;
}

bool IQuorlLoggerImpl::HasArg(int index) const {
  return Value(index) != nullptr;
}

bool IQuorlLoggerImpl::GetArgType(int index, uint32_t& type) const {
  const tValue* value = Value(index);
  if (!value) return false;
  type = value->type;
  return true;
}

bool IQuorlLoggerImpl::GetArgName(int index, const char*& name) const {
  const tValue* value = Value(index);
  if (!value || !value->hasName) return false;
  name = reinterpret_cast<const char*>(Record().data.data() + value->nameOffset);
  return true;
}

bool IQuorlLoggerImpl::GetArgSize(int index, int& size) const {
  const tValue* value = Value(index);
  if (!value) return false;
  size = value->size;
  return true;
}

bool IQuorlLoggerImpl::IsArgAbbreviated(int index, bool& abbreviated) const {
  const tValue* value = Value(index);
  if (!value) return false;
  abbreviated = value->abbreviated;
  return true;
}

bool IQuorlLoggerImpl::GetArgFullSize(int index, int& fullSize) const {
  const tValue* value = Value(index);
  if (!value) return false;
  fullSize = value->fullSize;
  return true;
}

// True means only that the value exists, so the address needs its own check. For a value of 4
// bytes, size 4 gives an address, size 5 gives true with null, and an unknown index gives false
// with the address untouched. No terminator follows the bytes, so the reader must stop at size.
bool IQuorlLoggerImpl::GetArgString(int index, const char*& address, int size) const {
  const tValue* value = Value(index);
  if (!value) return false;
  const bool readable = size >= 0 && value->size > 0 && size <= value->size;
  address =
      readable ? reinterpret_cast<const char*>(Record().data.data() + value->offset) : nullptr;
  return true;
}

bool IQuorlLoggerImpl::GetArgData(int index, const void*& address, int elementSize,
                                  int size) const {
  const tValue* value = Value(index);
  if (!value) return false;
  // Here size counts bytes, not elements, and elementSize has only to be positive.
  const bool readable = elementSize > 0 && size >= 0 && value->size > 0 && size <= value->size;
  address = readable ? Record().data.data() + value->offset : nullptr;
  return true;
}

// Copies with memcpy because a value may start at any offset, aligned or not. A narrower value is
// filled up with zero bytes and its sign is not extended: on a little-endian machine an int8_t of
// -1 read as int32_t gives 255. A value of no bytes reads as 0 and still returns true.
template <typename T>
bool IQuorlLoggerImpl::ReadZeroExtended(int index, T& result) const {
  const tValue* value = Value(index);
  if (!value) return false;
  const uint8_t* bytes = Record().data.data() + value->offset;
  // A value of the width read, as most are, takes one load.
  if (static_cast<size_t>(value->size) >= sizeof(T)) {
    // A wider value gives its first bytes: on a little-endian machine 0x11223344 read as uint16_t
    // gives 0x3344.
    std::memcpy(&result, bytes, sizeof(T));
    return true;
  }
  T read{};
  if (value->size > 0) std::memcpy(&read, bytes, static_cast<size_t>(value->size));
  result = read;
  return true;
}

// The bytes are taken as they are, without numeric conversion, so a value stored as a float has to
// be read with GetArgReal32.
bool IQuorlLoggerImpl::GetArgReal64(int index, double& value) const {
  return ReadZeroExtended(index, value);
}
bool IQuorlLoggerImpl::GetArgReal32(int index, float& value) const {
  return ReadZeroExtended(index, value);
}
bool IQuorlLoggerImpl::GetArgUInt64(int index, uint64_t& value) const {
  return ReadZeroExtended(index, value);
}
bool IQuorlLoggerImpl::GetArgUInt32(int index, uint32_t& value) const {
  return ReadZeroExtended(index, value);
}
bool IQuorlLoggerImpl::GetArgUInt16(int index, uint16_t& value) const {
  return ReadZeroExtended(index, value);
}
bool IQuorlLoggerImpl::GetArgUInt8(int index, uint8_t& value) const {
  return ReadZeroExtended(index, value);
}
bool IQuorlLoggerImpl::GetArgInt64(int index, int64_t& value) const {
  return ReadZeroExtended(index, value);
}
bool IQuorlLoggerImpl::GetArgInt32(int index, int32_t& value) const {
  return ReadZeroExtended(index, value);
}
bool IQuorlLoggerImpl::GetArgInt16(int index, int16_t& value) const {
  return ReadZeroExtended(index, value);
}
bool IQuorlLoggerImpl::GetArgInt8(int index, int8_t& value) const {
  return ReadZeroExtended(index, value);
}

// -1 after a Clear, which Value rejects like any other bad index.
int IQuorlLoggerImpl::GetReturnValueIndex() const {
  return Record().returnIndex;
}
bool IQuorlLoggerImpl::IsExportMarkSuppressed() const {
  return Record().suppressMark;
}
bool IQuorlLoggerImpl::IsOutputRecord() const {
  return Record().output;
}
EQuorlApiType IQuorlLoggerImpl::GetApiType() const {
  return Record().api;
}
void IQuorlLoggerImpl::SetOutputRecord(bool output) {
  Mutable().output = output;
}
bool IQuorlLoggerImpl::IsMatchingOutput() const {
  return Record().matching;
}
void IQuorlLoggerImpl::SetMatchingOutput(bool matching) {
  Mutable().matching = matching;
}
bool IQuorlLoggerImpl::HasTimeStamp() const {
  return Record().hasTime;
}
int IQuorlLoggerImpl::GetFunctionId() const {
  return Record().functionId;
}
const char* IQuorlLoggerImpl::GetFunctionName() const {
  return Record().functionName.c_str();
}
int IQuorlLoggerImpl::GetArgCount() const {
  // The cast loses nothing, thanks to the limit in AddArgStorageNamed.
  return static_cast<int>(Record().values.size());
}

bool IQuorlLoggerImpl::GetArgElementCount(int index, int elementSize, int& count) const {
  const tValue* value = Value(index);
  // Also keeps the division below from dividing by zero.
  if (!value || elementSize <= 0) return false;
  // A partial element at the end is dropped: 10 bytes in elements of 4 give 2.
  count = value->size / elementSize;
  return true;
}

bool IQuorlLoggerImpl::HasArgName(int index) const {
  const tValue* value = Value(index);
  return value && value->hasName;
}

// Looks at the values alone: a record with a function name and ids but no values counts as empty.
bool IQuorlLoggerImpl::IsEmpty() const {
  return Record().values.empty();
}

}  // namespace nQuorlLog210
