// `quorl view`: the web server of the page and its JSON API.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace quorl {

class CaptureView;

struct ViewServerOptions {
  std::string address = "127.0.0.1";  // where it listens
  int port = 0;                       // 0: a free one that the system picks
  std::string token;                  // that every request must carry
  std::string filter;                 // the filter the page starts with, or none
};

// Serves the page's files and the API (docs/view-api.md) of one capture.
// Every request must name the server's address in its Host header and carry
// the token, in the query of its first request and then in a cookie; else
// it gets 403. Bind, then Serve on a thread of its own, until Stop.
class ViewServer {
 public:
  ViewServer(CaptureView& view, ViewServerOptions options);
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;
  ~ViewServer();

  // The port it listens on, or -1 when the address or port cannot be had.
  int Bind();
  // Serves until Stop; false when it could not.
  bool Serve();
  // Makes Serve return, from any thread, whether Serve began yet or not.
  void Stop();

  // The page's address, token included: http://ADDRESS:PORT/?token=TOKEN
  std::string Url() const;

 private:
  void Route();

  CaptureView& m_view;
  const ViewServerOptions m_options;
  // The Host header that names this server.
  std::string m_host;
  int m_port = -1;
  std::unique_ptr<httplib::Server> m_server;
  std::atomic<bool> m_stopped{false};
  std::atomic<bool> m_serving{false};
};

}  // namespace quorl
