// A quorl view that a benchmark starts and measures: its process, and a
// client of its API that carries its token.
#pragma once

#include <httplib.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

// The peak resident memory of a process in KiB, from /proc; -1 when it
// cannot be read.
inline long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

struct ViewProcess {
  pid_t pid = -1;
  std::unique_ptr<httplib::Client> client;  // none when quorl printed no address
};

// Starts `QUORL view --no-open CAPTURE` and waits for the address it prints.
inline ViewProcess StartView(const char* quorl, const char* capture) {
  ViewProcess view;
  int out[2];
  if (pipe(out) != 0) return view;
  view.pid = fork();
  if (view.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(quorl, quorl, "view", "--no-open", capture, nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string line;
  while (line.find('\n') == std::string::npos) {
    char bytes[512];
    const ssize_t got = read(out[0], bytes, sizeof bytes);
    if (got <= 0) break;
    line.append(bytes, static_cast<size_t>(got));
  }
  close(out[0]);
  std::smatch match;
  if (!std::regex_search(line, match, std::regex(":([0-9]+)/\\?token=([A-Za-z0-9_-]+)"))) {
    std::fprintf(stderr, "quorl printed no address: %s\n", line.c_str());
    if (view.pid > 0) {
      kill(view.pid, SIGKILL);
      waitpid(view.pid, nullptr, 0);
    }
    view.pid = -1;
    return view;
  }
  view.client = std::make_unique<httplib::Client>("127.0.0.1", std::stoi(match[1]));
  view.client->set_read_timeout(600);
  view.client->set_default_headers({
      {"Cookie", "quorl_token=" + match[2].str()}
  });
  return view;
}

// Waits until the view has read and indexed all of the capture; the calls.
inline long long AwaitIndexed(httplib::Client& client) {
  for (;;) {
    const auto state = client.Get("/api/state");
    if (state && state->body.find("\"done\": true") != std::string::npos)
      return std::stoll(state->body.substr(state->body.find("\"calls\": ") + 9));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
