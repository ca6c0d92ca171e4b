// `quorl view`: the capture as the web page sees it, kept on the plug-in's
// thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "viewer/capture_session.h"
#include "viewer/view/plugin_thread.h"

namespace quorl {

// Reads the capture on a thread of its own, which makes every plug-in call,
// and keeps every call object to answer the page: rows of the list, a
// call's sheet, the export of calls. Its methods may be called from any
// thread; each waits for the plug-in's thread to answer, between records.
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

  // {"calls": N, "lines": L, "size": BYTES, "errors": E, "done": D, "times": T}
  std::string StateJson();
  // The calls from..from+count-1 that are there, as {"rows": [...]}.
  std::string RowsJson(unsigned from, unsigned count);
  // A call's sheet as `props --json` shows it, with the tab, the entry of
  // the drop-down list and the button as `--page`, `--buffer`, `--click`;
  // nothing when there is no such call yet.
  std::optional<std::string> SheetJson(unsigned number, std::optional<int> page,
                                       std::optional<int> buffer, std::optional<int> click);
  // The text export of the calls from..to that are there, as `export`
  // writes it.
  std::string ExportText(unsigned from, unsigned to, int use);

 private:
  struct tCalls;

  void Read(const SessionOptions& options, std::ostream& diagnostics);
  // Runs work on the plug-in's thread; false when it stopped.
  bool OnPluginThread(const std::function<void()>& work) { return m_work.Run(work); }

  PluginWork m_work;
  std::thread m_thread;
  // Only the plug-in's thread touches them, once started.
  std::unique_ptr<tCalls> m_calls;
  // Start's handover from the plug-in's thread.
  std::mutex m_startMutex;
  std::condition_variable m_started;
  std::optional<int> m_startStatus;
};

}  // namespace quorl
