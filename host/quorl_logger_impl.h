// The host's in-memory captured record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_export.h"
#include "host/quorl_logger.h"

namespace nQuorlLog210 {

// A record that the host fills while it captures a call (or reads a capture)
// and then hands to the call object. Copies share the captured bytes until
// one of them is written to, so handing a record over never copies buffers.
//
// Every query reads only the captured bytes: a read wider than the value
// zero-extends what is there, and an index outside the record fills nothing.
class QUORL_CLASSES_API IQuorlLoggerImpl : public IQuorlLogger {
 public:
  IQuorlLoggerImpl();
  IQuorlLoggerImpl(const IQuorlLoggerImpl& other);
  IQuorlLoggerImpl& operator=(const IQuorlLoggerImpl& other);
  IQuorlLoggerImpl(IQuorlLoggerImpl&& other) noexcept;
  IQuorlLoggerImpl& operator=(IQuorlLoggerImpl&& other) noexcept;
  ~IQuorlLoggerImpl() override;
  // Exchanges the two records' contents, touching no count of shares.
  void Swap(IQuorlLoggerImpl& other) noexcept { m_record.swap(other.m_record); }

  void Reset() override;
  void SetApiType(EQuorlApiType api) override;
  void SetFunctionId(int id) override;
  void SetFunctionName(const char* name) override;
  void SetReturnValueIndex(int index) override;
  void SetExportMarkSuppressed(bool suppressed) override;
  void SetCallId(unsigned id) override;
  void SetThreadId(unsigned id) override;
  void SetTimeStamp(double seconds) override;
  void ReserveArgs(int count) override;
  int AddArg(const char* name, uint32_t type, const void* data, int size) override;
  int AddArgUInt8(const char* name, uint32_t type, uint8_t value) override;
  int AddArgUInt16(const char* name, uint32_t type, uint16_t value) override;
  int AddArgUInt32(const char* name, uint32_t type, uint32_t value) override;
  int AddArgUInt64(const char* name, uint32_t type, uint64_t value) override;
  int AddArgInt8(const char* name, uint32_t type, int8_t value) override;
  int AddArgInt16(const char* name, uint32_t type, int16_t value) override;
  int AddArgInt32(const char* name, uint32_t type, int32_t value) override;
  int AddArgInt64(const char* name, uint32_t type, int64_t value) override;
  int AddArgReal32(const char* name, uint32_t type, float value) override;
  int AddArgReal64(const char* name, uint32_t type, double value) override;
  uint8_t* AddArgStorage(const char* name, uint32_t type, int size, int* index) override;
  bool SetArgAbbreviated(int index, bool abbreviated) override;
  bool SetArgFullSize(int index, int fullSize) override;
  unsigned GetCallId() const override;
  unsigned GetThreadId() const override;
  bool GetTimeStamp(double& seconds) const override;
  int FindArg(const char* name) const override;
  long long GetCapturedByteCount() const override;
  bool HasArg(int index) const override;

  bool GetArgType(int index, uint32_t& type) const override;
  bool GetArgName(int index, const char*& name) const override;
  bool GetArgSize(int index, int& size) const override;
  bool IsArgAbbreviated(int index, bool& abbreviated) const override;
  bool GetArgFullSize(int index, int& fullSize) const override;
  bool GetArgString(int index, const char*& address, int size) const override;
  bool GetArgReal64(int index, double& value) const override;
  bool GetArgReal32(int index, float& value) const override;
  bool GetArgUInt64(int index, uint64_t& value) const override;
  bool GetArgUInt32(int index, uint32_t& value) const override;
  bool GetArgUInt16(int index, uint16_t& value) const override;
  bool GetArgUInt8(int index, uint8_t& value) const override;
  bool GetArgInt64(int index, int64_t& value) const override;
  bool GetArgInt32(int index, int32_t& value) const override;
  bool GetArgInt16(int index, int16_t& value) const override;
  bool GetArgInt8(int index, int8_t& value) const override;
  int GetReturnValueIndex() const override;
  bool IsExportMarkSuppressed() const override;
  bool IsOutputRecord() const override;
  EQuorlApiType GetApiType() const override;
  void SetOutputRecord(bool output) override;
  bool IsMatchingOutput() const override;
  void SetMatchingOutput(bool matching) override;
  bool HasTimeStamp() const override;
  int GetFunctionId() const override;
  const char* GetFunctionName() const override;
  int GetArgCount() const override;
  bool GetArgElementCount(int index, int elementSize, int& count) const override;
  bool HasArgName(int index) const override;
  bool IsEmpty() const override;
  bool GetArgData(int index, const void*& address, int elementSize, int size) const override;

