#include "viewer/export_command.h"

#include <sys/mman.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>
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

}  // namespace

void EmitExportText(const CZebCall& call, IQuorlCall::eCallExportUse use,
                    const CallStream::tEmit& emit) {
  CBlockEmitter out(emit);
  for (const std::string& line : ExportLines(call, use)) out.AppendLine(line);
  out.Append("\n");
}

void EmitExportJson(const CZebCall& call, IQuorlCall::eCallExportUse use,
                    const CallStream::tEmit& emit) {
  CBlockEmitter out(emit);
  out.Append("{\"n\": " + std::to_string(call.GetNumber()) + ", \"lines\": [");
  std::string text;
  bool first = true;
  for (const std::string& line : ExportLines(call, use)) {
    text.clear();
    if (!first) text += ", ";
    first = false;
    AppendJsonString(text, line);
    out.Append(text);
  }
  out.Append("]}\n");
}

}  // namespace quorl
