#include "quorl/replay/serve_command.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstring>
#include <ostream>

#include "capture/control_bytes.h"
#include "quorl/io/listening_socket.h"
#include "quorl/io/output_sink.h"
#include "quorl/replay/channel_server.h"
#include "quorl/replay/served_channels.h"

namespace quorl {

namespace {

// SIGINT and SIGTERM held back and read from a descriptor while it lives,
// so that the serving loop ends on either at its own pace.
class EndingSignals {
 public:
  EndingSignals() {
    sigemptyset(&m_ending);
    sigaddset(&m_ending, SIGINT);
    sigaddset(&m_ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_ending, &m_before);
    // A shell that starts quorl in the background leaves it SIGINT
    // ignored, and an ignored signal is never read: quorl is to end on both.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGINT, &standard, &m_previous[0]);
    sigaction(SIGTERM, &standard, &m_previous[1]);
    m_fd = signalfd(-1, &m_ending, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;
  ~EndingSignals() {
    // The signals that came are taken, or they would end quorl by their
    // default action once they are let through.
    signalfd_siginfo info{};
    if (m_fd >= 0)
      while (read(m_fd, &info, sizeof info) == sizeof info) continue;
    if (m_fd >= 0) close(m_fd);
    sigaction(SIGINT, &m_previous[0], nullptr);
    sigaction(SIGTERM, &m_previous[1], nullptr);
    pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
  }
  int Fd() const { return m_fd; }

 private:
  sigset_t m_ending;
  sigset_t m_before;
  struct sigaction m_previous[2]{};
  int m_fd = -1;
};

}  // namespace

int RunReplayServe(const SessionOptions& session, const ServeOptions& serve, OutputSink& out,
                   std::ostream& diagnostics) {
  // The capture is read whole first, as any command reads it: a signal
  // then ends quorl as it ends the others.
  std::vector<ServedChannel> channels;
  const int read = ReadServedChannels(session, channels, diagnostics);
  if (read == kExitFatal) return read;
  if (channels.empty()) {
    diagnostics << "quorl replay: " << Escaped(session.capturePath)
                << " has no channel that carries a plain stream of bytes (a raw socket) to "
                   "serve\n";
    return kExitFatal;
  }
  if (serve.port != 0 && serve.port + channels.size() - 1 > 65535) {
    diagnostics << "quorl replay: --port " << serve.port << ": the " << channels.size()
                << " channels would need ports up to " << serve.port + channels.size() - 1
                << ", past 65535\n";
    return kExitFatal;
  }
  ChannelServer server(channels, diagnostics);
  std::string lines;
  for (size_t at = 0; at < channels.size(); ++at) {
    const int wanted = serve.port == 0 ? 0 : serve.port + static_cast<int>(at);
    std::string error;
    const int port = server.Listen(at, serve.address, wanted, error);
    if (port < 0) {
      diagnostics << "quorl replay: cannot listen on " << Escaped(serve.address) << " port "
                  << wanted << " for S" << channels[at].number << ": " << error << '\n';
      return kExitFatal;
    }
    lines += "quorl replay: S" + std::to_string(channels[at].number) + " " +
             Escaped(channels[at].name) + " at " + HostAndPort(serve.address, port) + "\n";
  }
  if (!LoopbackAddress(serve.address))
    diagnostics << "quorl replay: warning: " << Escaped(serve.address)
                << " may be reached from other machines: anyone who reaches it can talk to "
                   "the recorded instruments\n";
  EndingSignals signals;
  if (signals.Fd() < 0) {
    diagnostics << "quorl replay: cannot wait for signals: " << std::strerror(errno) << '\n';
    return kExitFatal;
  }
  // Without its ports no one can reach the instruments: a server whose
  // lines are lost ends before it serves.
  out.Write(lines);
  if (!out.Flush()) {
    if (out.Error() != EPIPE)
      diagnostics << "quorl replay: write error: " << std::strerror(out.Error()) << '\n';
    return kExitFatal;
  }
  if (!server.Serve(signals.Fd())) {
    diagnostics << "quorl replay: cannot serve: " << std::strerror(errno) << '\n';
    return kExitFatal;
  }
  return read;
}

}  // namespace quorl
