#include "capture/capture_reader.h"

#include "capture/block_reader.h"
#include "capture/call_pairing.h"
#include "capture/capture_format.h"
#include "capture/control_bytes.h"
#include "capture/decompressing_input.h"
#include "capture/parse_record_line.h"
#include "capture/pipeline.h"
#include "capture/record_parser.h"
#include "capture/record_rules.h"

#include <simdjson.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <istream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorl {

using capture::BlockReader;
using capture::CallPairing;
using capture::DecompressingInput;
using capture::kMostRecordLineBytes;
using capture::LineText;
using capture::ParsedLine;
using capture::RecordParser;
using capture::ShownName;
using capture::TextBuffer;
using capture::tLineText;
using capture::tPaddedLine;
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Unknown names are remembered to warn once per name; this bounds that memory.
constexpr size_t kMaxWarnedNames = 100;
// Threads that parse lines, at most (a thread of their own reads the lines,
// and the caller's takes the records), and the blocks in flight for each:
// enough that the caller's thread does not wait while parsing keeps up, few
// enough that the blocks and their records take a few MiB. Past a few
// threads, parsing gains little and costs processor time in waking them.
constexpr size_t kMaxParsers = 4;
// A first line longer than this is no header: reading stops there, rather
// than taking in a device or a file without line feeds whole.
constexpr size_t kMostHeaderBytes = size_t{64} << 10;
// The header as the message quotes it: without its line feed.
const std::string kNotCaptureText =
    "error: not a quorl capture: the first line must be " +
    std::string(capture::kHeaderLine, sizeof capture::kHeaderLine - 2);
constexpr size_t kBlocksPerParser = 2;

static_assert(BlockReader::kPadding >= simdjson::SIMDJSON_PADDING);

// Why a line is rejected as it is read, before it has ended.
std::string RejectionText(const BlockReader::tRejection& rejection) {
  if (rejection.why == BlockReader::tRejection::eWhy::kTooLong) return capture::TooLongText();
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", rejection.byte);
  return "byte " + std::to_string(rejection.at + 1) + " of the line is " + byte +
         ", which no record holds";
}

// A block of lines on its way through the parsing threads.
struct tBatch {
  TextBuffer text;
  uint64_t start = 0;  // where text starts in the capture's text
  size_t begin = 0;    // the first line's offset in text
  size_t end = 0;      // the end of the last line, its line feed included
  size_t lineCount = 0;
  // The lines that are not blank, the first parsedCount of them; the places
  // past those keep their storage for later blocks.
  std::vector<ParsedLine> parsed;
  size_t parsedCount = 0;
  size_t taken = 0;     // parsed lines handed out
  std::string failure;  // why the block could not be read or parsed at all
  // Why the line after the block's lines was rejected as it was read, or
  // empty: that line is not in the block.
  std::string rejected;
};

// Lets go of the records of a block handed out, on the thread that handed
// them out, before the block goes back to be filled again: every copy of a
// record lives on that thread, so only there does a sole copy mean that
// nothing reads it any more, and the hand-over orders that before the
// parsing thread reuses its storage.
void ReleaseRecords(tBatch& batch) {
  // A line's record is the one handed out before it, swapped back: the copy
  // that the line before keeps. All of them go first, or every kept record
  // would still look shared.
  for (size_t at = 0; at < batch.parsedCount; ++at) batch.parsed[at].record.record.Reset();
  for (size_t at = 0; at < batch.parsedCount; ++at) {
    ParsedLine& parsed = batch.parsed[at];
    if (parsed.kept.IsShared()) parsed.kept.Reset();
  }
}

void ParseBatch(RecordParser& parser, tBatch& batch) {
  if (!batch.failure.empty()) return;
  batch.parsedCount = 0;
  batch.taken = 0;
  batch.lineCount = 0;
  try {
    char* at = batch.text.data() + batch.begin;
    char* const end = batch.text.data() + batch.end;
    while (at < end) {
      auto* feed = static_cast<char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
      char* const lineEnd = feed ? feed : end;
      const tLineText line = LineText(at, static_cast<size_t>(lineEnd - at));
      if (!line.blank) {
        if (batch.parsedCount == batch.parsed.size()) batch.parsed.emplace_back();
        ParsedLine& parsed = batch.parsed[batch.parsedCount++];
        parsed.line = batch.lineCount;
        parsed.offset = batch.start + static_cast<uint64_t>(at - batch.text.data());
        parsed.length = static_cast<size_t>(lineEnd - at);
        capture::ParseRecordLine(parser, line, parsed);
      }
      ++batch.lineCount;
      at = feed ? feed + 1 : end;
    }
  } catch (const std::bad_alloc&) {
    batch.failure = "out of memory";
  } catch (const std::exception& exception) {
    batch.failure = exception.what();
  }
}

}  // namespace

