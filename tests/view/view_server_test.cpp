// quorl view's server, in-process: the real plug-in behind it, a client
// on 127.0.0.1 in front of it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/quorl/talk_captures.h"
#include "tests/support/capture_lines.h"
#include "tests/view/viewed_capture.h"

namespace {

using namespace view_test;

// A connection to the server that the test writes and reads itself.
class Raw {
 public:
  explicit Raw(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~Raw() {
    if (m_fd >= 0) close(m_fd);
  }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool Open() const { return m_fd >= 0; }
  bool Send(std::string_view data) const {
    while (!data.empty()) {
      const ssize_t sent = send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }
  // What the server sends until it closes the connection or the deadline.
  std::string Answer(std::chrono::seconds bound = std::chrono::seconds(60)) const {
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
      pollfd ready{m_fd, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char bytes[4096];
      const ssize_t got = recv(m_fd, bytes, sizeof bytes, 0);
      if (got <= 0) break;
      answer.append(bytes, static_cast<size_t>(got));
    }
    return answer;
  }
  // Whether the server has closed it, by the deadline.
  bool Closed(std::chrono::seconds bound = std::chrono::seconds(60)) const {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
      pollfd ready{m_fd, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char bytes[4096];
      const ssize_t got = recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN)) return true;
    }
    return false;
  }
  void Shut() const { shutdown(m_fd, SHUT_RDWR); }

 private:
  int m_fd = -1;
};

// Room for the descriptors of many connections at both ends.
void AllowManyFiles() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
  setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(ViewServer, TokensAre256RandomBitsInTheCharactersOfAUrl) {
  const std::string token = quorl::NewAccessToken();
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(
      token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
      std::string::npos);
  EXPECT_NE(quorl::NewAccessToken(), token);
  EXPECT_TRUE(quorl::SameToken(token, token));
  EXPECT_FALSE(quorl::SameToken(token.substr(0, 42), token));
  EXPECT_FALSE(quorl::SameToken(std::string(43, 'A'), token));
}

TEST(ViewServer, TokensAreNeededAndTheFirstRequestTurnsItsOwnIntoACookie) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  // Neither a cookie nor a token, or a wrong one.
  for (const std::string& path : {std::string("/"), std::string("/api/state"),
                                  "/?token=" + std::string(viewed.token.size(), 'A')}) {
    const auto result = viewed.Client(false).Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 403) << path;
  }
  const auto first = viewed.Client(false).Get("/?token=" + viewed.token);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/");
  EXPECT_EQ(first->get_header_value("Set-Cookie"),
            "quorl_token=" + viewed.token + "; HttpOnly; SameSite=Strict; Path=/");

  // The redirect stays on this server: a browser takes each of these for
  // another site, or the line for more than a header.
  for (const char* path : {"//evil.example/", "/\\evil.example/", "/%09/evil.example/",
                           "/%5C/evil.example/", "/%2F/evil.example/", "/%0D%0ASet-Cookie:%20x",
                           "/%20/evil.example/"}) {
    const auto away = viewed.Client(false).Get(path + ("?token=" + viewed.token));
    ASSERT_TRUE(away) << path;
    EXPECT_EQ(away->status, 303) << path;
    EXPECT_EQ(away->get_header_value("Location"), "/") << path;
  }
  const auto other = viewed.Client(false).Get("/view.js?token=" + viewed.token);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->get_header_value("Location"), "/view.js");

  const auto page = viewed.Client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<script src=\"/view.js\""), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Security-Policy")
                .rfind("default-src 'none'; script-src 'self'; style-src 'self';", 0),
            0u);
  // The page draws capture texts as text only.
  const auto script = viewed.Client().Get("/view.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->body.find("innerHTML"), std::string::npos);
}

TEST(ViewServer, AHostHeaderOfAnotherNameIsRefusedWhateverItCarries) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  const std::string port = std::to_string(viewed.port);
  for (const std::string& host : {"localhost:" + port, "evil.example:" + port,
                                  std::string("127.0.0.1"), "127.0.0.1:" + port + "0"}) {
    for (const std::string& path : {std::string("/api/state"), "/?token=" + viewed.token}) {
      const auto result = viewed.Client().Get(path, {
                                                        {"Host", host}
      });
      ASSERT_TRUE(result) << host;
      EXPECT_EQ(result->status, 403) << host << " " << path;
      EXPECT_EQ(result->get_header_value("Set-Cookie"), "") << host;
    }
  }
}

