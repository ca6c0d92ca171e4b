// quorl view's server, in-process: the real plug-in behind it, a client
// on 127.0.0.1 in front of it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "viewer/view/access_token.h"
#include "viewer/view/capture_view.h"
#include "viewer/view/view_server.h"

namespace {

// Both paths hang on macros that the build defines: the example is read from the source tree, the
// plug-in from the build tree, so the plug-in library has to be built before these tests run.
const std::string kExample = std::string(QUORL_SOURCE_DIR) + "/examples/visa-session.jsonl";
const std::string kPlugin = std::string(QUORL_BIN_DIR) + "/libquorl_visa.so";

// A capture of three calls: one that returns, one whose resource pattern is
// markup and whose status is an error, one that never returns.
const char* const kMarkupCapture =
    R"({"format": "quorl-capture", "version": 1}
{"call": 1, "phase": "in", "thread": 1, "api": 3, "id": 256, "function": "viOpenDefaultRM", "ret": -1, "values": [{"name": "sesn", "type": 34, "hex": "84FE1900"}]}
{"call": 1, "phase": "out", "thread": 1, "api": 3, "id": 256, "function": "viOpenDefaultRM", "ret": 1, "values": [{"name": "*sesn", "type": 33, "u32": 4097}, {"name": "status", "type": 23, "u32": 0}]}
{"call": 2, "phase": "in", "thread": 1, "api": 3, "id": 261, "function": "viFindRsrc", "ret": -1, "values": [{"name": "sesn", "type": 33, "u32": 4097}, {"name": "expr", "type": 45, "text": "<b>&amp;\"x"}, {"name": "findList", "type": 36, "hex": "78FE1900"}, {"name": "retcnt", "type": 2, "hex": "74FE1900"}, {"name": "instrDesc", "type": 14, "hex": "70FD1900"}]}
{"call": 2, "phase": "out", "thread": 1, "api": 3, "id": 261, "function": "viFindRsrc", "ret": 0, "values": [{"name": "status", "type": 23, "u32": 3221159953}]}
{"call": 3, "phase": "in", "thread": 1, "api": 3, "id": 256, "function": "viOpenDefaultRM", "ret": -1, "values": [{"name": "sesn", "type": 34, "hex": "84FE1900"}]}
)";

// A capture viewed by a server on a free port of 127.0.0.1, served on a
// thread of its own until the test ends.
class Viewed {
 public:
  // Three steps, each needing the one before: the view opens the capture, the server binds, the
  // thread serves. A constructor can't return a failure, so it is left in `started`, which each
  // test asserts before it sends a request.
  explicit Viewed(const std::string& capture) {
    quorl::SessionOptions session;
    session.capturePath = capture;
    session.pluginPath = kPlugin;
    started = m_view.Start(session, m_diagnostics) == 0;
    if (!started) return;
    // Port 0 lets the system pick a free port, so tests running side by side don't collide. The
    // number is known only from what Bind returns.
    m_server = std::make_unique<quorl::ViewServer>(m_view,
                                                   quorl::ViewServerOptions{"127.0.0.1", 0, token});
    // Binding happens here and not on the thread, so that `port` is set and a failed bind is seen
    // before the constructor returns.
    port = m_server->Bind();
    started = port > 0;
    if (started) m_serving = std::thread([this] { m_server->Serve(); });
  }
  ~Viewed() {
    // The order matters: Stop ends Serve, without which join would wait forever, and the view is
    // stopped only once no request can still be using it. Either step may have nothing to do if
    // the constructor gave up early, and joining a thread that was never started would throw.
    if (m_server) m_server->Stop();
    if (m_serving.joinable()) m_serving.join();
    m_view.Stop();
  }

  // A client that names the server in its Host header; with the cookie
  // unless told otherwise.
  httplib::Client Client(bool cookie = true) const {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    if (cookie)
      client.set_default_headers({
          {"Cookie", "quorl_token=" + token}
      });
    return client;
  }

  // Set before the constructor body runs, so the server gets the same token that Client puts in
  // the cookie. Each Viewed has its own.
  const std::string token = quorl::NewAccessToken();
  bool started = false;
  int port = -1;

 private:
  std::ostringstream m_diagnostics;
  // Declared before the server that is built on it, so it is destroyed after that server.
  quorl::CaptureView m_view;
  std::unique_ptr<quorl::ViewServer> m_server;
  std::thread m_serving;
};

// Writes the text to a new file in /tmp and returns its path. Removing the file is up to the
// caller.
std::string WriteCapture(const std::string& text) {
  char path[] = "/tmp/quorl-view-test-XXXXXX";
  // mkstemp creates the file and overwrites the X's in place, so the path has to be a writable
  // array. The descriptor isn't needed, as the stream opens the file again by name.
  const int fd = mkstemp(path);
  close(fd);
  // The stream is a temporary, so the text is flushed and the file closed at the end of this
  // statement, before a reader gets the path.
  std::ofstream(path) << text;
  return path;
}

