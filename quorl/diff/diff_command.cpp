#include "quorl/diff/diff_command.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "capture/control_bytes.h"
#include "quorl/diff/diff_items.h"
#include "quorl/diff/myers_diff.h"
#include "quorl/io/json_writer.h"

namespace quorl {

namespace {

constexpr int kExitDifferent = 1;

// The items of a capture, from its second reading, counted as they go, and
// each checked against its hash from the first: a capture changed in place
// between the readings would print lines that the alignment never saw.
struct Cursor {
  explicit Cursor(const std::vector<uint64_t>& hashes) : hashes(hashes) {}

  DiffItems items;
  const std::vector<uint64_t>& hashes;
  size_t at = 0;  // items taken so far
  DiffItem item;
  bool changed = false;

  // False at a change: an item that is not there or not as it was.
  bool Take() {
    changed = at == hashes.size() || !items.Next(item) || item.hash != hashes[at];
    if (changed) return false;
    ++at;
    return true;
  }
  bool SkipTo(size_t position) {
    while (at < position)
      if (!Take()) return false;
    return true;
  }
};

struct Hunk {
  size_t first = 0;  // changes [first, last]
  size_t last = 0;
  size_t aBegin = 0, aEnd = 0, bBegin = 0, bEnd = 0;
};

std::vector<Hunk> GroupHunks(const std::vector<DiffChange>& changes, size_t context, size_t aSize,
                             size_t bSize) {
  std::vector<Hunk> hunks;
  for (size_t k = 0; k < changes.size(); ++k) {
    const DiffChange& change = changes[k];
    if (!hunks.empty() && change.aBegin - changes[hunks.back().last].aEnd <= 2 * context) {
      hunks.back().last = k;
      continue;
    }
    hunks.push_back({k, k, 0, 0, 0, 0});
  }
  for (Hunk& hunk : hunks) {
    const DiffChange& first = changes[hunk.first];
    const DiffChange& last = changes[hunk.last];
    const size_t before = std::min({context, first.aBegin, first.bBegin});
    const size_t after = std::min({context, aSize - last.aEnd, bSize - last.bEnd});
    hunk.aBegin = first.aBegin - before;
    hunk.bBegin = first.bBegin - before;
    hunk.aEnd = last.aEnd + after;
    hunk.bEnd = last.bEnd + after;
  }
  return hunks;
}

// Writes hunks as text or JSON, a line at a time.
class HunkWriter {
 public:
  HunkWriter(OutputSink& out, bool json) : m_out(out), m_json(json) {}

  void Begin(const Hunk& hunk) {
    m_text.clear();
    if (m_json) {
      m_writer = std::make_unique<JsonWriter>(m_text);
      m_writer->BeginObject();
      m_writer->Key("a").BeginObject().Key("start").Number(static_cast<int64_t>(hunk.aBegin + 1));
      m_writer->Key("count").Number(static_cast<int64_t>(hunk.aEnd - hunk.aBegin)).EndObject();
      m_writer->Key("b").BeginObject().Key("start").Number(static_cast<int64_t>(hunk.bBegin + 1));
      m_writer->Key("count").Number(static_cast<int64_t>(hunk.bEnd - hunk.bBegin)).EndObject();
      m_writer->Key("lines").BeginArray();
    } else {
      m_text +=
          "@@ -" + Range(hunk.aBegin, hunk.aEnd) + " +" + Range(hunk.bBegin, hunk.bEnd) + " @@\n";
    }
    Flush();
  }

  void Line(char op, const std::string* aNumber, const std::string* bNumber, const DiffItem& item) {
    if (m_json) {
      m_writer->BeginObject().Key("op").String(std::string(1, op));
      if (aNumber) m_writer->Key("a").String(*aNumber);
      if (bNumber) m_writer->Key("b").String(*bNumber);
      m_writer->Key("text").String(item.text);
      if (op != ' ' && !item.detail.empty()) m_writer->Key("buffers").String(item.detail.substr(2));
      m_writer->EndObject();
    } else {
      m_text += op;
      Column(aNumber);
      m_text += ' ';
      Column(bNumber);
      m_text += "  ";
      // The buffers' bytes are escaped already, as talk escapes a message.
      AppendEscaped(m_text, item.text);
      if (op != ' ') m_text += item.detail;
      m_text += '\n';
    }
    Flush();
  }

  void End() {
    if (m_json) {
      m_writer->EndArray().EndObject();
      m_text += '\n';
      m_writer.reset();
    }
    Flush();
  }