TEST(ViewServer, ServesItsOwnFilesAndTheApiOnly) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  for (const char* path : {"/../../etc/passwd", "/etc/passwd", "/view.js/../../CMakeLists.txt",
                           "/view/page/view.js", "/api/", "/api/unknown", "/%2e%2e/etc"}) {
    const auto result = viewed.Client().Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_TRUE(result->status == 404 || result->status == 403 || result->status == 400)
        << path << " " << result->status;
    EXPECT_EQ(result->body.find("root:"), std::string::npos);
  }
}

TEST(ViewServer, StateRowsSheetActionAndExportOfTheExample) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  auto client = viewed.Client();
  // Reading ends; the state says so.
  const std::string state = Await(client, "/api/state", "\"done\": true");
  EXPECT_EQ(state,
            "{\"calls\": 34, \"lines\": 68, \"size\": 17809, \"errors\": 0, \"done\": true, "
            "\"times\": true, \"following\": false, \"read\": 17809, \"failure\": \"\", "
            "\"filter\": \"\"}\n");

  const auto rows = client.Get("/api/rows?from=15&count=2");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->status, 200);
  EXPECT_EQ(rows->body.find("{\"rows\": [{\"n\": 15, \"thread\": 1, \"indent\": 0, "), 0u)
      << rows->body;
  EXPECT_NE(rows->body.find("{\"n\": 16, \"thread\": 1, \"indent\": 0, \"status\": "
                            "\"0xBFFF0015\", \"description\": \"viWaitOnEvent (0x00001004, "
                            "SERVICE_REQ, 2000, 0x0019FD60, NULL)\", \"start_us\": "),
            std::string::npos)
      << rows->body;
  // The start since the first time stamp, as list --times gives it: 0.136058.
  EXPECT_NE(rows->body.find("\"returned\": true, \"error\": true, \"since_us\": 136058, "
                            "\"messages\": \"\"}], \"calls\": 34}"),
            std::string::npos)
      << rows->body;
  // Rows past the end are not there.
  const auto past = client.Get("/api/rows?from=34&count=5");
  ASSERT_TRUE(past);
  EXPECT_EQ(past->body.find("\"n\": 35"), std::string::npos);
  EXPECT_NE(past->body.find("\"n\": 34"), std::string::npos);

  // The sheet as `props --json` shows it; a tab clicked opens the sheet there.
  const auto sheet = client.Get("/api/sheet?n=11");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->status, 200);
  EXPECT_EQ(sheet->body.rfind("{\"n\": 11, \"title\": \"Call Properties: viWrite\", \"active\": 0, "
                              "\"pages\": [{\"class\": \"CGeneralPage\"",
                              0),
            0u)
      << sheet->body;
  const auto tab = client.Post("/api/sheet?n=11&page=3");
  ASSERT_TRUE(tab);
  EXPECT_EQ(
      tab->body.rfind("{\"n\": 11, \"title\": \"Call Properties: viWrite\", \"active\": 3, ", 0),
      0u)
      << tab->body;
  // Help on the attribute of a viGetAttribute call, as `props --click 3009`:
  // without settings there is no help file, and the plug-in says so.
  const char* const kNoHelp =
      "\"help\": [], \"messages\": [\"No help is available for this message.\"]}\n";
  const auto shown = client.Get("/api/sheet?n=10");
  const auto click = client.Post("/api/sheet?n=10&click=3009");
  ASSERT_TRUE(shown && click);
  EXPECT_EQ(click->status, 200);
  EXPECT_EQ(shown->body.find(kNoHelp), std::string::npos);
  EXPECT_NE(click->body.find(kNoHelp), std::string::npos) << click->body;
  // The same sheet, but for what the click left.
  EXPECT_EQ(click->body.substr(0, click->body.find("\"help\"")),
            shown->body.substr(0, shown->body.find("\"help\"")));

  const auto exported = client.Get("/api/export?from=11&to=11");
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->status, 200);
  EXPECT_EQ(exported->body,
            "> 11.  viWrite (0x00001004, {0x2A,0x49,...}, 6, 6)\n"
            "> Status: 0 (VI_SUCCESS)\n"
            "> Buffer Contents\n"
            "> 00000000:  2A 49 44 4E 3F 0A                                *IDN?.\n"
            "\n");
}

