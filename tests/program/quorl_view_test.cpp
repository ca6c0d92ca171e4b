// quorl view as a user runs it: the address printed at once, the page served
// there, and an end on SIGINT or SIGTERM with status 0.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "tests/program/quorl_runner.h"

namespace {

using quorl_test::RunQuorl;

const std::string kExample = std::string(QUORL_SOURCE_DIR) + "/examples/visa-session.jsonl";
// Longest that a step of a run may take: no test waits for ever.
constexpr auto kBound = std::chrono::seconds(60);

// quorl view of the example, its standard output on a pipe.
class ViewRun {
 public:
  ViewRun() {
    int ends[2];
    if (pipe(ends) != 0) return;
    // Made before the fork: the child of a threaded process only execs.
    const std::string quorl = std::string(QUORL_BIN_DIR) + "/quorl";
    m_pid = fork();
    if (m_pid == 0) {
      dup2(ends[1], STDOUT_FILENO);
      close(ends[0]);
      close(ends[1]);
      execl(quorl.c_str(), quorl.c_str(), "view", "--no-open", kExample.c_str(), nullptr);
      _exit(127);
    }
    close(ends[1]);
    m_out = ends[0];
  }
  ~ViewRun() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }

  // The first line quorl writes, without waiting for more.
  std::string FirstLine() {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd ready{m_out, POLLIN, 0};
      if (poll(&ready, 1, 1000) <= 0) continue;
      char bytes[256];
      const ssize_t got = read(m_out, bytes, sizeof bytes);
      if (got <= 0) break;
      line.append(bytes, static_cast<size_t>(got));
    }
    return line;
  }

  // Sends the signal and gives the exit status, or -1 when a signal ended
  // quorl or it did not end in time.
  int End(int signal) {
    kill(m_pid, signal);
    const auto until = std::chrono::steady_clock::now() + kBound;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
};

TEST(QuorlView, PrintsItsAddressServesThereAndEndsCleanlyOnEitherSignal) {
  for (const int signal : {SIGINT, SIGTERM}) {
    ViewRun run;
    const std::string line = run.FirstLine();
    std::smatch match;
    const std::regex address(
        "quorl: viewing (.*) at http://127\\.0\\.0\\.1:([0-9]+)/"
        "\\?token=([A-Za-z0-9_-]{22,})\n");
    ASSERT_TRUE(std::regex_match(line, match, address)) << line;
    EXPECT_EQ(match[1], kExample);
    httplib::Client client("127.0.0.1", std::stoi(match[2]));
    client.set_connection_timeout(10);
    client.set_read_timeout(20);
    const auto page = client.Get("/?token=" + match[3].str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 303);
    const auto refused = client.Get("/api/state");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(run.End(signal), 0) << signal;
  }
}

TEST(QuorlView, RefusesStandardInputAndBadPorts) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // 192.0.2.1 is a documentation address, none of this machine's.
  const Case cases[] = {
      {{"view", "-"},                               "quorl: view reads a capture file; standard input cannot be viewed yet\n"},
      {{"view", "--port", "0x10", kExample},        "quorl: --port: \"0x10\" is not a decimal number\n"                      },
      {{"view", "--port", "65536", kExample},
       "quorl: --port: 65536 is out of range (0 to 65535)\n"                                                                 },
      {{"view", "--listen", "192.0.2.1", kExample}, "quorl: cannot listen on 192.0.2.1 port 0\n"                             },
  };
  for (const Case& test : cases) {
    const auto result = RunQuorl(test.args);
    EXPECT_EQ(result.status, 2) << test.args[1];
    EXPECT_EQ(result.err, test.message) << test.args[1];
    EXPECT_EQ(result.out, "") << test.args[1];
  }
}

}  // namespace
