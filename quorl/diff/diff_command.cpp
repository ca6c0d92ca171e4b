#include "quorl/diff/diff_command.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "capture/control_bytes.h"
#include "quorl/calls/call_driver.h"
#include "quorl/diff/diff_items.h"
#include "quorl/diff/first_difference.h"
#include "quorl/diff/kept_items.h"
#include "quorl/diff/myers_diff.h"
#include "quorl/diff/reply_bytes.h"
#include "quorl/io/json_writer.h"

namespace quorl {

namespace {

constexpr int kExitDifferent = 1;
// A change pairs its removed and added messages, to show where each pair
// differs, when it has as many of each, this many at most.
constexpr size_t kPairedMessages = 64;
// Messages of this many bytes at most show where they differ only when
// their texts do not.
constexpr uint64_t kShortMessage = 32;
// Each capture's items are kept from its one reading, compressed, up to
// this many bytes; past it, or on the plain path, the hunks are printed from
// a second reading.
constexpr size_t kKeptBytes = 16u << 20;

// The colours of a unified diff, as git gives them.
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kReset = "\x1b[0m";

// The items of a capture for the hunks, counted as they go: those its one
// reading kept, or else those of its second reading, each checked against
// its hash from the first: a capture changed in place between the readings
// would print lines that the alignment never saw.
struct Cursor {
  Cursor(const std::vector<uint64_t>& hashes, KeptItems* kept) : hashes(hashes), kept(kept) {}

  DiffItems items;  // the second reading
  const std::vector<uint64_t>& hashes;
  KeptItems* kept;
  size_t at = 0;  // items taken so far
  DiffItem item;
  bool changed = false;

  // False at a change: an item that is not there or not as it was.
  bool Take() {
    if (kept) {
      kept->Get(at++, item);
      return true;
    }
    changed = at == hashes.size() || !items.Next(item) || item.hash != hashes[at];
    if (changed) return false;
    ++at;
    return true;
  }
  bool SkipTo(size_t position) {
    if (kept) at = std::max(at, position);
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
  HunkWriter(OutputSink& out, bool json, bool color)
      : m_out(out), m_json(json), m_color(color && !json) {}

  void Header(const std::string& a, const std::string& b) {
    if (m_json) return;
    Colored(kBold, "--- " + Escaped(a));
    Colored(kBold, "+++ " + Escaped(b));
    Flush();
  }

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
      Colored(kCyan, "@@ -" + Range(hunk.aBegin, hunk.aEnd) + " +" + Range(hunk.bBegin, hunk.bEnd) +
                         " @@");
    }
    Flush();
  }