struct CaptureReader::tImpl {
  tImpl(std::istream& in, std::string name, std::ostream& diagnostics, tKeepText keep)
      : in(in),
        name(Escaped(name)),
        diagnostics(diagnostics),
        keep(std::move(keep)),
        decoded(in.rdbuf()),
        source(&decoded) {}
  tImpl(const tImpl&) = delete;
  tImpl& operator=(const tImpl&) = delete;
  ~tImpl() {
    // A reading thread waiting for room or for a block gives up.
    if (spare) spare->Cancel();
    if (parsed) parsed->Cancel();
    if (feeder.joinable()) feeder.join();
  }

  std::istream& in;
  const std::string name;  // as the messages quote it, escaped
  std::ostream& diagnostics;
  const tKeepText keep;

  // Compressed captures are read through their decoder, plain ones as
  // they are.
  DecompressingInput decoded;
  BlockReader source;
  // Parses the header, and the records of a capture that fits in one block.
  RecordParser parser;
  size_t lineNumber = 0;
  size_t linesBefore = 0;  // the lines of the blocks handed out
  bool headerRead = false;
  bool corruptionReported = false;
  int errorCount = 0;
  std::string fatal;
  std::string message;  // why the current line is rejected
  CallPairing calls;
  std::unordered_set<std::string> warnedNames;
  bool warnedNamesFull = false;

  // Blocks are read by a thread of their own and go through the pipeline
  // of parsing threads, which hands them out in their order: the thread
  // that hands out records only waits when parsing falls behind. Blocks
  // handed out come back to the reading thread through a pipeline without
  // workers, so that memory does not grow with the capture: there are at
  // most maxBlocks of them.
  const size_t parserCount = ParserCount();
  const size_t maxBlocks = parserCount * kBlocksPerParser + 2;
  std::optional<Pipeline<std::unique_ptr<tBatch>>> parsed;
  std::optional<Pipeline<std::unique_ptr<tBatch>>> spare;
  std::thread feeder;
  size_t made = 0;                  // blocks made so far, by the reading thread
  std::unique_ptr<tBatch> first;    // a capture's only block, parsed here
  std::unique_ptr<tBatch> current;  // the block being handed out

  std::string Where() const { return name + ":" + std::to_string(lineNumber) + ": "; }

  void ReportError() {
    diagnostics << Where() << "error: " << message << '\n';
    if (errorCount < INT_MAX) ++errorCount;
  }

  void WarnUnknown(std::string_view key) {
    std::string shown = ShownName(key);
    if (warnedNames.count(shown)) return;
    if (warnedNames.size() >= kMaxWarnedNames) {
      if (!warnedNamesFull) {
        diagnostics << Where() << "warning: more than " << kMaxWarnedNames
                    << " unknown field names; no more are reported\n";
        warnedNamesFull = true;
      }
      return;
    }
    diagnostics << Where() << "warning: unknown field " << shown << '\n';
    warnedNames.insert(std::move(shown));
  }