TEST(ViewServer, MarkupInACaptureComesBackAsJsonText) {
  const std::string capture = WriteCapture(kMarkupCapture);
  {
    Viewed viewed(capture);
    ASSERT_TRUE(viewed.started);
    auto client = viewed.Client();
    const std::string rows = Await(client, "/api/rows?from=1&count=10", "\"n\": 3");
    const auto result = client.Get("/api/rows?from=1&count=10");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    EXPECT_NE(rows.find("\"description\": \"viFindRsrc (0x00001001, \\\"<b>&amp;\\\"x\\\", "),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("\"returned\": true, \"error\": true"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\"n\": 3, \"thread\": 1, \"indent\": 0, \"status\": \"\", "),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("\"returned\": false, \"error\": false, \"messages\": \"\"}], "
                        "\"calls\": 3}"),
              std::string::npos)
        << rows;
    // No times in this capture, so none in the rows.
    EXPECT_EQ(rows.find("start_us"), std::string::npos);
  }
  std::remove(capture.c_str());
}

// Every row, made again from the file through the index, is the list's:
// numbers, threads, nesting (calls 3, 4 and 21 are nested), statuses. The
// list's times, when it has them, come last and are not compared here.
TEST(ViewServer, RowsMadeAgainFromTheCaptureAreTheLists) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  auto client = viewed.Client();
  Await(client, "/api/state", "\"done\": true");
  const std::string rows = Body(client, "/api/rows?from=1&count=1000");
  const std::vector<std::string> list = ListJson(kExample);
  ASSERT_EQ(list.size(), 34u);
  const std::regex fields(
      R"(\{"n": (\d+), "thread": (\d+), "indent": (\d+), "description": ("(?:[^"\\]|\\.)*"), "status": ("(?:[^"\\]|\\.)*")(?:, "time": [^\n]*)?\}\n)");
  for (const std::string& line : list) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, fields)) << line;
    const std::string row = "{\"n\": " + match[1].str() + ", \"thread\": " + match[2].str() +
                            ", \"indent\": " + match[3].str() + ", \"status\": " + match[5].str() +
                            ", \"description\": " + match[4].str() + ",";
    EXPECT_NE(rows.find(row), std::string::npos) << row;
  }
  EXPECT_NE(rows.find("{\"n\": 3, \"thread\": 1, \"indent\": 2, "), std::string::npos) << rows;
}

