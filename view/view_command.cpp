#include "view/view_command.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <thread>

#include "capture/control_bytes.h"
#include "capture/pipeline.h"
#include "quorl/io/listening_socket.h"
#include "quorl/io/output_sink.h"
#include "view/capture_view.h"
#include "view/server/access_token.h"
#include "view/server/launch_file.h"
#include "view/server/view_server.h"

extern char** environ;

namespace quorl {

namespace {

// Opens a file in the desktop's browser; nothing happens where there is no
// xdg-open. The browser must not inherit the signals that quorl holds back.
pid_t OpenInBrowser(const std::string& path) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, &attributes, argv, environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  return pid;
}

}  // namespace

int RunView(const SessionOptions& session, const ViewOptions& view, OutputSink& out,
            std::ostream& diagnostics) {
  // SIGINT and SIGTERM are held back by this thread and every thread
  // started after it, and read from a descriptor below.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  // A shell that starts quorl in the background leaves it SIGINT ignored,
  // and an ignored signal is never waited for: quorl is to end on both.
  struct sigaction previous[2]{};
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigaction(SIGINT, &standard, &previous[0]);
  sigaction(SIGTERM, &standard, &previous[1]);
  const auto restore = [&] {
    sigaction(SIGINT, &previous[0], nullptr);
    sigaction(SIGTERM, &previous[1], nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  };

  // A thread of its own waits for the signal, so that one also ends a
  // start that waits for the capture's first line (a recorder that has not
  // written it yet). It reads the signals from a descriptor rather than
  // taking them, and is ended through another one: a signal sent to end it
  // could otherwise be left pending as it ends, and end quorl by its
  // default action.
  const int signals = signalfd(-1, &ending, SFD_CLOEXEC);
  const int quit = eventfd(0, EFD_CLOEXEC);
  if (signals < 0 || quit < 0) {
    if (signals >= 0) close(signals);
    if (quit >= 0) close(quit);
    restore();
    diagnostics << "quorl: cannot wait for signals\n";
    return kExitFatal;
  }
  // The reading thread writes the reader's messages while this one prints
  // the address: diagnostics tied to out would flush out from that thread.
  std::ostream* const tied = diagnostics.tie(nullptr);
  CaptureView capture;
  Pipeline<int> ended(1);
  std::thread waiting([signals, quit, &ended, &capture] {
    pollfd watched[2] = {
        {signals, POLLIN, 0},
        {quit,    POLLIN, 0}
    };
    bool signalled = false;
    for (;;) {
      if (poll(watched, 2, -1) < 0) continue;
      if (watched[1].revents) break;
      signalfd_siginfo info{};
      if (!(watched[0].revents & POLLIN) || read(signals, &info, sizeof info) != sizeof info)
        continue;
      // The first one ends the view; the signal is there before the start
      // it interrupts returns.
      if (signalled) continue;
      signalled = true;
      ended.Push(static_cast<int>(info.ssi_signo));
      capture.Interrupt();
    }
  });
  const auto finish = [&](int status) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(quit, &one, sizeof one);
    waiting.join();
    close(signals);
    close(quit);
    restore();
    diagnostics.tie(tied);
    return status;
  };
  if (const int status = capture.Start(session, diagnostics); status != kExitOk) {
    int signal = 0;
    return finish(ended.TryPop(signal) ? kExitOk : status);
  }
  ViewServer server(capture, {view.address, view.port, NewAccessToken(), view.filter});
  if (server.Bind() < 0) {
    // Once the reading thread, which writes diagnostics too, has ended.
    capture.Stop();
    diagnostics << "quorl: cannot listen on " << Escaped(view.address) << " port " << view.port
                << ": " << server.BindError() << '\n';
    return finish(kExitFatal);
  }
  if (!LoopbackAddress(view.address))
    diagnostics << "quorl: warning: " << view.address
                << " may be reached from other machines: the page goes in plain HTTP, and "
                   "anyone who reaches it and learns the token reads the capture\n";
  // Without its address, no one can open the page: a view whose line is
  // lost ends before it serves.
  out.Write("quorl: viewing " + Escaped(session.capturePath) + " at " + server.Url() + "\n");
  if (!out.Flush()) {
    capture.Stop();
    return finish(ReportWriteError(out, diagnostics));
  }
  pid_t browser = -1;
  if (view.open) {
    std::string error;
    const std::string launch = WriteLaunchFile(server.Url(), error);
    if (launch.empty()) {
      diagnostics << "quorl: cannot open the page: " << error << '\n';
    } else {
      server.SetLaunchFile(launch);
      browser = OpenInBrowser(launch);
    }
  }
  std::thread serving([&server] { server.Serve(); });

  int signal = 0;
  ended.Pop(signal);
  server.Stop();
  serving.join();
  capture.Stop();
  if (browser > 0) waitpid(browser, nullptr, WNOHANG);
  return finish(kExitOk);
}

}  // namespace quorl
