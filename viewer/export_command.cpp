#include "viewer/export_command.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "viewer/json_text.h"

namespace quorl {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;

namespace {

// Arrays of this size and more are mapped on their own.
constexpr size_t kMappedArraySize = size_t{4} << 20;

// The array of a large export's lines is mapped for it alone, with the hint
// that the kernel may back it with huge pages: a dump of millions of lines
// otherwise takes a page fault for every 128 of its strings.
template <typename T>
class CLargeArrayAllocator {
 public:
  using value_type = T;

  CLargeArrayAllocator() = default;
  template <typename U>
  explicit CLargeArrayAllocator(const CLargeArrayAllocator<U>&) {}

  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = count * sizeof(T);
    if (bytes < kMappedArraySize) return std::allocator<T>().allocate(count);
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    // Only a hint: where the kernel declines it, the pages are small.
    madvise(mapped, bytes, MADV_HUGEPAGE);
    return static_cast<T*>(mapped);
  }
  void deallocate(T* array, size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kMappedArraySize) {
      std::allocator<T>().deallocate(array, count);
    } else {
      munmap(array, bytes);
    }
  }

  friend bool operator==(const CLargeArrayAllocator&, const CLargeArrayAllocator&) { return true; }
};

using tLines = std::vector<std::string, CLargeArrayAllocator<std::string>>;

// The host asks how many lines the call needs and gives it that many empty
// strings to fill.
tLines ExportLines(const CZebCall& call, IQuorlCall::eCallExportUse use) {
  const int count = call.GetNumberOfLinesToExport(use);
  tLines lines(count > 0 ? static_cast<size_t>(count) : 0);
  if (!lines.empty()) call.FormatForOutput(lines.data(), count, use);
  return lines;
}

// Collects a call's text into blocks and hands each block on at once: a
// dump of millions of lines is not millions of pieces.
class CBlockEmitter {
 public:
  explicit CBlockEmitter(const CallStream::tEmit& emit) : m_emit(emit) {}
  CBlockEmitter(const CBlockEmitter&) = delete;
  CBlockEmitter& operator=(const CBlockEmitter&) = delete;
  ~CBlockEmitter() { Flush(); }

  void Append(std::string_view text) {
    if (m_block.size() + text.size() > kBlockSize) Flush();
    m_block.append(text);
  }
  void AppendLine(std::string_view line) {
    if (m_block.size() + line.size() + 1 > kBlockSize) Flush();
    m_block.append(line);
    m_block.push_back('\n');
  }
  void Flush() {
    if (!m_block.empty()) m_emit(m_block);
    m_block.clear();
  }

 private:
  static constexpr size_t kBlockSize = size_t{1} << 18;
  const CallStream::tEmit& m_emit;
  std::string m_block;
};

// Frees the strings of a large export on a thread of its own, right behind
// the emitting of their text: freeing millions of strings takes about as long
// as copying them out. Smaller exports free their lines as they always did.
class CLineRelease {
 public:
  explicit CLineRelease(tLines& lines) : m_lines(lines) {
    if (lines.size() >= kOwnThreadLines) m_thread = std::thread([this] { FreeEmitted(); });
  }
  CLineRelease(const CLineRelease&) = delete;
  CLineRelease& operator=(const CLineRelease&) = delete;
  ~CLineRelease() {
    if (!m_thread.joinable()) return;
    Emitted(m_lines.size());
    m_thread.join();
  }

  // The lines before count are read no more.
  void Emitted(size_t count) {
    if (!m_thread.joinable()) return;
    m_emitted.store(static_cast<uint32_t>(count), std::memory_order_release);
    m_emitted.notify_one();
  }

 private:
  // At or above this many lines a thread is worth starting.
  static constexpr size_t kOwnThreadLines = size_t{1} << 16;

  void FreeEmitted() {
    const auto count = static_cast<uint32_t>(m_lines.size());
    uint32_t freed = 0;
    while (freed < count) {
      const uint32_t emitted = m_emitted.load(std::memory_order_acquire);
      if (emitted == freed) {
        m_emitted.wait(freed, std::memory_order_acquire);
        continue;
      }
      for (; freed < emitted; ++freed) std::string().swap(m_lines[freed]);
    }
  }

  tLines& m_lines;
  std::atomic<uint32_t> m_emitted{0};
  std::thread m_thread;
};

// Hands each line to step, in order, and has each stretch of lines freed once
// it is done with.
template <typename Step>
void ForEachLine(tLines& lines, const Step& step) {
  constexpr size_t kStretch = 4096;
  CLineRelease release(lines);
  for (size_t line = 0; line < lines.size(); ++line) {
    step(lines[line]);
    if ((line + 1) % kStretch == 0) release.Emitted(line + 1);
  }
}

}  // namespace

void EmitExportText(const CZebCall& call, IQuorlCall::eCallExportUse use,
                    const CallStream::tEmit& emit) {
  tLines lines = ExportLines(call, use);
  CBlockEmitter out(emit);
  ForEachLine(lines, [&out](const std::string& line) { out.AppendLine(line); });
  out.Append("\n");
}

void EmitExportJson(const CZebCall& call, IQuorlCall::eCallExportUse use,
                    const CallStream::tEmit& emit) {
  CBlockEmitter out(emit);
  out.Append("{\"n\": " + std::to_string(call.GetNumber()) + ", \"lines\": [");
  tLines lines = ExportLines(call, use);
  std::string text;
  bool first = true;
  ForEachLine(lines, [&](const std::string& line) {
    text.clear();
    if (!first) text += ", ";
    first = false;
    AppendJsonString(text, line);
    out.Append(text);
  });
  out.Append("]}\n");
}

}  // namespace quorl