// Filters, searches and exports of filtered calls, on the example: its
// errors are the timed-out wait (16) and nothing else.
TEST(ViewServer, FilterFindAndExportOfMatchingCalls) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  auto client = viewed.Client();
  Await(client, "/api/state", "\"done\": true");
  // A filtered request tests a slice of the calls more; the page asks
  // again until the filter is done, and so does the test.
  const std::string errors =
      Await(client, "/api/rows?from=1&count=100&filter=status%3Derror", "\"done\": true}");
  EXPECT_EQ(errors.rfind("{\"rows\": [{\"n\": 16, ", 0), 0u) << errors;
  EXPECT_NE(errors.find("}], \"matches\": 1, \"done\": true}"), std::string::npos) << errors;
  // Positions among the matches: the second viRead is call 24.
  const std::string reads = Await(
      client, "/api/rows?from=2&count=2&filter=function%3DviRead%20%26%26%20returned%3Dyes",
      "\"done\": true}");
  EXPECT_EQ(reads.rfind("{\"rows\": [{\"n\": 24, ", 0), 0u) << reads;
  EXPECT_NE(reads.find("{\"n\": 25, "), std::string::npos) << reads;
  EXPECT_NE(reads.find("\"matches\": 4, \"done\": true}"), std::string::npos) << reads;
  // text~ and status= see the messages and the status names, as list's
  // filter does: the reply that holds ACME, the timed-out wait.
  for (const auto& [filter, first] : {
           std::pair{"text%7E%22ACME%22",         12},
           std::pair{"status%3DVI_ERROR_TMO",     16},
  }) {
    const std::string matched =
        Await(client, std::string("/api/rows?from=1&count=100&filter=") + filter, "\"done\": true}");
    EXPECT_EQ(matched.rfind("{\"rows\": [{\"n\": " + std::to_string(first) + ", ", 0), 0u)
        << matched;
    EXPECT_NE(matched.find("\"matches\": 1, \"done\": true}"), std::string::npos) << matched;
  }
  // The call that never returns, found by what the output brings.
  EXPECT_NE(Await(client, "/api/rows?from=1&count=5&filter=returned%3Dno", "\"done\": true}")
                .find("{\"n\": 20, "),
            std::string::npos);

  struct Find {
    std::string query;
    std::string answer;
  };
  const Find finds[] = {
      {"text=viRead%20%28&from=0",                                     "{\"n\": 12}\n"  },
      {"text=viRead%20%28&from=12&direction=next",                     "{\"n\": 24}\n"  },
      {"text=viRead%20%28&from=24&direction=previous",                 "{\"n\": 12}\n"  },
      {"text=viRead%20%28&from=12&direction=previous",                 "{\"n\": null}\n"},
      {"text=viClose&from=4000000000&direction=previous",        "{\"n\": 34}\n"  },
      {"text=viClose&from=34",                                   "{\"n\": null}\n"},
      {"text=SERVICE_REQ&from=0&filter=status%3Derror",          "{\"n\": 16}\n"  },
      {"text=%22PXI0%3A%3A14-0%3A%3AINSTR%22&from=0",             "{\"n\": 18}\n"  },
      {"text=viread&from=0",                                     "{\"n\": null}\n"},
      // In the messages, as talk shows them: a reply, a line end as \n.
      {"text=Model%204200&from=0",                               "{\"n\": 12}\n"  },
      {"text=*IDN%3F%5Cn&from=0",                                "{\"n\": 11}\n"  },
      {"text=Model%204200&from=0&filter=function%3DviWrite",     "{\"n\": null}\n"},
  };
  for (const Find& find : finds) EXPECT_EQ(Body(client, "/api/find?" + find.query), find.answer) << find.query;

  const std::string exported = Body(client, "/api/export?from=1&to=34&filter=status%3Derror");
  EXPECT_EQ(exported.rfind("> 16.  viWaitOnEvent (", 0), 0u) << exported;
  EXPECT_EQ(exported.find("> 17."), std::string::npos) << exported;
  EXPECT_EQ(Body(client, "/api/export?from=1&to=15&filter=status%3Derror"), "");
}

// The Talk view's lines: talk's, with the channel's resource and each
// reply's latency, a slice of them at a time.
TEST(ViewServer, TalkLinesOfTheExample) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  auto client = viewed.Client();
  Await(client, "/api/state", "\"done\": true");
  const std::string all = Await(client, "/api/talk?from=1&count=100", "\"done\": true");
  EXPECT_NE(all.find("{\"first\": 11, \"last\": 11, \"channel\": \"S1\", "
                     "\"direction\": \"sent\", \"text\": \"S1 -> *IDN?\"}, {\"first\": 12, "
                     "\"last\": 12, \"channel\": \"S1\", \"direction\": \"received\", "
                     "\"text\": \"S1 <- ACME Test,Model 4200,SN1A2B3C,2.1.7\", "
                     "\"latency_us\": 19426}, "),
            std::string::npos)
      << all;
  size_t lines = 0;
  for (size_t at = all.find("{\"first\": "); at != std::string::npos;
       at = all.find("{\"first\": ", at + 1))
    ++lines;
  const std::string total = std::to_string(lines);
  EXPECT_NE(all.find("], \"total\": " + total +
                     ", \"channels\": [{\"channel\": \"S1\", \"resource\": "
                     "\"TCPIP0::127.0.0.1::inst0::INSTR\"}], \"done\": true, \"available\": true}"),
            std::string::npos)
      << all;
  // The last line, a reply in parts, alone; past it, none.
  EXPECT_EQ(Body(client, "/api/talk?from=" + total + "&count=5")
                .rfind("{\"lines\": [{\"first\": 24, \"last\": 26, \"channel\": \"S1\", "
                       "\"direction\": \"received\", \"text\": \"S1 <- <block of 400 bytes>\", "
                       "\"latency_us\": 22149}], \"total\": " +
                           total + ", ",
                       0),
            0u);
  EXPECT_EQ(Body(client, "/api/talk?from=" + std::to_string(lines + 1) + "&count=5")
                .rfind("{\"lines\": [], \"total\": " + total + ", ", 0),
            0u);
}

