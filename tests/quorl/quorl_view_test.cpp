// quorl view as a user runs it: the address printed at once, the page served
// there, and an end on SIGINT or SIGTERM with status 0.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#include "tests/quorl/quorl_runner.h"
#include "tests/support/capture_lines.h"
#include "tests/support/compressed.h"

namespace {

using quorl_test::RunOptions;
using quorl_test::RunQuorl;
using quorl_test::TempPath;
using quorl_test::WriteTempFile;

const std::string kExample = std::string(QUORL_SOURCE_DIR) + "/examples/visa-session.jsonl";
// Longest that a step of a run may take: no test waits for ever.
constexpr auto kBound = std::chrono::seconds(60);

// quorl view of a capture (the example unless told), its standard output
// on a pipe; for "-", its standard input on another, which the test writes.
// With an environment (NAME=VALUE, each in place of the test's own), it
// opens the page. With a limit, the files quorl writes may grow only that
// far (in bytes).
class ViewRun {
 public:
  explicit ViewRun(const std::string& capture = kExample,
                   const std::vector<std::string>& environment = {}, rlim_t fileSizeLimit = 0) {
    int ends[2];
    int in[2] = {-1, -1};
    if (pipe(ends) != 0 || (capture == "-" && pipe(in) != 0)) return;
    // Made before the fork: the child of a threaded process only execs.
    const std::string quorl = std::string(QUORL_BIN_DIR) + "/quorl";
    std::vector<std::string> variables = environment;
    for (char** each = environ; *each; ++each) {
      const std::string variable = *each;
      const std::string name = variable.substr(0, variable.find('=') + 1);
      if (std::none_of(environment.begin(), environment.end(),
                       [&name](const std::string& given) { return given.rfind(name, 0) == 0; }))
        variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {quorl, "view", capture};
    if (environment.empty()) args.insert(args.begin() + 2, "--no-open");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      dup2(ends[1], STDOUT_FILENO);
      close(ends[0]);
      close(ends[1]);
      if (in[0] >= 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        close(in[1]);
      }
      if (fileSizeLimit > 0) {
        // A write past the limit fails rather than ending quorl.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      execve(quorl.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(ends[1]);
    m_out = ends[0];
    if (in[0] >= 0) {
      close(in[0]);
      m_in = in[1];
    }
  }
  ~ViewRun() {
    CloseInput();
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }

  // Waits until quorl holds SIGINT and SIGTERM back to wait for them, as
  // its /proc status tells; false when it does not in time.
  bool AwaitSignalsHeld() const {
    constexpr unsigned long long kHeld = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < until) {
      // Before its exec the child is still the test's: a sanitizer's fork
      // holds every signal back there for a moment, and lets them go again.
      std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
      std::string line;
      bool quorl = false;
      while (std::getline(status, line)) {
        if (line == "Name:\tquorl") quorl = true;
        if (quorl && line.rfind("SigBlk:", 0) == 0 &&
            (std::stoull(line.substr(7), nullptr, 16) & kHeld) == kHeld)
          return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Writes to quorl's standard input.
  bool Write(const std::string& text) {
    return m_in >= 0 && write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void CloseInput() {
    if (m_in >= 0) close(m_in);
    m_in = -1;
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
  int m_in = -1;
};

// The port and token of the address quorl printed, or 0.
struct Address {
  int port = 0;
  std::string token;
};
Address ParseAddress(const std::string& line) {
  std::smatch match;
  const std::regex address(
      "quorl: viewing (.*) at http://127\\.0\\.0\\.1:([0-9]+)/"
      "\\?token=([A-Za-z0-9_-]{22,})\n");
  if (!std::regex_match(line, match, address)) return {};
  return {std::stoi(match[2]), match[3].str()};
}

// Asks for path until the answer holds want, for a while.
std::string AwaitAnswer(httplib::Client& client, const std::string& path, const std::string& want) {
  std::string body;
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (std::chrono::steady_clock::now() < until) {
    const auto result = client.Get(path);
    if (result) body = result->body;
    if (body.find(want) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return body;
}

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

// A capture's name with control bytes in it is printed escaped, as every
// text output writes them.
TEST(QuorlView, PrintsTheCapturesNameEscaped) {
  std::ifstream example(kExample);
  const std::string text((std::istreambuf_iterator<char>(example)),
                         std::istreambuf_iterator<char>());
  const std::string path = quorl_test::WriteTempFile("title\x1B]0;T\x07.jsonl", text);
  ViewRun run(path);
  const std::string line = run.FirstLine();
  const std::string shown = path.substr(0, path.rfind('/') + 1) + "title\\x1B]0;T\\x07.jsonl";
  EXPECT_EQ(line.rfind("quorl: viewing " + shown + " at http://127.0.0.1:", 0), 0u) << line;
  EXPECT_EQ(run.End(SIGTERM), 0);
}

// A recorder's capture on a pipe: the calls show as they come, a call that
// returns later changes, and the end of the pipe ends the following.
TEST(QuorlView, FollowsStandardInputThroughAPipe) {
  ViewRun run("-");
  ASSERT_TRUE(run.Write("{\"format\": \"quorl-capture\", \"version\": 1}\n"));
  const Address address = ParseAddress(run.FirstLine());
  ASSERT_GT(address.port, 0);
  httplib::Client client("127.0.0.1", address.port);
  client.set_connection_timeout(10);
  client.set_read_timeout(20);
  client.set_default_headers({
      {"Cookie", "quorl_token=" + address.token}
  });
  EXPECT_NE(AwaitAnswer(client, "/api/state", "\"following\": true").find("\"done\": false"),
            std::string::npos);
  const char* const input =
      R"({"call": 1, "phase": "in", "thread": 1, "api": 3, "id": 256, "function": "viOpenDefaultRM", "ret": -1, "values": [{"name": "sesn", "type": 34, "hex": "84FE1900"}]})"
      "\n";
  const char* const output =
      R"({"call": 1, "phase": "out", "thread": 1, "api": 3, "id": 256, "function": "viOpenDefaultRM", "ret": 1, "values": [{"name": "*sesn", "type": 33, "u32": 4097}, {"name": "status", "type": 23, "u32": 0}]})";
  ASSERT_TRUE(run.Write(input));
  EXPECT_NE(AwaitAnswer(client, "/api/rows?from=1&count=10", "\"calls\": 1}")
                .find("\"returned\": false"),
            std::string::npos);
  // The output's line is not a record before its line feed.
  ASSERT_TRUE(run.Write(output));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto waiting = client.Get("/api/rows?from=1&count=10");
  ASSERT_TRUE(waiting);
  EXPECT_NE(waiting->body.find("\"returned\": false"), std::string::npos) << waiting->body;
  ASSERT_TRUE(run.Write("\n"));
  EXPECT_NE(AwaitAnswer(client, "/api/rows?from=1&count=10", "\"returned\": true")
                .find("\"description\": \"viOpenDefaultRM (0x00001001)\""),
            std::string::npos);
  run.CloseInput();
  const std::string state = AwaitAnswer(client, "/api/state", "\"done\": true");
  EXPECT_NE(state.find("\"calls\": 1, \"lines\": 3, \"size\": -1, \"errors\": 0, \"done\": true, "
                       "\"times\": false, \"following\": false, \"read\": "),
            std::string::npos)
      << state;
  const auto sheet = client.Get("/api/sheet?n=1");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->status, 200);
  EXPECT_EQ(run.End(SIGTERM), 0);
}

// A recorder that has not written the capture's first line yet: a signal
// still ends quorl, which waits for that line.
TEST(QuorlView, EndsOnASignalBeforeTheCaptureBegins) {
  for (const int signal : {SIGINT, SIGTERM}) {
    ViewRun run("-");
    ASSERT_TRUE(run.AwaitSignalsHeld());
    EXPECT_EQ(run.End(signal), 0) << signal;
  }
}

TEST(QuorlView, RefusesBadPortsAddressesAndFilters) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    // The message is followed by the resolver's reason, which differs from
    // machine to machine, and a line feed.
    bool resolverReason = false;
  };
  // 192.0.2.1 is a documentation address, none of this machine's.
  const Case cases[] = {
      {{"view", "--port", "0x10", kExample},        "quorl: --port: \"0x10\" is not a decimal number\n"                      },
      {{"view", "--port", "65536", kExample},
       "quorl: --port: 65536 is out of range (0 to 65535)\n"                                                                 },
      {{"view", "--listen", "192.0.2.1", kExample},
       "quorl: cannot listen on 192.0.2.1 port 0: Cannot assign requested address\n"                                         },
      {{"view", "--listen", "no\x1B]0;T\x07where", kExample},
       "quorl: cannot listen on no\\x1B]0;T\\x07where port 0: ", true                                                      },
      {{"view", "--no-open", "--listen", "", kExample}, "quorl: --listen: an address is needed\n"                           },
      // Before the capture is read: standard input is never waited for.
      {{"view", "--filter", "duration>", "-"},
       "quorl: --filter: expected a value after \"duration>\" at column 10\n"                                               },
  };
  for (const Case& test : cases) {
    const auto result = RunQuorl(test.args);
    EXPECT_EQ(result.status, 2) << test.args[1];
    if (test.resolverReason) {
      EXPECT_EQ(result.err.substr(0, test.message.size()), test.message) << test.args[1];
      EXPECT_EQ(quorl_test::Lines(result.err).size(), 1u) << result.err;
      EXPECT_GT(result.err.size(), test.message.size() + 1) << result.err;
    } else {
      EXPECT_EQ(result.err, test.message) << test.args[1];
    }
    EXPECT_EQ(result.out, "") << test.args[1];
  }
}

// The page is opened through a file of the user's own: the opener (an
// xdg-open of the test's, first on the PATH) is given its name, and no
// process has the token on its command line. The file leads to the page,
// and goes once the token is used.
TEST(QuorlView, OpensThePageWithNoTokenOnACommandLine) {
  const std::string folder = TempPath("opener");
  const std::string runtime = TempPath("runtime");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::string opener = WriteTempFile("opener/xdg-open",
                                           "#!/bin/sh\n"
                                           "here=$(dirname \"$0\")\n"
                                           "tr '\\0' '\\n' < /proc/$$/cmdline > \"$here/cmdline\"\n"
                                           "stat -c %a \"$1\" > \"$here/mode\"\n"
                                           "cat \"$1\" > \"$here/content\"\n"
                                           "printf '%s\\n' \"$1\" > \"$here/opened.part\"\n"
                                           "mv \"$here/opened.part\" \"$here/opened\"\n");
  ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
  const char* path = std::getenv("PATH");
  ViewRun run(kExample, {"PATH=" + folder + ":" + (path ? path : "/usr/bin:/bin"),
                         "XDG_RUNTIME_DIR=" + runtime});
  const Address address = ParseAddress(run.FirstLine());
  ASSERT_GT(address.port, 0);
  const auto read = [&folder](const std::string& name) {
    std::ifstream file(folder + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (access((folder + "/opened").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string opened = read("opened");
  ASSERT_FALSE(opened.empty());
  const std::string launch = opened.substr(0, opened.size() - 1);
  EXPECT_EQ(launch.rfind(runtime + "/", 0), 0u) << launch;
  EXPECT_EQ(read("cmdline").find(address.token), std::string::npos) << read("cmdline");
  EXPECT_NE(read("cmdline").find(launch), std::string::npos) << read("cmdline");
  EXPECT_EQ(read("mode"), "600\n");
  EXPECT_NE(read("content").find("url=http://127.0.0.1:" + std::to_string(address.port) +
                                 "/?token=" + address.token + "\""),
            std::string::npos)
      << read("content");

  httplib::Client client("127.0.0.1", address.port);
  client.set_connection_timeout(10);
  client.set_read_timeout(20);
  const auto page = client.Get("/?token=" + address.token);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 303);
  const auto gone = std::chrono::steady_clock::now() + kBound;
  while (access(launch.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < gone)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(access(launch.c_str(), F_OK), 0) << launch;
  EXPECT_EQ(run.End(SIGTERM), 0);
}

// Help and the view's address are output too: lost, they end quorl with a
// message and 2, the view before it serves (it would serve a page no one
// can open). An address that other machines may reach is warned of.
TEST(QuorlView, HelpAndTheAddressIntoAFullDeviceAreWriteErrors) {
  const std::string kFull = "quorl: write error: No space left on device\n";
  const std::string kWarning =
      "quorl: warning: 0.0.0.0 may be reached from other machines: the page goes in plain HTTP, "
      "and anyone who reaches it and learns the token reads the capture\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"},                                   kFull           },
      {{"list", "--help"},                           kFull           },
      {{"export", "--help"},                         kFull           },
      {{"view", "--help"},                           kFull           },
      {{"stats", "--help"},                          kFull           },
      {{"timeline", "--help"},                       kFull           },
      {{"props", "--help"},                          kFull           },
      {{"talk", "--help"},                           kFull           },
      {{"diff", "--help"},                           kFull           },
      {{"record", "--help"},                         kFull           },
      {{"view", "--no-open", kExample},              kFull           },
      {{"view", "--no-open", "--listen", "0.0.0.0", kExample}, kWarning + kFull},
  };
  for (const Case& test : cases) {
    RunOptions options;
    options.outputPath = "/dev/full";
    options.timeoutSeconds = 60;
    const auto result = RunQuorl(test.args, options);
    EXPECT_EQ(result.status, 2) << test.args[0] << " " << test.args[1 % test.args.size()];
    EXPECT_EQ(result.err, test.err) << test.args[0] << " " << test.args[1 % test.args.size()];
  }
}

// A client of the view that quorl started, with its token; none when quorl
// printed no address.
std::optional<httplib::Client> ClientOf(ViewRun& run) {
  const Address address = ParseAddress(run.FirstLine());
  if (address.port == 0) return std::nullopt;
  std::optional<httplib::Client> client(std::in_place, "127.0.0.1", address.port);
  client->set_connection_timeout(10);
  client->set_read_timeout(60);
  client->set_default_headers({
      {"Cookie", "quorl_token=" + address.token}
  });
  return client;
}

// The list's lines of `quorl list --json`, as the fields the view's rows
// also have, in the view's order; the list's times are left aside.
std::vector<std::string> ListedRows(const std::string& capture) {
  const auto listed = RunQuorl({"list", "--json", capture});
  const std::regex fields(
      R"(\{"n": (\d+), "thread": (\d+), "indent": (\d+), "description": ("(?:[^"\\]|\\.)*"), "status": ("(?:[^"\\]|\\.)*")(?:, "time": [^\n]*)?\})");
  std::vector<std::string> rows;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, fields)) {
      rows.push_back("not a row: " + line);
      continue;
    }
    rows.push_back("{\"n\": " + match[1].str() + ", \"thread\": " + match[2].str() +
                   ", \"indent\": " + match[3].str() + ", \"status\": " + match[5].str() +
                   ", \"description\": " + match[4].str());
  }
  return rows;
}

// The view's rows, each cut to the fields the list has.
std::vector<std::string> ViewedRows(httplib::Client& client) {
  std::vector<std::string> rows;
  const std::regex row(R"(\{"n": \d+, "thread": \d+, "indent": \d+, "status": "(?:[^"\\]|\\.)*", "description": "(?:[^"\\]|\\.)*")");
  for (unsigned from = 1;; from += 1000) {
    const auto result = client.Get("/api/rows?from=" + std::to_string(from) + "&count=1000");
    if (!result) break;
    const size_t before = rows.size();
    for (std::sregex_iterator at(result->body.begin(), result->body.end(), row), end; at != end; ++at)
      rows.push_back(at->str());
    if (rows.size() - before < 1000) break;
  }
  return rows;
}

std::string Field(const std::string& json, const std::string& name) {
  std::smatch match;
  return std::regex_search(json, match, std::regex("\"" + name + "\": (-?[0-9]+|true|false)"))
             ? match[1].str()
             : "missing";
}

// Captures of many sizes: calls of several threads whose records
// interleave, nested ones, some that never return, blank and rejected
// lines, and a few buffers longer than the reader's blocks.
std::string VariedCapture(int calls, size_t longest) {
  std::string capture = quorl_test::kCaptureHeader;
  for (int call = 1; call <= calls; ++call) {
    const int thread = 1 + call % 3;
    capture += quorl_test::InputLine(call, call % 2 ? "viClear" : "viFlush", thread);
    if (call % 7 == 0) capture += "\n{\"call\": " + std::to_string(call) + "\n";
    if (call % 5 == 0) {
      const size_t size = call % 500 == 0 ? longest : static_cast<size_t>(call % 97);
      capture += "{\"call\": " + std::to_string(call + 1000000) +
                 ", \"phase\": \"in\", \"thread\": 9, \"api\": 3, \"id\": 259, \"function\": "
                 "\"viWrite\", \"values\": [{\"name\": \"vi\", \"type\": 33, \"u32\": 1}, "
                 "{\"name\": \"buf\", \"type\": 10, \"hex\": \"00FF1200\"}, {\"name\": \"*buf\", "
                 "\"type\": 10, \"text\": \"" +
                 std::string(size, 'x') + "\"}]}\r\n";
    }
    if (call % 11 != 0) capture += quorl_test::OutputLine(call, call % 2 ? "viClear" : "viFlush", thread);
  }
  return capture;
}

// The view shows what the list shows, for every input the list takes:
// plain, gzip and zstd, from a file and from standard input.
TEST(QuorlView, ShowsTheListsCallsForEveryInputTheListTakes) {
  std::ifstream example(kExample);
  const std::string exampleText((std::istreambuf_iterator<char>(example)), {});
  struct Coding {
    const char* name;
    std::function<std::string(const std::string&)> code;
  };
  const Coding codings[] = {
      {"plain", [](const std::string& text) { return text; }          },
      {"gzip",  [](const std::string& text) { return quorl_test::Gzip(text); }},
      {"zstd",  [](const std::string& text) { return quorl_test::Zstd(text); }},
  };
  const std::pair<std::string, std::string> captures[] = {
      {"example", exampleText                     },
      {"small",   VariedCapture(12, 100)          },
      {"long",    VariedCapture(3000, size_t{600} << 10)},
      // Passed over as it is read: what follows is read at its own offset.
      {"passed over", VariedCapture(12, 100) + std::string(size_t{4} << 20, '\0') + "\n" +
                          quorl_test::InputLine(100, "viClear", 1) + quorl_test::OutputLine(100, "viClear", 1)},
  };
  for (const auto& [name, text] : captures) {
    for (const Coding& coding : codings) {
      const std::string path = quorl_test::WriteTempFile(name + "." + coding.name, coding.code(text));
      const std::vector<std::string> listed = ListedRows(path);
      ASSERT_GT(listed.size(), 5u);
      const auto errors = RunQuorl({"list", path});
      const std::string errorCount = std::to_string(std::count(errors.err.begin(), errors.err.end(), '\n'));
      for (const bool standardInput : {false, true}) {
        SCOPED_TRACE(name + " " + coding.name + (standardInput ? " on standard input" : ""));
        ViewRun run(standardInput ? "-" : path);
        // Written while quorl reads, and done before run goes.
        std::jthread writing;
        if (standardInput) {
          writing = std::jthread([&run, &path] {
            std::ifstream file(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), {});
            run.Write(bytes);
            run.CloseInput();
          });
        }
        auto client = ClientOf(run);
        ASSERT_TRUE(client);
        const std::string state = AwaitAnswer(*client, "/api/state", "\"done\": true");
        EXPECT_EQ(Field(state, "calls"), std::to_string(listed.size())) << state;
        EXPECT_EQ(Field(state, "errors"), errorCount) << state;
        EXPECT_NE(state.find("\"failure\": \"\""), std::string::npos) << state;
        EXPECT_EQ(ViewedRows(*client), listed);
        EXPECT_EQ(run.End(SIGTERM), 0);
      }
    }
  }
}

// A failure that ends the reading (here the disk is full for the
// decompressed text) is the state's to say, with why; the calls read before
// it are still there.
TEST(QuorlView, AFailureThatEndsTheReadingIsInTheState) {
  const std::string path = quorl_test::WriteTempFile("full.jsonl.gz", quorl_test::Gzip(VariedCapture(20000, 100)));
  ViewRun run(path, {}, rlim_t{1} << 20);
  auto client = ClientOf(run);
  ASSERT_TRUE(client);
  const std::string state = AwaitAnswer(*client, "/api/state", "\"done\": true");
  EXPECT_NE(state.find("\"failure\": \"" + path + ": error: cannot write a temporary file: File too large\""),
            std::string::npos)
      << state;
  EXPECT_NE(Field(state, "calls"), "0") << state;
  EXPECT_EQ(run.End(SIGTERM), 0);
}

}  // namespace
