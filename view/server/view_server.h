// `quorl view`: the web server of the page and its JSON API.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "view/server/http_server.h"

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
// it gets 403, as does a request of the API that another page makes. Bind,
// then Serve on a thread of its own, until Stop.
class ViewServer {
 public:
  // http: the settings of the connections, but for the address and port.
  ViewServer(CaptureView& view, ViewServerOptions options, HttpServerOptions http = {});
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;
  ~ViewServer();

  // The port it listens on, or -1 when the address or port cannot be had;
  // BindError then says why.
  int Bind();
  const std::string& BindError() const { return m_server.BindError(); }
  // Serves until Stop; false when it could not.
  bool Serve();
  // Makes Serve return, from any thread, whether Serve began yet or not.
  void Stop();

  // The page's address, token included: http://ADDRESS:PORT/?token=TOKEN
  std::string Url() const;
  // Before Serve: the file that leads a browser to Url, removed once the
  // token is traded for a cookie, or after life, or at the end.
  void SetLaunchFile(std::string path, std::chrono::seconds life = std::chrono::seconds(120));

 private:
  void Handle(const HttpRequest& request, HttpResponse& response);
  void Api(const HttpRequest& request, HttpResponse& response);
  void RemoveLaunchFile();

  CaptureView& m_view;
  const ViewServerOptions m_options;
  // The Host header that names this server, and the Origin of its page.
  std::string m_host;
  std::string m_origin;
  int m_port = -1;
  HttpServer m_server;
  std::string m_launchFile;  // while it is there
};

}  // namespace quorl
