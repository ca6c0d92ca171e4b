// Running a capture through the plug-in: what every command of quorl shares.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "capture/capture_reader.h"
#include "host/plugin_library.h"
#include "quorl/calls/call_stream.h"
#include "quorl/io/interruptible_input.h"
#include "quorl/io/output_sink.h"
#include "quorl/io/read_progress.h"

namespace quorl {

// Exit statuses of the program.
constexpr int kExitOk = 0;
constexpr int kExitBadLines = 1;
constexpr int kExitFatal = 2;

struct SessionOptions {
  std::string capturePath;   // "-" for standard input
  std::string pluginPath;    // empty: the plug-in beside the program
  std::string registryPath;  // empty: an empty registry
  bool omitBuffers = false;  // export without buffer dumps, whatever the settings say
  // Diagnostics go to a terminal: a long read shows its progress there.
  bool showProgress = false;
};

// The plug-in beside the running program (the build tree's bin/), else in
// ../lib/quorl/ from it, where it is installed.
std::string DefaultPluginPath();
// The plug-in to load: the one named, as a path (without a slash, in the
// current folder), else the default one.
std::string PluginPath(const SessionOptions& options);

// What every command sets up before it reads records: the capture open with
// its header read, the registry and the host's settings loaded, the plug-in
// loaded. Call objects of the plug-in must go before the session does.
class CaptureSession {
 public:
  CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;
  ~CaptureSession();

  // Makes the stream buffer that the capture is read through, from its file
  // descriptor (the session's); the buffer is the caller's and outlives the
  // session's reading.
  using tMakeInput = std::function<std::streambuf*(int fd)>;

  // kExitOk, or kExitFatal once the reason went to diagnostics. Without
  // makeInput the capture is read through an InterruptibleInput. With
  // plugin, the capture is read through that plug-in, already loaded with
  // the same settings by another session, which must outlive this one.
  // keepText goes to the reader (CaptureReader::tKeepText).
  int Open(const SessionOptions& options, std::ostream& diagnostics,
           const tMakeInput& makeInput = {}, const nQuorlLog210::CPluginLibrary* plugin = nullptr,
           CaptureReader::tKeepText keepText = {});

  // Valid after a successful Open.
  CaptureReader& Reader() { return *m_reader; }
  // The reader's next record, counted for the progress line.
  bool Next(CaptureRecord& record);
  const nQuorlLog210::CPluginLibrary& Plugin() const {
    return m_sharedPlugin ? *m_sharedPlugin : m_plugin;
  }

  // The exit status for what was read: kExitFatal (with its message to
  // diagnostics) when reading failed, kExitBadLines when lines were
  // rejected, else kExitOk. Reading is over: the progress line goes.
  int ReadStatus(std::ostream& diagnostics) const;

 private:
  int m_fd = -1;  // the capture's, when quorl opened it
  std::unique_ptr<InterruptibleInput> m_input;
  std::unique_ptr<std::istream> m_stream;
  // With showProgress: the progress line, and the reader's diagnostics
  // through it.
  std::unique_ptr<ReadProgress> m_progress;
  std::unique_ptr<std::ostream> m_progressDiagnostics;
  std::unique_ptr<CaptureReader> m_reader;
  nQuorlLog210::CPluginLibrary m_plugin;
  const nQuorlLog210::CPluginLibrary* m_sharedPlugin = nullptr;
};

// Loads the registry and the host's settings, then the plug-in, streams the
// capture through it with the given render step into out, and returns the
// exit status. Reading stops once a write fails. Messages go to diagnostics.
// What a command writes around the calls, each step when given: begin once
// the capture is open, before any call; end once every call is rendered
// (unless a write failed). plugin is given the plug-in before begin, and
// null before the plug-in goes, for what it made to go first.
struct CaptureFrame {
  std::function<void()> begin;
  std::function<void()> end;
  std::function<void(const nQuorlLog210::CPluginLibrary* plugin)> plugin = {};
};
// work: what the render step needs of each call (CallWork).
int RunCapture(const SessionOptions& options, const CallStream::tRender& render, OutputSink& out,
               std::ostream& diagnostics, const CaptureFrame& frame = {}, CallWork work = {});

}  // namespace quorl
