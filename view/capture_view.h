// `quorl view`: the capture as the web page sees it, kept on the plug-in's
// thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "capture/pipeline.h"
#include "quorl/calls/capture_session.h"
#include "quorl/filter/call_filter.h"
#include "view/capture_source.h"
#include "view/plugin_thread.h"

namespace quorl {

// A filter of the page's, as it wrote it and as parsed.
struct tViewFilter {
  std::string expression;
  CallFilter filter;
};

// Reads the capture once, on a thread of its own, and indexes it on the
// plug-in's thread, which makes every plug-in call: it keeps where each
// call's records are and its thread's state, and makes a call again from
// its records when a row, a sheet or an export needs it. A capture being
// recorded is followed. Its methods may be called from any thread; each
// waits for the plug-in's thread to answer, between records.
class CaptureView {
 public:
  CaptureView();
  CaptureView(const CaptureView&) = delete;
  CaptureView& operator=(const CaptureView&) = delete;
  ~CaptureView();

  // Opens the capture and starts reading it. kExitOk, or kExitFatal once the
  // reason went to diagnostics, which take the reader's messages later too.
  int Start(const SessionOptions& options, std::ostream& diagnostics);
  // Stops reading and answering; the plug-in's thread ends.
  void Stop();
  // From any thread, also while Start waits: ends every wait for more of the
  // capture. A Start still waiting for the capture's first line fails.
  void Interrupt() { m_source->Interrupt(); }

  // {"calls": N, "lines": L, "size": BYTES, "errors": E, "done": D,
  //  "times": T, "following": F, "read": BYTES, "failure": WHY}
  std::string StateJson();
  // The calls from..from+count-1 that are there, as {"rows": [...],
  // "calls": K}; with a filter, the matching calls from the from-th match
  // on, as {"rows": [...], "matches": M, "done": D}.
  std::string RowsJson(unsigned from, unsigned count, const tViewFilter* filter = nullptr);
  // The first call after (next) or before call from whose description
  // holds text, among the matching ones with a filter: {"n": N} or
  // {"n": null}.
  std::string FindJson(const std::string& text, unsigned from, bool next,
                       const tViewFilter* filter = nullptr);
  // The Talk view's lines from..from+count-1 (from 1), as {"lines": [...],
  // "total": T, "channels": [...], "done": D, "available": A}: the
  // conversation as talk makes it, of the calls taken so far.
  std::string TalkJson(unsigned from, unsigned count);
  // A call's sheet as `props --json` shows it, with the tab, the entry of
  // the drop-down list and the button as `--page`, `--buffer`, `--click`;
  // without a tab, on the page the sheet was left on. Nothing when there is
  // no such call yet.
  std::optional<std::string> SheetJson(unsigned number, std::optional<int> page,
                                       std::optional<int> buffer, std::optional<int> click);
  // The text export of the calls from..to that are there (that match, with
  // a filter), as `export` writes it. With next, it stops once the text
  // holds most bytes, and next is where to go on (past to: all done).
  std::string ExportText(unsigned from, unsigned to, int use,
                         const tViewFilter* filter = nullptr, size_t most = SIZE_MAX,
                         size_t* next = nullptr);

 private:
  struct tState;
  // What the reading thread hands the plug-in's thread: a record as the
  // reader took it, with its place, or the end of the capture, or the end
  // of the view.
  struct tItem {
    CaptureRecord record;
    int errors = 0;
    uint64_t read = 0;
    bool following = false;
    bool end = false;
    bool stop = false;
    std::string failure;  // at the end: why reading failed, if it did
  };
  using tWork = PluginWork<tItem>;

  void Run(const SessionOptions& options, std::ostream& diagnostics);
  void Feed(std::ostream& diagnostics);
  bool OnPluginThread(const std::function<void()>& work) { return m_work.RunOnce(work); }

  tWork m_work{1024};
  Pipeline<int> m_started{1};
  const std::unique_ptr<CaptureSource> m_source = std::make_unique<CaptureSource>();
  std::thread m_thread;
  bool m_stopped = false;
  // Only the plug-in's thread touches it, once started.
  std::unique_ptr<tState> m_state;
};

}  // namespace quorl