  // A line; difference, on a '+' line, where its message differs from the
  // '-' line it replaces.
  void Line(char op, const std::string* aNumber, const std::string* bNumber, const DiffItem& item,
            const ByteDifference* difference = nullptr) {
    if (m_json) {
      m_writer->BeginObject().Key("op").String(std::string(1, op));
      if (aNumber) m_writer->Key("a").String(*aNumber);
      if (bNumber) m_writer->Key("b").String(*bNumber);
      m_writer->Key("text").String(item.text);
      if (op != ' ' && !item.detail.empty()) m_writer->Key("buffers").String(item.detail.substr(2));
      if (op == ' ' && !item.messages.empty())
        m_writer->Key("messages").String(item.messages.substr(2));
      if (difference) {
        m_writer->Key("differs").BeginObject();
        m_writer->Key("offset").Number(static_cast<int64_t>(difference->offset));
        m_writer->Key("from").Number(static_cast<int64_t>(difference->from));
        m_writer->Key("a").String(HexOf(difference->a));
        m_writer->Key("b").String(HexOf(difference->b)).EndObject();
      }
      m_writer->EndObject();
    } else {
      std::string line(1, op);
      Column(line, aNumber);
      line += ' ';
      Column(line, bNumber);
      line += "  ";
      // The buffers' and messages' bytes are escaped already, as talk
      // escapes a message.
      AppendEscaped(line, item.text);
      line += op == ' ' ? item.messages : item.detail;
      Colored(op == '-' ? kRed : op == '+' ? kGreen : std::string_view(), line);
      if (difference) {
        line = "\\ ";
        AppendDifferenceText(line, *difference);
        Colored({}, line);
      }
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
  static void Column(std::string& line, const std::string* number) {
    const std::string text = number ? *number : std::string();
    if (text.size() < 7) line.append(7 - text.size(), ' ');
    line += text;
  }
  // A line of text, in color when there is one and colour is on.
  void Colored(std::string_view color, std::string_view line) {
    const bool on = m_color && !color.empty();
    if (on) m_text += color;
    m_text += line;
    if (on) m_text += kReset;
    m_text += '\n';
  }
  void Flush() {
    m_out.Write(m_text);
    m_text.clear();
  }

  OutputSink& m_out;
  const bool m_json;
  const bool m_color;
  std::string m_text;
  std::unique_ptr<JsonWriter> m_writer;
};

// Where the messages of a '-' and a '+' line differ, when their texts do not
// show it; first from the bytes that talk keeps, else from the captures read
// again. False when they could not be read again as they were.
bool WhereDiffers(const DiffItem& a, const DiffItem& b, const SessionOptions& sessionA,
                  const SessionOptions& sessionB, const DiffItems& sharing,
                  std::optional<ByteDifference>& difference, std::ostream& diagnostics) {
  difference.reset();
  if (!a.message || !b.message || a.received != b.received) return true;
  // A short message shows its difference well enough.
  if (a.text != b.text && !a.hidesBytes && !b.hidesBytes && a.size <= kShortMessage &&
      b.size <= kShortMessage)
    return true;
  const auto shows = [](const DiffItem& item, const ByteDifference& found) {
    return item.size == item.bytes.size() ||
           found.offset + kDifferenceContext + 1 <= item.bytes.size();
  };
  difference = FirstDifference(a.bytes, b.bytes);
  if (difference ? shows(a, *difference) && shows(b, *difference)
                 : a.size == a.bytes.size() && b.size == b.bytes.size())
    return true;
  // Past what talk keeps: only a reply is cut.
  ReplyBytes aBytes;
  ReplyBytes bBytes;
  if (aBytes.Open(sessionA, a.firstCall, a.lastCall, diagnostics, &sharing.Source()) != kExitOk ||
      bBytes.Open(sessionB, b.firstCall, b.lastCall, diagnostics, &sharing.Source()) != kExitOk)
    return false;
  difference = FirstDifference(aBytes, bBytes);
  return !aBytes.Lost() && !bBytes.Lost();
}

// A capture's one reading: the hashes of all its items, and the items
// themselves as far as kept's budget goes.
int ReadItems(const SessionOptions& options, bool talk, DiffItems& items,
              std::vector<uint64_t>& hashes, KeptItems& kept, std::ostream& diagnostics) {
  if (const int status = items.Open(options, talk, diagnostics); status != kExitOk) return status;
  // Where messages differ is looked for in their bytes.
  if (talk) items.KeepBytes();
  DiffItem item;
  while (items.Next(item)) {
    hashes.push_back(item.hash);
    kept.Add(item);
  }
  kept.Finish();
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
    // The hunks are printed from a second reading where the items of one
    // reading are too many to keep.
    diagnostics << "quorl: diff: the captures must be files (each may be read twice)\n";
    return kExitFatal;
  }
  std::vector<uint64_t> a;
  std::vector<uint64_t> b;
  const size_t budget = PlainCalls() ? 0 : kKeptBytes;
  KeptItems keptA(budget);
  KeptItems keptB(budget);
  // A's reading ends, and lets go of its capture, before B's begins; B's
  // plug-in then serves the long replies read again.
  auto readingB = std::make_unique<DiffItems>();
  {
    DiffItems readingA;
    if (ReadItems(session, diff.talk, readingA, a, keptA, diagnostics) != kExitOk)
      return kExitFatal;
  }
  if (ReadItems(sessionB, diff.talk, *readingB, b, keptB, diagnostics) != kExitOk)
    return kExitFatal;
  const DiffResult result = DiffSequences(a, b, diff.limit);
  const size_t aSize = a.size();
  const size_t bSize = b.size();
  if (result.changes.empty() && !result.stopped) return kExitOk;

  const bool once = keptA.Kept() && keptB.Kept();
  Cursor cursorA(a, once ? &keptA : nullptr);
  Cursor cursorB(b, once ? &keptB : nullptr);
  if (!once) {
    readingB.reset();
    if (cursorA.items.Open(session, diff.talk, diagnostics) != kExitOk) return kExitFatal;
    if (cursorB.items.Open(sessionB, diff.talk, diagnostics, &cursorA.items) != kExitOk)
      return kExitFatal;
    cursorA.items.KeepBytes();
    cursorB.items.KeepBytes();
  }
  // Long replies are read again through a plug-in that is loaded.
  const DiffItems& plugin = once ? *readingB : cursorA.items;
  HunkWriter writer(out, diff.json, diff.color);
  writer.Header(session.capturePath, sessionB.capturePath);
  bool lost = false;    // a capture changed between its readings
  bool reread = false;  // ... or a long reply read for a third time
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
      const size_t removedCount = change.aEnd - change.aBegin;
      const bool pairs = diff.talk && removedCount == change.bEnd - change.bBegin &&
                         removedCount <= kPairedMessages;
      std::vector<DiffItem> removed;
      while (!lost && cursorA.at < change.aEnd) {
        if (!cursorA.Take()) {
          lost = true;
        } else {
          writer.Line('-', &cursorA.item.number, nullptr, cursorA.item);
          if (pairs) removed.push_back(std::move(cursorA.item));
        }
      }
      for (size_t paired = 0; !lost && cursorB.at < change.bEnd; ++paired) {
        if (!cursorB.Take()) {
          lost = true;
          break;
        }
        std::optional<ByteDifference> difference;
        if (pairs && !WhereDiffers(removed[paired], cursorB.item, session, sessionB, plugin,
                                   difference, diagnostics)) {
          reread = true;
          break;
        }
        writer.Line('+', nullptr, &cursorB.item.number, cursorB.item,
                    difference ? &*difference : nullptr);
      }
      if (reread) lost = true;
    }
    if (!lost && !context(hunk.aEnd)) lost = true;
    writer.End();
    if (lost) break;
  }
  if (!out.Flush()) return ReportWriteError(out, diagnostics);
  if (reread) {
    diagnostics << "quorl: diff: a capture changed while it was compared\n";
    return kExitFatal;
  }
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