// Formatted I/O whose bytes the nested writes and reads carry shows once,
// as talk shows it: the view looks ahead at the calls nested in it.
TEST(ViewServer, TalkShowsFormattedIoOnce) {
  quorl_test::ConversationCapture capture;
  capture.Printf(3, "*RST\n")
      .Queryf(3, "*IDN?\n", "ACME\n")
      .Write(3, "MEAS?\n")
      .Read(3, "", 0xBFFF0015)
      .Write(3, "MEAS?\n")
      .Read(3, "1.5\n");
  Viewed viewed(WriteCapture(capture.Text()));
  ASSERT_TRUE(viewed.started);
  auto client = viewed.Client();
  Await(client, "/api/state", "\"done\": true");
  const std::string all = Await(client, "/api/talk?from=1&count=100", "\"done\": true");
  std::vector<std::string> texts;
  const std::regex text("\"text\": \"([^\"]*)\"");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), text); it != std::sregex_iterator();
       ++it)
    texts.push_back((*it)[1]);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "S1 -> *RST",
                       "S1 -> *IDN?",
                       "S1 <- ACME",
                       "S1 -> MEAS?",
                       "S1 !! viRead VI_ERROR_TMO after 0.0 ms",
                       "S1 -> MEAS?",
                       "S1 <- 1.5",
                   }))
      << all;
}

// The sheet keeps the tab it was left on from call to call, as `props`
// does, and the entry chosen in its drop-down list on that call.
// The filter of the command line is the state's, for the page to start
// with, its characters as JSON text.
TEST(ViewServer, TheStateCarriesTheFilterThePageStartsWith) {
  Viewed viewed(kExample, "text~\"<b>\" || status=error");
  ASSERT_TRUE(viewed.started);
  auto client = viewed.Client();
  const std::string state = Await(client, "/api/state", "\"done\": true");
  EXPECT_NE(state.find(", \"filter\": \"text~\\\"<b>\\\" || status=error\"}\n"), std::string::npos)
      << state;
}

TEST(ViewServer, TheSheetKeepsItsPageBetweenRequests) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  auto client = viewed.Client();
  Await(client, "/api/state", "\"done\": true");
  const auto active = [&client](const std::string& path) {
    const std::string sheet = Body(client, path);
    std::smatch match;
    return std::regex_search(sheet, match, std::regex("\"active\": (\\d+)")) ? std::stoi(match[1])
                                                                             : -1;
  };
  EXPECT_EQ(active("/api/sheet?n=11"), 0);
  EXPECT_EQ(active("/api/sheet?n=11&page=3"), 3);
  EXPECT_EQ(active("/api/sheet?n=12"), 3);
  EXPECT_EQ(active("/api/sheet?n=1&page=2"), 2);
  EXPECT_EQ(active("/api/sheet?n=34"), 2);
  const auto chosen = client.Post("/api/sheet?n=12&page=3&buffer=0");
  ASSERT_TRUE(chosen);
  EXPECT_NE(chosen->body.find("\"items\": [\"*buf\"], \"selected\": 0"), std::string::npos)
      << chosen->body;
  EXPECT_EQ(active("/api/sheet?n=12"), 3);
}

// A longer capture: the sheets and rows of its first and last calls, made
// again from the file.
TEST(ViewServer, SheetsAndRowsOfEarlyAndLateCalls) {
  std::string capture = quorl_test::kCaptureHeader;
  constexpr int kCalls = 20000;
  for (int call = 1; call <= kCalls; ++call)
    capture += quorl_test::InputLine(call, call % 2 ? "viClear" : "viFlush") +
               quorl_test::OutputLine(call, call % 2 ? "viClear" : "viFlush");
  const std::string path = WriteCapture(capture);
  {
    Viewed viewed(path);
    ASSERT_TRUE(viewed.started);
    auto client = viewed.Client();
    Await(client, "/api/state", "\"done\": true");
    for (const int call : {1, kCalls / 2, kCalls}) {
      const std::string sheet = Body(client, "/api/sheet?n=" + std::to_string(call));
      EXPECT_EQ(sheet.rfind("{\"n\": " + std::to_string(call) + ", \"title\": \"Call Properties: " +
                                (call % 2 ? "viClear" : "viFlush") + "\"",
                            0),
                0u)
          << sheet.substr(0, 200);
    }
    const std::string rows = Body(client, "/api/rows?from=19999&count=100");
    EXPECT_EQ(rows.rfind("{\"rows\": [{\"n\": 19999, ", 0), 0u) << rows;
    EXPECT_NE(rows.find("{\"n\": 20000, \"thread\": 1, \"indent\": 0, \"status\": \"0\", "
                        "\"description\": \"viFlush (0x00000001)\""),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("], \"calls\": 20000}"), std::string::npos);
    EXPECT_EQ(Body(client, "/api/find?text=viFlush&from=20000&direction=previous"), "{\"n\": 19998}\n");
  }
  std::remove(path.c_str());
}

