/*
 * Opens a capture, prepares the registry, settings and plug-in, and runs the records through a
 * CallStream into an output sink. RunCapture is the whole path: Open, then Next for each record
 * into the stream, Finish, the frame's end step, a flush, and last ReadStatus for the exit status.
 * Much of the code depends on lifetimes: the reader uses the stream and the diagnostics, the
 * progress line asks the input for its byte count, and call objects need the plug-in, so each goes
 * before what it uses.
 */
#include "quorl/calls/capture_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "capture/capture_reader.h"
#include "capture/control_bytes.h"
#include "host/app_settings.h"
#include "host/plugin_library.h"
#include "host/quorl_registry.h"
#include "platform/registry.h"

namespace quorl {

std::string DefaultPluginPath() {
  constexpr char kPlugin[] = "libquorl_visa.so";
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
  // On failure the bare name is returned, which PluginPath then turns into a path in the current
  // folder.
  if (length <= 0) return kPlugin;
  // readlink writes no terminating null, so its result alone tells where the path ends.
  self.resize(static_cast<size_t>(length));
  const size_t slash = self.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  const std::string beside = folder + "/" + kPlugin;
  // For a program in /usr/bin this gives /usr/lib/quorl/libquorl_visa.so once the ".." is folded
  // away.
  const std::string installed =
      std::filesystem::path(folder + "/../lib/quorl/" + kPlugin).lexically_normal().string();
  std::error_code ignored;
  // The installed path is chosen only when it exists and the one beside the program does not. When
  // neither exists, the path beside the program is returned. An error while looking counts as not
  // existing.
  return !std::filesystem::exists(beside, ignored) && std::filesystem::exists(installed, ignored)
             ? installed
             : beside;
}

std::string PluginPath(const SessionOptions& options) {
  // A plug-in named on the command line is a path, as any other file
  // argument is: without a slash it is in the current folder, never one of
  // the library path's.
  std::string path = options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath;
  if (path.find('/') == std::string::npos) path = "./" + path;
  return path;
}

namespace {

// A status-description file that the settings name but that is not a
// regular file (a FIFO, a device) is not read: the user is told once.
void WarnIrregularStatusFiles(std::ostream& diagnostics) {
  for (int api = nQuorlLog210::eQuorlApiTypeFirst; api <= nQuorlLog210::eQuorlApiTypeLast; ++api) {
    std::string file;
    // Settings that are not there or are empty are passed over without a word.
    if (!nQuorlLog210::CQuorlRegistry::GetApiValue(static_cast<nQuorlLog210::EQuorlApiType>(api),
                                                   "StatusIniFile", file, false) ||
        file.empty())
      continue;
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file gets no warning. Neither does a
    // file that cannot be examined, such as a missing one.
    if (stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
      diagnostics << "quorl: warning: " << Escaped(file)
                  << ": not a regular file; its status descriptions are not read\n";
  }
}

}  // namespace

CaptureSession::CaptureSession() = default;
// A reading thread that waits for more of a pipe is stopped, not waited for.
CaptureSession::~CaptureSession() {
  // The interrupt comes first. After it each object is reset before those it refers to: the
  // reader, its diagnostics stream, the progress buffer under that, the istream, and the input
  // whose bytes the progress counts.
  if (m_input) m_input->Interrupt();
  m_reader.reset();
  m_progressDiagnostics.reset();
  m_progress.reset();
  m_stream.reset();
  m_input.reset();
  // Standard input never gets into m_fd, so it is left open here.
  if (m_fd >= 0) close(m_fd);
}

int CaptureSession::Open(const SessionOptions& options, std::ostream& diagnostics,
                         const tMakeInput& makeInput,
                         const nQuorlLog210::CPluginLibrary* plugin,
                         CaptureReader::tKeepText keepText) {
  int fd = STDIN_FILENO;
  if (options.capturePath != "-") {
    std::error_code ignored;
    // Opening a directory read-only succeeds on Linux and only reading it fails, so it is turned
    // away here with the matching message.
    if (std::filesystem::is_directory(options.capturePath, ignored)) {
      diagnostics << "quorl: cannot read " << Escaped(options.capturePath) << ": "
                  << std::strerror(EISDIR) << '\n';
      return kExitFatal;
    }
    m_fd = open(options.capturePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
      // Saved at once, since writing the message may change errno.
      const int error = errno;
      diagnostics << "quorl: cannot read " << Escaped(options.capturePath) << ": "
                  << std::strerror(error) << '\n';
      return kExitFatal;
    }
    fd = m_fd;
  }
  // A caller's own buffer leaves m_input null: there is then no progress line, and the destructor
  // has nothing to interrupt.
  if (makeInput) {
    m_stream = std::make_unique<std::istream>(makeInput(fd));
  } else {
    m_input = std::make_unique<InterruptibleInput>(fd);
    m_stream = std::make_unique<std::istream>(m_input.get());
  }
  std::ostream* readerDiagnostics = &diagnostics;
  // Progress counts what the session's own input has read.
  if (options.showProgress && m_input) {
    struct stat status {};
    // Only a regular file has a size known beforehand; for a pipe or a terminal the total is 0.
    const uint64_t total = fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
                               ? static_cast<uint64_t>(status.st_size)
                               : 0;
    m_progress = std::make_unique<ReadProgress>(diagnostics, Escaped(options.capturePath), total,
                                                [input = m_input.get()] { return input->BytesRead(); });
    m_progressDiagnostics = std::make_unique<std::ostream>(m_progress.get());
    // Each message goes out at once, as on std::cerr.
    m_progressDiagnostics->setf(std::ios::unitbuf);
    readerDiagnostics = m_progressDiagnostics.get();
  }
  m_reader = std::make_unique<CaptureReader>(*m_stream, options.capturePath, *readerDiagnostics,
                                             std::move(keepText));
  std::string fatal;
  // The header is read before any plug-in is loaded, so a capture with a bad header fails early.
  if (!m_reader->ReadHeader(fatal)) {
    diagnostics << fatal << '\n';
    return kExitFatal;
  }
  // The session that loaded this plug-in has already set up the registry and settings. Going on
  // would clear that registry, so Open ends here.
  if (plugin) {
    m_sharedPlugin = plugin;
    return kExitOk;
  }

  // The plug-in reads the registry when it starts: it is loaded first.
  RegClear();
  if (!options.registryPath.empty()) {
    std::vector<std::string> problems;
    const bool loaded = RegLoadExportFile(options.registryPath, problems);
    // Problems are shown even when the load succeeds; only a failed load ends the session.
    for (const std::string& problem : problems) diagnostics << "quorl: " << Escaped(problem) << '\n';
    if (!loaded) return kExitFatal;
  }
  WarnIrregularStatusFiles(diagnostics);
  nQuorlLog210::CQuorlCallBaseImpl::LoadAppSettings();
  // Set after the settings are loaded, so that the option wins over what they say.
  if (options.omitBuffers)
    nQuorlLog210::CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents = true;

  std::string error;
  if (!m_plugin.Load(PluginPath(options), error)) {
    diagnostics << "quorl: " << Escaped(error) << '\n';
    return kExitFatal;
  }
  return kExitOk;
}

bool CaptureSession::Next(CaptureRecord& record) {
  if (!m_reader->Next(record)) {
    // The end of the records also ends the progress line, before the command writes what follows.
    if (m_progress) m_progress->Finish();
    return false;
  }
  if (m_progress) m_progress->Tick();
  return true;
}

int CaptureSession::ReadStatus(std::ostream& diagnostics) const {
  // Needed here as well, for a run that stopped before Next reached the end.
  if (m_progress) m_progress->Finish();
  // A fatal read error outranks rejected lines in the exit status.
  if (!m_reader->FatalMessage().empty()) {
    diagnostics << m_reader->FatalMessage() << '\n';
    return kExitFatal;
  }
  return m_reader->ErrorCount() > 0 ? kExitBadLines : kExitOk;
}

int RunCapture(const SessionOptions& options, const CallStream::tRender& render, OutputSink& out,
               std::ostream& diagnostics, const CaptureFrame& frame, CallWork work) {
  CaptureSession session;
  if (const int status = session.Open(options, diagnostics); status != kExitOk) return status;
  if (frame.plugin) frame.plugin(&session.Plugin());
  // Declared after session and so destroyed before it: on each way out from here, frame.plugin
  // gets null while the plug-in is still loaded.
  struct Unloading {
    const CaptureFrame& frame;
    ~Unloading() {
      if (frame.plugin) frame.plugin(nullptr);
    }
  } unloading{frame};
  if (frame.begin) frame.begin();
  {
    // The inner block destroys the stream, and the call objects it still holds, before the end
    // step runs and before the plug-in goes.
    CallStream stream(
        session.Plugin(), render, [&out](std::string_view text) { out.Write(text); },
        PlainOr(work));
    CaptureRecord record;
    // The sink is checked first, so that no further record is read once a write has failed.
    while (!out.Failed() && session.Next(record)) {
      if (!stream.Add(record)) {
        diagnostics << "quorl: the plug-in created no call object\n";
        return kExitFatal;
      }
    }
    if (!out.Failed()) stream.Finish();
  }
  if (frame.end && !out.Failed()) frame.end();
  // Text still held back may fail to go out only now. A failed flush decides the exit status, and
  // the read status is then not asked for.
  if (!out.Flush()) return ReportWriteError(out, diagnostics);
  return session.ReadStatus(diagnostics);
}

}  // namespace quorl