  // Parsing threads: the plug-in's one thread, which takes every record, is
  // what limits a run; a few threads parse faster than it takes records,
  // more only wait on each other.
  static size_t ParserCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<size_t>(cores > 3 ? cores - 2 : 1, 1, kMaxParsers);
  }

  // A block to read into: a new one while fewer than maxBlocks are made,
  // else one given back. Null once the reader stops.
  std::unique_ptr<tBatch> SpareBatch() {
    std::unique_ptr<tBatch> batch;
    if (made < maxBlocks) {
      ++made;
      return std::make_unique<tBatch>();
    }
    if (!spare->Pop(batch)) return nullptr;
    return batch;
  }

  // The reading thread: reads blocks as there is room for them, until the
  // capture ends or the reader stops.
  void Feed() {
    for (;;) {
      std::unique_ptr<tBatch> batch = SpareBatch();
      if (!batch) break;
      batch->begin = 0;
      batch->failure.clear();
      batch->rejected.clear();
      bool read = false;
      try {
        read = source.Read(batch->text, batch->end, kMostRecordLineBytes);
        if (read) {
          Keep(*batch);
        } else if (source.Rejection().why != BlockReader::tRejection::eWhy::kNone) {
          // A line rejected as it was read goes on as a block without lines.
          batch->end = 0;
          batch->rejected = RejectionText(source.Rejection());
          read = true;
        }
      } catch (const std::bad_alloc&) {
        batch->failure = "out of memory";
      } catch (const std::exception& exception) {
        batch->failure = exception.what();
      }
      // A failed block is handed out as it is, and stops reading.
      if (!read && batch->failure.empty()) break;
      const bool last = !batch->failure.empty() || source.Exhausted();
      if (!parsed->Push(batch) || last) break;
    }
    parsed->Close();
  }

  // The block just read, to the keeper of the text.
  void Keep(tBatch& batch) {
    batch.start = source.Start();
    if (keep) keep(batch.start, std::string_view(batch.text.data(), batch.end));
  }

  // The next parsed block in input order, or null at the end of the capture.
  std::unique_ptr<tBatch> NextBatch() {
    if (first) return std::move(first);
    std::unique_ptr<tBatch> batch;
    if (!parsed || !parsed->Pop(batch)) return nullptr;
    return batch;
  }

  void Recycle(std::unique_ptr<tBatch> batch) {
    ReleaseRecords(*batch);
    // A block that grew for a long line gives its memory back now: the
    // reading thread may not want another block.
    if (batch->text.capacity() > 4 * BlockReader::kBlockSize) batch->text.release();
    // Never waits: no more blocks are made than it holds.
    if (spare) spare->Push(batch);
  }

  // Hands the rest of the first block on: a capture whose records all come
  // in it is parsed here, without starting any thread.
  void Start(std::unique_ptr<tBatch> block) {
    if (source.Exhausted()) {
      if (block) {
        block->failure.clear();
        ParseBatch(parser, *block);
        first = std::move(block);
      }
      return;
    }
    spare.emplace(maxBlocks);
    parsed.emplace(maxBlocks, parserCount, [](std::unique_ptr<tBatch>& batch) {
      // Each parsing thread keeps its JSON parser and buffers.
      thread_local RecordParser own;
      ParseBatch(own, *batch);
      // The records hold all they need: the text of a long line goes now,
      // before its records are handed out, rather than with the block.
      if (batch->text.capacity() > 4 * BlockReader::kBlockSize) batch->text.release();
    });
    if (block) {
      block->failure.clear();
      parsed->Push(block);
    }
    feeder = std::thread([this] { Feed(); });
  }

  bool ReadHeader(std::string& fatalMessage) {
    if (in.fail()) {
      fatalMessage = name + ": error: cannot read the file";
      return false;
    }
    ++made;
    auto block = std::make_unique<tBatch>();
    if (!source.Read(block->text, block->end, kMostHeaderBytes)) {
      if (source.Rejection().why != BlockReader::tRejection::eWhy::kNone) {
        lineNumber = 1;
        fatalMessage = Where() + kNotCaptureText;
      } else {
        fatalMessage = !decoded.Corruption().empty() ? name + ":1: error: " + decoded.Corruption()
                       : source.Failed()             ? name + ":1: error: cannot read the file"
                                         : name + ": error: empty file, no capture header";
      }
      return false;
    }
    try {
      Keep(*block);
    } catch (const std::bad_alloc&) {
      fatalMessage = name + ": error: out of memory reading the header";
      return false;
    } catch (const std::exception& exception) {
      fatalMessage = name + ": error: " + exception.what();
      return false;
    }
    lineNumber = 1;
    char* const text = block->text.data();
    auto* feed = static_cast<char*>(std::memchr(text, '\n', block->end));
    const size_t lineEnd = feed ? static_cast<size_t>(feed - text) : block->end;
    tLineText line = LineText(text, lineEnd);
    if (std::string_view(line.begin, line.length).starts_with(kByteOrderMark))
      line = LineText(text + kByteOrderMark.size(), line.length - kByteOrderMark.size());
    uint64_t version = 0;
    std::vector<std::string> unknown;
    RecordParser::eHeader header = RecordParser::eHeader::kNotCapture;
    if (!line.blank) {
      const tPaddedLine padded(line.begin, line.length);
      header = parser.ReadHeaderLine(padded.Content(), version, unknown);
    }
    if (header == RecordParser::eHeader::kNotCapture) {
      fatalMessage = Where() + kNotCaptureText;
      return false;
    }
    if (header == RecordParser::eHeader::kVersion) {
      fatalMessage = Where() + "error: capture version " + std::to_string(version) +
                     " is not supported; this reader reads version 1";
      return false;
    }
    // Only a header has its unknown fields reported: the first line of a file
    // that is no capture would have many.
    for (const std::string& key : unknown) WarnUnknown(key);
    headerRead = true;
    linesBefore = 1;
    // The rest of the block holds the first records.
    block->begin = feed ? lineEnd + 1 : block->end;
    if (block->begin < block->end) {
      Start(std::move(block));
    } else {
      --made;
      Start(nullptr);
    }
    return true;
  }

  // Hands out one parsed line; false when it is rejected, which is reported
  // here, after the warnings of its unknown fields.
  bool TakeLine(ParsedLine& parsed, CaptureRecord& out) {
    lineNumber = linesBefore + parsed.line + 1;
    for (const std::string& key : parsed.unknownNames) WarnUnknown(key);
    if (parsed.outOfMemory) {
      fatal = Where() + "error: out of memory";
      return false;
    }
    if (!parsed.good) {
      message = std::move(parsed.message);
      ReportError();
      return false;
    }
    try {
      std::string pairing;
      CaptureRecord& record = parsed.record;
      if (!(record.output ? calls.Close(record.call, record.number, pairing)
                          : calls.Open(record.call, record.number, pairing))) {
        message = std::move(pairing);
        ReportError();
        return false;
      }
    } catch (const std::bad_alloc&) {
      message = "out of memory";
      ReportError();
      return false;
    } catch (const std::exception& exception) {
      message = exception.what();
      ReportError();
      return false;
    }
    // A swap, which touches no count of shares: the record handed out before
    // goes back with the line, and the thread that parses the next line into
    // its place lets it go.
    swap(out, parsed.record);
    out.line = lineNumber;
    out.offset = parsed.offset;
    out.length = parsed.length;
    return true;
  }

  // The lines a little ahead of the one handed out were written by another
  // thread: fetching them early spares their reader the wait for each miss.
  static void Prefetch(const tBatch& batch) {
    constexpr size_t kLineAhead = 4;
    constexpr size_t kRecordAhead = 2;
    if (batch.taken + kLineAhead < batch.parsedCount) {
      const auto* line = reinterpret_cast<const char*>(&batch.parsed[batch.taken + kLineAhead]);
      for (size_t at = 0; at < sizeof(ParsedLine); at += 64) __builtin_prefetch(line + at);
    }
    if (batch.taken + kRecordAhead < batch.parsedCount)
      batch.parsed[batch.taken + kRecordAhead].record.record.Prefetch();
  }

  bool Next(CaptureRecord& out) {
    if (!headerRead || !fatal.empty()) return false;
    for (;;) {
      if (!current) {
        current = NextBatch();
        if (!current) {
          lineNumber = linesBefore;
          if (!source.Failed()) return false;
          // Corrupt compressed data is a bad line: the line it cuts short,
          // the last one read. The lines before it were shown.
          if (!decoded.Corruption().empty()) {
            if (!corruptionReported) {
              corruptionReported = true;
              lineNumber = linesBefore + 1;
              message = decoded.Corruption();
              ReportError();
            }
            return false;
          }
          fatal = name + ":" + std::to_string(lineNumber + 1) + ": error: cannot read the file";
          return false;
        }
        if (!current->failure.empty()) {
          fatal = name + ": error: " + current->failure;
          return false;
        }
      }
      while (current->taken < current->parsedCount) {
        Prefetch(*current);
        ParsedLine& parsed = current->parsed[current->taken++];
        if (TakeLine(parsed, out)) return true;
        if (!fatal.empty()) return false;
      }
      linesBefore += current->lineCount;
      lineNumber = linesBefore;
      if (!current->rejected.empty()) {
        lineNumber = ++linesBefore;
        message = std::move(current->rejected);
        ReportError();
      }
      Recycle(std::move(current));
    }
  }
};