 private:
  static std::string Range(size_t begin, size_t end) {
    return std::to_string(end > begin ? begin + 1 : begin) + ',' + std::to_string(end - begin);
  }
  void Column(const std::string* number) {
    const std::string text = number ? *number : std::string();
    if (text.size() < 7) m_text.append(7 - text.size(), ' ');
    m_text += text;
  }
  void Flush() {
    m_out.Write(m_text);
    m_text.clear();
  }

  OutputSink& m_out;
  const bool m_json;
  std::string m_text;
  std::unique_ptr<JsonWriter> m_writer;
};

// The hashes of every item of a capture: all that is kept of it.
int ReadHashes(const SessionOptions& options, bool talk, std::vector<uint64_t>& hashes,
               std::ostream& diagnostics) {
  DiffItems items;
  if (const int status = items.Open(options, talk, diagnostics); status != kExitOk) return status;
  DiffItem item;
  while (items.Next(item)) hashes.push_back(item.hash);
  return items.Status(diagnostics);
}

}  // namespace

int RunDiff(const SessionOptions& session, const DiffOptions& diff, OutputSink& out,
            std::ostream& diagnostics) {
  SessionOptions sessionB = session;
  sessionB.capturePath = diff.captureB;
  if (session.capturePath == "-" && sessionB.capturePath == "-") {
    diagnostics << "quorl: diff: standard input can be only one of the captures\n";
    return kExitFatal;
  }
  if (session.capturePath == "-" || sessionB.capturePath == "-") {
    // The hunks are printed from a second reading.
    diagnostics << "quorl: diff: the captures must be files (each is read twice)\n";
    return kExitFatal;
  }
  std::vector<uint64_t> a;
  std::vector<uint64_t> b;
  if (ReadHashes(session, diff.talk, a, diagnostics) != kExitOk) return kExitFatal;
  if (ReadHashes(sessionB, diff.talk, b, diagnostics) != kExitOk) return kExitFatal;
  const DiffResult result = DiffSequences(a, b, diff.limit);
  const size_t aSize = a.size();
  const size_t bSize = b.size();
  if (result.changes.empty() && !result.stopped) return kExitOk;

  // B reads through A's plug-in: A goes after it.
  Cursor cursorA(a);
  Cursor cursorB(b);
  if (cursorA.items.Open(session, diff.talk, diagnostics) != kExitOk) return kExitFatal;
  if (cursorB.items.Open(sessionB, diff.talk, diagnostics, &cursorA.items) != kExitOk)
    return kExitFatal;
  if (!diff.json)
    out.Write("--- " + Escaped(session.capturePath) + "\n+++ " + Escaped(sessionB.capturePath) +
              "\n");
  HunkWriter writer(out, diff.json);
  bool lost = false;  // a capture changed between its readings
  for (const Hunk& hunk : GroupHunks(result.changes, diff.context, aSize, bSize)) {
    if (out.Failed()) break;
    if (!cursorA.SkipTo(hunk.aBegin) || !cursorB.SkipTo(hunk.bBegin)) {
      lost = true;
      break;
    }
    writer.Begin(hunk);
    const auto context = [&](size_t until) {
      while (cursorA.at < until) {
        if (!cursorA.Take() || !cursorB.Take()) return false;
        writer.Line(' ', &cursorA.item.number, &cursorB.item.number, cursorA.item);
      }
      return true;
    };
    for (size_t k = hunk.first; k <= hunk.last && !lost; ++k) {
      const DiffChange& change = result.changes[k];
      if (!context(change.aBegin)) lost = true;
      while (!lost && cursorA.at < change.aEnd) {
        if (!cursorA.Take())
          lost = true;
        else
          writer.Line('-', &cursorA.item.number, nullptr, cursorA.item);
      }
      while (!lost && cursorB.at < change.bEnd) {
        if (!cursorB.Take())
          lost = true;
        else
          writer.Line('+', nullptr, &cursorB.item.number, cursorB.item);
      }
    }
    if (!lost && !context(hunk.aEnd)) lost = true;
    writer.End();
    if (lost) break;
  }
  if (!out.Flush()) return ReportWriteError(out, diagnostics);
  if (lost) {
    diagnostics << "quorl: diff: " << (cursorA.changed ? session : sessionB).capturePath
                << " changed while it was compared\n";
    return kExitFatal;
  }
  if (result.stopped) {
    diagnostics << "quorl: diff: more than " << diff.limit
                << " differences; stopped after the hunks found before item "
                << result.stoppedAtA + 1 << " of " << Escaped(session.capturePath) << " and "
                << result.stoppedAtB + 1 << " of " << Escaped(sessionB.capturePath) << '\n';
  }
  return kExitDifferent;
}

}  // namespace quorl