  // AddArgStorage and SetFunctionName for a reader that has the names as
  // views of its text, which need no NUL after them and must hold none. The
  // value's bytes are not zeroed: the caller writes every one of them.
  uint8_t* AddArgStorageNamed(std::string_view name, bool hasName, uint32_t type, int size,
                              int* index);
  void AssignFunctionName(std::string_view name);

  // Empties the record as Reset() does, but keeps its storage for the next
  // record when no copy shares it any more: a reader that fills record after
  // record into the same objects then allocates almost nothing. Copies let go
  // on another thread must have been let go before a hand-over that orders
  // them before this (a lock): the count of copies alone orders nothing.
  void Clear();
  // Other copies share the record's contents.
  bool IsShared() const;
  // Gives the record contents of its own, copied, while other copies share
  // them: a record so handed to another thread shares nothing with its
  // reader's, which that reader fills again.
  void Unshare();

  // Asks the processor to fetch the record's contents into its cache ahead
  // of their reads: a record filled on another thread is otherwise fetched
  // one miss at a time by the getters its reader calls.
  void Prefetch() const;

 private:
  // Up to N elements in place, past that all of them on the heap; for
  // elements that copy as bytes. A typical record so takes one allocation,
  // its own.
  template <typename T, size_t N>
  class tSmallVector {
   public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool on_heap() const { return m_onHeap; }
    T* data() { return m_onHeap ? m_heap.data() : m_inline; }
    const T* data() const { return m_onHeap ? m_heap.data() : m_inline; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }
    void reserve(size_t count) {
      if (count <= N) return;
      if (!m_onHeap) MoveToHeap();
      m_heap.reserve(count);
    }
    // New elements are zeroed.
    void resize(size_t count) {
      if (!m_onHeap && count <= N) {
        for (size_t i = m_size; i < count; ++i) m_inline[i] = T{};
      } else {
        if (!m_onHeap) MoveToHeap();
        // Room for a few more after a large value, so that the small ones
        // after it do not move it.
        if (count > m_heap.capacity()) m_heap.reserve(count + count / 8);
        m_heap.resize(count);
      }
      m_size = count;
    }
    // New elements are left for the caller to write, where they are in
    // place.
    void resize_for_overwrite(size_t count) {
      if (!m_onHeap && count <= N) {
        m_size = count;
      } else {
        resize(count);
      }
    }
    T& emplace_back() {
      resize(m_size + 1);
      return data()[m_size - 1];
    }
    // Keeps the heap's memory for the next elements unless it is large.
    void clear() {
      m_size = 0;
      if (!m_onHeap) return;
      if (m_heap.capacity() > kKeptCapacity) {
        std::vector<T>().swap(m_heap);
        m_onHeap = false;
      } else {
        m_heap.clear();
      }
    }

   private:
    static constexpr size_t kKeptCapacity = 64 * N;
    void MoveToHeap() {
      m_heap.assign(m_inline, m_inline + m_size);
      m_onHeap = true;
    }

    size_t m_size = 0;
    bool m_onHeap = false;
    T m_inline[N]{};
    std::vector<T> m_heap;
  };

  // A value's bytes and its name (NUL-terminated) lie in its record's data.
  struct tValue {
    size_t nameOffset = 0;
    size_t offset = 0;
    int size = 0;
    uint32_t type = 0;
    bool hasName = false;
    bool abbreviated = false;
    int fullSize = 0;
  };
  struct tRecord {
    EQuorlApiType api = eQuorlApiTypeFirst;
    int functionId = 0;
    std::string functionName;
    int returnIndex = -1;
    bool suppressMark = false;
    bool output = false;
    bool matching = true;
    unsigned callId = 0;
    unsigned threadId = 0;
    bool hasTime = false;
    double time = 0;
    tSmallVector<tValue, 8> values;
    tSmallVector<uint8_t, 160> data;

    void Clear();
  };

  uint8_t* AddValue(std::string_view name, bool hasName, uint32_t type, int size, int* index,
                    bool zeroed);

  // The record's contents; an empty record has none allocated.
  const tRecord& Record() const;
  const tValue* Value(int index) const;
  tValue* MutableValue(int index);
  tRecord& Mutable();
  // Copies up to width captured bytes into a zeroed integer of that width.
  template <typename T>
  bool ReadZeroExtended(int index, T& value) const;

  static const tRecord sm_empty;
  std::shared_ptr<tRecord> m_record;  // null: empty
};

}  // namespace nQuorlLog210