TEST(ViewServer, BadArgumentsGet400WithAJsonMessage) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  struct Case {
    const char* path;
    const char* message;
  };
  const Case cases[] = {
      {"/api/rows?count=5",                  "argument \\\"from\\\" is missing"          },
      {"/api/rows?from=1",                   "argument \\\"count\\\" is missing"         },
      {"/api/rows?from=0&count=5",           "from: "                                    },
      {"/api/rows?from=0x1&count=5",         "from: \\\"0x1\\\" is not a decimal number" },
      {"/api/rows?from=1&count=1001",        "count: "                                   },
      {"/api/rows?from=1&count=-1",          "count: "                                   },
      {"/api/rows?from=99999999999&count=1", "from: "                                    },
      {"/api/rows?from=1&count=5&x=1",       "unknown argument \\\"x\\\""                },
      {"/api/rows?from=1&from=2&count=5",    "argument \\\"from\\\" given more than once"},
      {"/api/rows?from=1&count=5&count=5",   "argument \\\"count\\\" given more than once"},
      {"/api/sheet?n=abc",                   "n: "                                       },
      {"/api/sheet?n=1&click=3009",          "unknown argument \\\"click\\\""            },
      {"/api/export?from=5&to=4",            "to must be"                                },
      {"/api/export?from=1&to=20000",        "to must be"                                },
      {"/api/export?from=1&to=2&use=1e3",    "use: "                                     },
      {"/api/rows?from=1&count=5&filter=duration%3E",
       "filter: expected"                                                                    },
      {"/api/export?from=1&to=2&filter=%28",  "filter: "                                    },
      {"/api/find?from=1",                   "argument \\\"text\\\" is missing"          },
      {"/api/find?text=a",                   "argument \\\"from\\\" is missing"          },
      {"/api/find?text=a&from=1&direction=up", "direction must be next or previous"      },
      {"/api/find?text=a&from=-1",           "from: "                                    },
      {"/api/talk?from=1&count=0",           "count: 0 is out of range (1 to 1000)"      },
      {"/api/talk?from=0&count=5",           "from: "                                    },
      {"/api/talk?from=1",                   "argument \\\"count\\\" is missing"         },
  };
  auto client = viewed.Client();
  for (const Case& test : cases) {
    const auto result = client.Get(test.path);
    ASSERT_TRUE(result) << test.path;
    EXPECT_EQ(result->status, 400) << test.path;
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << test.path;
    EXPECT_EQ(result->body.rfind(std::string("{\"error\": \"") + test.message, 0), 0u)
        << test.path << ": " << result->body;
  }
  // A call that is not there is not a bad argument, but not found.
  const auto missing = client.Get("/api/sheet?n=35");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// A head past its bounds, or a body, is answered as it arrives, with no
// token and a wrong Host: the client is still sending when the answer
// comes, and what it sends after is never held.
TEST(ViewServer, HeadsPastTheirBoundsAndBodiesAreRefusedAsTheyArrive) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  struct Case {
    const char* what;
    std::string start;
    std::string filler;  // sent again and again after it
    int status;
  };
  const Case cases[] = {
      {"a long request line", "GET /", std::string(4096, 'a'),                                     414},
      {"many header lines",   "GET / HTTP/1.1\r\nHost: evil.example\r\n", "X-Filler: 0123456789\r\n", 431},
      {"a long header",       "GET / HTTP/1.1\r\nX-Long: ", std::string(4096, 'a'),                431},
      {"a large body",        "POST /api/sheet?n=1 HTTP/1.1\r\nHost: evil.example\r\n"
                              "Content-Length: 536870912\r\n\r\n", std::string(4096, 'a'),          413},
      {"a chunked body",      "POST /api/sheet?n=1 HTTP/1.1\r\nHost: evil.example\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n", "1000\r\n" + std::string(4096, 'a') + "\r\n",
                                                                                                    413},
      {"a body with the token",
                              "POST /api/sheet?n=1 HTTP/1.1\r\nHost: " + viewed.Host() + "\r\nCookie: quorl_token=" +
                                  viewed.token + "\r\nContent-Length: 1\r\n\r\n", "a",            413},
  };
  constexpr size_t kMost = size_t{256} << 20;
  for (const Case& test : cases) {
    Raw raw(viewed.port);
    ASSERT_TRUE(raw.Open());
    std::atomic<bool> answered{false};
    std::atomic<size_t> sent{0};
    std::thread sender([&] {
      if (!raw.Send(test.start)) return;
      while (!answered && sent < kMost && raw.Send(test.filler)) sent += test.filler.size();
    });
    const std::string answer = raw.Answer();
    answered = true;
    raw.Shut();
    sender.join();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + std::to_string(test.status)) << test.what << ": " << answer;
    EXPECT_LT(sent.load(), kMost) << test.what;
  }
}