TEST(ViewServer, TokensAre256RandomBitsInTheCharactersOfAUrl) {
  const std::string token = quorl::NewAccessToken();
  // 256 bits at 6 bits a character take 42.67 characters, so 43 without padding.
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(
      token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
      std::string::npos);
  EXPECT_NE(quorl::NewAccessToken(), token);
  EXPECT_TRUE(quorl::SameToken(token, token));
  // A matching prefix isn't enough, and neither, in the next check, is the right length with other
  // characters.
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
    // A result is false when no response came at all, so this has to hold before the status is
    // read.
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 403) << path;
  }
  const auto first = viewed.Client(false).Get("/?token=" + viewed.token);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/");
  // The whole header is compared: HttpOnly keeps scripts from reading the cookie, and
  // SameSite=Strict keeps browsers from sending it with requests that other sites start.
  EXPECT_EQ(first->get_header_value("Set-Cookie"),
            "quorl_token=" + viewed.token + "; HttpOnly; SameSite=Strict; Path=/");

  // The redirect stays on this server.
  for (const char* path : {"//evil.example/", "/\\evil.example/"}) {
    // Browsers take a Location that begins with two slashes as another host, and treat a backslash
    // like a slash. Both paths must therefore shrink to "/", not merely lose their token.
    const auto away = viewed.Client(false).Get(path + ("?token=" + viewed.token));
    ASSERT_TRUE(away) << path;
    EXPECT_EQ(away->status, 303) << path;
    EXPECT_EQ(away->get_header_value("Location"), "/") << path;
  }
  // An ordinary path is kept, and only the token is dropped from it.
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
  // Another name with the right port, a foreign name, the right address without its port, and a
  // port with one digit too many: 40000 would become 400000.
  for (const std::string& host : {"localhost:" + port, "evil.example:" + port,
                                  std::string("127.0.0.1"), "127.0.0.1:" + port + "0"}) {
    for (const std::string& path : {std::string("/api/state"), "/?token=" + viewed.token}) {
      // A Host given here replaces the one the client would add, while the default cookie is still
      // sent. The refusal is thus due to the host alone.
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
                           "/viewer/view/page/view.js", "/api/", "/api/unknown", "/%2e%2e/etc"}) {
    const auto result = viewed.Client().Get(path);
    ASSERT_TRUE(result) << path;
    // Which of the three refusals comes back depends on where the path is stopped, so any will do.
    // The client has its cookie, so a missing token is not the cause.
    EXPECT_TRUE(result->status == 404 || result->status == 403 || result->status == 400)
        << path << " " << result->status;
    EXPECT_EQ(result->body.find("root:"), std::string::npos);
  }
}

TEST(ViewServer, StateRowsSheetActionAndExportOfTheExample) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  auto client = viewed.Client();
  // Reading ends soon; the state says so.
  std::string state;
  // Each attempt is a full request. If reading hasn't ended after the last one, the comparison
  // below fails and shows the state reached.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const auto result = client.Get("/api/state");
    ASSERT_TRUE(result);
    state = result->body;
    if (state.find("\"done\": true") != std::string::npos) break;
    std::this_thread::yield();
  }
  EXPECT_EQ(state,
            "{\"calls\": 34, \"lines\": 68, \"size\": 17809, \"errors\": 0, \"done\": true, "
            "\"times\": true, \"following\": false, \"read\": 17809}\n");

  // Rows are numbered from 1, so this asks for calls 15 and 16. The "calls" at the end of the
  // answer is the total of 34, not the number of rows sent.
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
  EXPECT_NE(rows->body.find("\"returned\": true, \"error\": true}], \"calls\": 34}"),
            std::string::npos);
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
  // Fetched before the click, so that the message can be put down to the click and the rest of the
  // two sheets compared.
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
  // The six bytes are "*IDN?" and a newline, which the text column shows as a dot. The call line
  // itself shows just the first two.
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
    // The inner block ends the server and the view before the file is removed.
    Viewed viewed(capture);
    ASSERT_TRUE(viewed.started);
    auto client = viewed.Client();
    std::string rows;
    // Call 3 has the last line of the capture, so once its row is there the first two calls have
    // been read in full.
    for (int attempt = 0; attempt < 1000 && rows.find("\"n\": 3") == std::string::npos; ++attempt) {
      const auto result = client.Get("/api/rows?from=1&count=10");
      ASSERT_TRUE(result);
      EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
      rows = result->body;
    }
    // Only the quotes are escaped for JSON; the markup passes through unchanged. The session
    // 0x00001001 is the 4097 that call 1 returned.
    EXPECT_NE(rows.find("\"description\": \"viFindRsrc (0x00001001, \\\"<b>&amp;\\\"x\\\", "),
              std::string::npos)
        << rows;
    // Status 3221159953 is 0xBFFF0011, negative as a signed 32-bit number, which is how VISA marks
    // errors.
    EXPECT_NE(rows.find("\"returned\": true, \"error\": true}"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\"n\": 3, \"thread\": 1, \"indent\": 0, \"status\": \"\", "),
              std::string::npos)
        << rows;
    // A call still waiting for its return has an empty status and doesn't count as an error.
    EXPECT_NE(rows.find("\"returned\": false, \"error\": false}], \"calls\": 3}"),
              std::string::npos)
        << rows;
    // No times in this capture, so none in the rows.
    EXPECT_EQ(rows.find("start_us"), std::string::npos);
  }
  std::remove(capture.c_str());
}

TEST(ViewServer, BadArgumentsGet400WithAJsonMessage) {
  Viewed viewed(kExample);
  ASSERT_TRUE(viewed.started);
  struct Case {
    const char* path;
    // The beginning of the error text as it stands in the JSON body, with its quotes still
    // escaped. Where it is just a name and a colon, only the argument blamed is checked.
    const char* message;
  };
  // Besides missing, repeated and unknown arguments, these cover numbers out of range (99999999999
  // doesn't fit 32 bits), forms other than plain decimal (0x1, 1e3) and a range that runs
  // backwards. `click` is unknown here because these are GET requests; the POST in the test above
  // accepts it.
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
      {"/api/sheet?n=abc",                   "n: "                                       },
      {"/api/sheet?n=1&click=3009",          "unknown argument \\\"click\\\""            },
      {"/api/export?from=5&to=4",            "to must be"                                },
      {"/api/export?from=1&to=20000",        "to must be"                                },
      {"/api/export?from=1&to=2&use=1e3",    "use: "                                     },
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

}  // namespace