void swap(CaptureRecord& a, CaptureRecord& b) noexcept {
  using std::swap;
  swap(a.call, b.call);
  swap(a.number, b.number);
  swap(a.output, b.output);
  swap(a.matching, b.matching);
  swap(a.thread, b.thread);
  swap(a.line, b.line);
  swap(a.offset, b.offset);
  swap(a.length, b.length);
  swap(a.capturedBytes, b.capturedBytes);
  a.exception.swap(b.exception);
  a.record.Swap(b.record);
}

CaptureReader::CaptureReader(std::istream& in, std::string name, std::ostream& diagnostics,
                             tKeepText keep)
    : m_impl(std::make_unique<tImpl>(in, std::move(name), diagnostics, std::move(keep))) {}

CaptureReader::~CaptureReader() = default;

bool CaptureReader::ReadHeader(std::string& fatalMessage) {
  try {
    return m_impl->ReadHeader(fatalMessage);
  } catch (const std::exception&) {
    fatalMessage = m_impl->name + ": error: out of memory reading the header";
    return false;
  }
}

bool CaptureReader::Next(CaptureRecord& record) {
  return m_impl->Next(record);
}
int CaptureReader::ErrorCount() const {
  return m_impl->errorCount;
}
const std::string& CaptureReader::FatalMessage() const {
  return m_impl->fatal;
}
size_t CaptureReader::OpenCallCount() const {
  return m_impl->calls.OpenCount();
}
size_t CaptureReader::ClosedIntervalCount() const {
  return m_impl->calls.ClosedIntervalCount();
}

}  // namespace quorl