// Connections that send their heads slowly, or nothing, hold up no one:
// the page is served meanwhile, and they are closed in time.
TEST(ViewServer, ThePageIsServedWhileStrangersHoldConnections) {
  AllowManyFiles();
  quorl::HttpServerOptions http;
  http.headDeadline = std::chrono::milliseconds(2000);
  http.idle = std::chrono::milliseconds(2000);
  Viewed viewed(kExample, "", http);
  ASSERT_TRUE(viewed.started);
  std::vector<std::unique_ptr<Raw>> slow;
  for (int at = 0; at < 20; ++at) {
    slow.push_back(std::make_unique<Raw>(viewed.port));
    ASSERT_TRUE(slow.back()->Open());
    ASSERT_TRUE(slow.back()->Send("GET /api/state HTTP/1.1\r\nHost: " + viewed.Host() + "\r\n"));
  }
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    while (trickling) {
      for (const auto& raw : slow) raw->Send("X");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::vector<std::unique_ptr<Raw>> idle;
  for (int at = 0; at < 500; ++at) idle.push_back(std::make_unique<Raw>(viewed.port));

  auto client = viewed.Client();
  for (const char* path : {"/", "/view.js", "/api/state", "/api/rows?from=1&count=5"}) {
    const auto result = client.Get(path);
    EXPECT_TRUE(result && result->status == 200) << path;
  }
  EXPECT_TRUE(slow.front()->Closed()) << "a head that never ends";
  EXPECT_TRUE(idle.back()->Closed()) << "a connection that sends nothing";
  trickling = false;
  trickle.join();
}

// The API is for the page alone: another page, even one of this host on
// another port (the same site, whose requests carry the cookie), is
// refused, and acts on nothing.
TEST(ViewServer, OtherPagesMayNotUseTheApi) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  auto client = viewed.Client();
  Await(client, "/api/state", "\"done\": true");
  const std::string other = "http://127.0.0.1:" + std::to_string(viewed.port + 1);
  const httplib::Headers refused[] = {
      {{"Origin", other}},
      {{"Origin", "null"}},
      {{"Sec-Fetch-Site", "same-site"}},
      {{"Sec-Fetch-Site", "cross-site"}},
      {{"Origin", "http://" + viewed.Host()}, {"Sec-Fetch-Site", "same-site"}},
  };
  for (const auto& headers : refused) {
    const auto tab = client.Post("/api/sheet?n=11&page=3", headers, "", "text/plain");
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->status, 403) << headers.begin()->second;
    const auto state = client.Get("/api/state", headers);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 403) << headers.begin()->second;
  }
  EXPECT_NE(Body(client, "/api/sheet?n=11").find("\"active\": 0, "), std::string::npos);
  // The page's own.
  const auto own = client.Post("/api/sheet?n=11&page=3",
                               {{"Origin", "http://" + viewed.Host()}, {"Sec-Fetch-Site", "same-origin"}},
                               "", "text/plain");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
  EXPECT_NE(own->body.find("\"active\": 3, "), std::string::npos);
}

