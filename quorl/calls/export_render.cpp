#include "quorl/calls/export_render.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "capture/control_bytes.h"
#include "capture/pipeline.h"
#include "quorl/io/json_writer.h"

namespace quorl {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;

namespace {

// A large export's lines are made ready by the threads of a pipeline, each
// with room for a text line of kPreparedRoom characters, before the call
// fills them: the call then copies its text instead of allocating it, and
// the one thread of the plug-in does not wait for the allocations and page
// faults of millions of strings. A longer line grows as it always does.
// Once written out, the lines are freed by the pipeline's threads again.
constexpr size_t kPreparedRoom = 80;
constexpr size_t kPreparedLines = size_t{1} << 16;  // from this many lines on
constexpr size_t kMostShareThreads = 4;

// Runs work(begin, end) over [0, count) in shares, on the threads of a
// pipeline (or here, when none can start), and waits for all of them.
template <typename Work>
void InShares(size_t count, const Work& work) {
  const size_t threads =
      std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostShareThreads);
  const size_t share = (count + threads - 1) / threads;
  using tShare = std::pair<size_t, size_t>;
  Pipeline<tShare> shares(threads, threads,
                          [&work](tShare& range) { work(range.first, range.second); });
  for (size_t begin = 0; begin < count; begin += share) {
    tShare range{begin, std::min(count, begin + share)};
    if (shares.Workers() == 0) work(range.first, range.second);
    if (shares.Workers() == 0 || !shares.Push(range)) continue;
  }
  shares.Close();
  for (tShare done; shares.Pop(done);) {
  }
}

// The strings the host gives a call to fill. The array of a large export is
// mapped for it alone, with the hint that the kernel may back it with huge
// pages: it otherwise takes a page fault for every 128 of its strings.
class CExportLines {
 public:
  explicit CExportLines(size_t count) : m_count(count), m_mapped(count >= kPreparedLines) {
    if (count > SIZE_MAX / sizeof(std::string)) throw std::bad_array_new_length();
    if (!m_mapped) {
      m_lines = std::allocator<std::string>().allocate(count);
      std::uninitialized_default_construct_n(m_lines, count);
      return;
    }
    void* mapped =
        mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    // Only a hint: where the kernel declines it, the pages are small.
    madvise(mapped, Bytes(), MADV_HUGEPAGE);
    m_lines = static_cast<std::string*>(mapped);
    std::string* lines = m_lines;
    InShares(count, [lines](size_t begin, size_t end) {
      std::uninitialized_default_construct(lines + begin, lines + end);
      try {
        for (size_t line = begin; line < end; ++line) lines[line].reserve(kPreparedRoom);
      } catch (const std::bad_alloc&) {
        // The lines left without room take it when they are filled.
      }
    });
  }
  CExportLines(const CExportLines&) = delete;
  CExportLines& operator=(const CExportLines&) = delete;
  ~CExportLines() {
    if (m_mapped) {
      // The strings go in the shares they were made in: each thread frees
      // what one thread allocated, and no two take turns at one free list.
      std::string* lines = m_lines;
      InShares(m_count,
               [lines](size_t begin, size_t end) { std::destroy(lines + begin, lines + end); });
      munmap(m_lines, Bytes());
    } else {
      std::destroy_n(m_lines, m_count);
      std::allocator<std::string>().deallocate(m_lines, m_count);
    }
  }

  std::string* Data() { return m_lines; }
  size_t Size() const { return m_count; }
  std::string& operator[](size_t line) { return m_lines[line]; }
  std::string* begin() { return m_lines; }
  std::string* end() { return m_lines + m_count; }

 private:
  size_t Bytes() const { return m_count * sizeof(std::string); }

  size_t m_count;
  bool m_mapped;
  std::string* m_lines = nullptr;
};

// The host asks how many lines the call needs and gives it that many empty
// strings to fill.
void FillLines(const CZebCall& call, IQuorlCall::eCallExportUse use, CExportLines& lines) {
  if (lines.Size() > 0) call.FormatForOutput(lines.Data(), static_cast<int>(lines.Size()), use);
}

size_t LinesToExport(const CZebCall& call, IQuorlCall::eCallExportUse use) {
  const int count = call.GetNumberOfLinesToExport(use);
  return count > 0 ? static_cast<size_t>(count) : 0;
}

// Collects a call's text into blocks and hands each block on at once: a
// dump of millions of lines is not millions of pieces. The last block goes
// on with Flush.
class CBlockEmitter {
 public:
  explicit CBlockEmitter(const CallStream::tEmit& emit) : m_emit(emit) {}
  CBlockEmitter(const CBlockEmitter&) = delete;
  CBlockEmitter& operator=(const CBlockEmitter&) = delete;

  void Append(std::string_view text) {
    if (m_block.size() + text.size() > kBlockSize) Flush();
    m_block.append(text);
  }
  // A line the plug-in gave, its control bytes escaped: the line ends are
  // the ones put between its lines.
  void AppendLine(std::string_view line) {
    if (m_block.size() + line.size() + 1 > kBlockSize) Flush();
    AppendEscaped(m_block, line);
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
  CExportLines lines(LinesToExport(call, use));
  FillLines(call, use, lines);
  CBlockEmitter out(emit);
  for (const std::string& line : lines) out.AppendLine(line);
  out.Append("\n");
  out.Flush();
}

void EmitExportJson(const CZebCall& call, IQuorlCall::eCallExportUse use,
                    const CallStream::tEmit& emit) {
  CBlockEmitter out(emit);
  std::string text;
  JsonWriter json(text);
  json.BeginObject().Key("n").Number(call.GetNumber()).Key("lines").BeginArray();
  CExportLines lines(LinesToExport(call, use));
  FillLines(call, use, lines);
  for (const std::string& line : lines) {
    json.String(line);
    out.Append(text);
    text.clear();
  }
  json.EndArray().EndObject();
  text += '\n';
  out.Append(text);
  out.Flush();
}

}  // namespace quorl
