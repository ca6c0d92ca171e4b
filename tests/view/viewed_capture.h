// The view's server in-process on a capture, and a client of it: what the
// tests of the server and of the view's reading share.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "view/capture_view.h"
#include "view/server/access_token.h"
#include "view/server/view_server.h"

namespace view_test {

inline const std::string kExample = std::string(QUORL_SOURCE_DIR) + "/examples/visa-session.jsonl";
inline const std::string kPlugin = std::string(QUORL_BIN_DIR) + "/libquorl_visa.so";

// A capture of three calls: one that returns, one whose resource pattern is
// markup and whose status is an error, one that never returns.
inline const char* const kMarkupCapture =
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
  // launch: a launch file, and how long it stays.
  explicit Viewed(const std::string& capture, const std::string& filter = "",
                  quorl::HttpServerOptions http = {},
                  const std::pair<std::string, std::chrono::seconds>& launch = {}) {
    quorl::SessionOptions session;
    session.capturePath = capture;
    session.pluginPath = kPlugin;
    started = m_view.Start(session, m_diagnostics) == 0;
    if (!started) return;
    m_server = std::make_unique<quorl::ViewServer>(m_view,
                                                   quorl::ViewServerOptions{"127.0.0.1", 0, token, filter},
                                                   http);
    port = m_server->Bind();
    started = port > 0;
    if (!launch.first.empty()) m_server->SetLaunchFile(launch.first, launch.second);
    if (started) m_serving = std::thread([this] { m_server->Serve(); });
  }
  ~Viewed() {
    if (m_server) m_server->Stop();
    if (m_serving.joinable()) m_serving.join();
    m_view.Stop();
  }

  // A client that names the server in its Host header; with the cookie
  // unless told otherwise.
  httplib::Client Client(bool cookie = true) const {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(30);
    client.set_read_timeout(60);
    if (cookie)
      client.set_default_headers({
          {"Cookie", "quorl_token=" + token}
      });
    return client;
  }

  std::string Host() const { return "127.0.0.1:" + std::to_string(port); }

  const std::string token = quorl::NewAccessToken();
  bool started = false;
  int port = -1;

 private:
  std::ostringstream m_diagnostics;
  quorl::CaptureView m_view;
  std::unique_ptr<quorl::ViewServer> m_server;
  std::thread m_serving;
};

inline std::string WriteCapture(const std::string& text) {
  char path[] = "/tmp/quorl-view-test-XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  std::ofstream(path) << text;
  return path;
}

// Asks for path until the answer holds want, for a while; the last answer.
inline std::string Await(httplib::Client& client, const std::string& path, const std::string& want) {
  std::string body;
  // Generous: a loaded machine and the sanitizers make the server slow.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until) {
    if (const auto result = client.Get(path)) body = result->body;
    if (body.find(want) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return body;
}

inline std::string Body(httplib::Client& client, const std::string& path, int status = 200) {
  const auto result = client.Get(path);
  if (!result) return "no answer";
  EXPECT_EQ(result->status, status) << path << ": " << result->body;
  return result->body;
}

// What `quorl list --json` prints for the capture.
inline std::vector<std::string> ListJson(const std::string& capture) {
  const std::string command = std::string(QUORL_BIN_DIR) + "/quorl list --json " + capture;
  std::vector<std::string> lines;
  if (FILE* list = popen(command.c_str(), "r")) {
    char line[4096];
    while (fgets(line, sizeof line, list)) lines.emplace_back(line);
    pclose(list);
  }
  return lines;
}

}  // namespace view_test