// The file that leads the browser to the page goes once the token is
// traded for the cookie, and also when no one comes in time.
TEST(ViewServer, ALaunchFileGoesOnceUsedOrInTime) {
  for (const bool used : {true, false}) {
    const std::string launch = WriteCapture("the page");
    Viewed viewed(kExample, "", {}, {launch, std::chrono::seconds(used ? 3600 : 0)});
    ASSERT_TRUE(viewed.started);
    if (used) {
      const auto first = viewed.Client(false).Get("/?token=" + viewed.token);
      ASSERT_TRUE(first);
      EXPECT_EQ(first->status, 303);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(launch.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(access(launch.c_str(), F_OK), 0) << used;
  }
}

// Led from another page (the launch file), the trade of the token answers
// with a page that leads on: a browser sends no SameSite=Strict cookie
// along a redirect that began elsewhere.
TEST(ViewServer, ATokenBroughtFromElsewhereLeadsOnFromThePage) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  const auto first = viewed.Client(false).Get("/?token=" + viewed.token, {{"Sec-Fetch-Site", "cross-site"}});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->get_header_value("Set-Cookie"),
            "quorl_token=" + viewed.token + "; HttpOnly; SameSite=Strict; Path=/");
  EXPECT_NE(first->body.find("<meta http-equiv=\"refresh\" content=\"0; url=/\">"), std::string::npos)
      << first->body;
}

// The export goes out as it is made, and is what `quorl export` writes,
// byte for byte, for calls of buffers small and large.
TEST(ViewServer, ExportsOfLargeCallsAreExportsOwn) {
  std::string capture = quorl_test::kCaptureHeader;
  const size_t sizes[] = {0, 1, 15, 16, 17, 4096, 65537, 300001};
  constexpr int kCalls = 48;
  for (int call = 1; call <= kCalls; ++call) {
    std::string text(sizes[call % std::size(sizes)], 'a');
    for (size_t at = 0; at < text.size(); ++at) text[at] = static_cast<char>('A' + (at * 7 + call) % 26);
    const std::string number = std::to_string(call);
    capture += "{\"call\": " + number + ", \"phase\": \"in\", \"thread\": 1, \"api\": 3, \"id\": 259, "
               "\"function\": \"viWrite\", \"ret\": -1, \"values\": [{\"name\": \"vi\", \"type\": 33, "
               "\"u32\": 4100}, {\"name\": \"buf\", \"type\": 10, \"hex\": \"C0A14200\"}, {\"name\": "
               "\"*buf\", \"type\": 10, \"text\": \"" + text + "\"}, {\"name\": \"count\", \"type\": 1, "
               "\"u32\": " + std::to_string(text.size()) + "}, {\"name\": \"retCount\", \"type\": 2, "
               "\"hex\": \"6CFD1900\"}]}\n"
               "{\"call\": " + number + ", \"phase\": \"out\", \"thread\": 1, \"api\": 3, \"id\": 259, "
               "\"function\": \"viWrite\", \"ret\": 1, \"values\": [{\"name\": \"*retCount\", \"type\": 1, "
               "\"u32\": " + std::to_string(text.size()) + "}, {\"name\": \"status\", \"type\": 23, \"u32\": 0}]}\n";
  }
  const std::string path = WriteCapture(capture);
  std::string expected;
  if (FILE* exported = popen((std::string(QUORL_BIN_DIR) + "/quorl export " + path).c_str(), "r")) {
    char bytes[65536];
    size_t got = 0;
    while ((got = fread(bytes, 1, sizeof bytes, exported)) > 0) expected.append(bytes, got);
    pclose(exported);
  }
  ASSERT_GT(expected.size(), size_t{4} << 20);
  {
    Viewed viewed(path);
    ASSERT_TRUE(viewed.started);
    auto client = viewed.Client();
    Await(client, "/api/state", "\"done\": true");
    // All of them, past the last, and some from the middle.
    EXPECT_EQ(Body(client, "/api/export?from=1&to=" + std::to_string(kCalls)), expected);
    EXPECT_EQ(Body(client, "/api/export?from=1&to=10000"), expected);
    const size_t from = expected.find("> 9.  ");
    const size_t to = expected.find("> 30.  ");
    EXPECT_EQ(Body(client, "/api/export?from=9&to=29"), expected.substr(from, to - from));
    // An HTTP/1.0 client, which knows no chunks, gets it to the end of the
    // connection.
    Raw raw(viewed.port);
    ASSERT_TRUE(raw.Send("GET /api/export?from=1&to=10000 HTTP/1.0\r\nHost: " + viewed.Host() +
                         "\r\nCookie: quorl_token=" + viewed.token + "\r\n\r\n"));
    const std::string answer = raw.Answer();
    const size_t body = answer.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(answer.substr(0, body).find("chunked"), std::string::npos);
    EXPECT_TRUE(answer.substr(body + 4) == expected) << answer.substr(0, body);
  }
  std::remove(path.c_str());
}

}  // namespace
