// A small HTTP/1.1 server on one thread: every connection is watched by
// one poll loop, so that clients that send slowly, or nothing, hold no
// thread and keep no one else waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "view/server/http_request.h"

namespace quorl {

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body goes on with what it appends, asked again each time
  // what came before is sent, until it returns false: a large answer is
  // made as it goes out.
  std::function<bool(std::string&)> more;

  void Header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
};

struct HttpServerOptions {
  std::string address = "127.0.0.1";
  int port = 0;  // 0: a free one that the system picks
  HttpLimits limits;
  // From a connection's first byte of a head to its end.
  std::chrono::milliseconds headDeadline{10000};
  // A connection that sends nothing, or takes nothing of an answer, for
  // this long is closed.
  std::chrono::milliseconds idle{5000};
  // Connections at once; past them, the one waiting longest for its head
  // is closed.
  size_t connections = 256;
};

// Serves requests with a handler that answers each one. A request with a
// body gets 413 (no request here takes one), a head past the limits 414 or
// 431, all without reading what follows. Bind, then Serve on a thread of
// its own until Stop.
class HttpServer {
 public:
  using tHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

  HttpServer(HttpServerOptions options, tHandler handler);
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  // The port it listens on, or -1 when the address or port cannot be had;
  // BindError then says why, as the system did.
  int Bind();
  const std::string& BindError() const { return m_bindError; }
  // Serves until Stop; false when it could not.
  bool Serve();
  // Makes Serve return, from any thread, whether Serve began yet or not.
  void Stop();

  // Runs on the serving thread about every second, until it returns false.
  void SetTicker(std::function<bool()> ticker) { m_ticker = std::move(ticker); }

 private:
  struct tConnection;

  void Accept();
  // Reads what there is; false when the connection is to be closed.
  bool Receive(tConnection& connection);
  // Answers the head received, if it is complete.
  void TryHead(tConnection& connection);
  bool Send(tConnection& connection);
  void Refuse(tConnection& connection, int status);
  void Answer(tConnection& connection, HttpResponse response, bool keepAlive, bool chunks);
  void Evict();

  const HttpServerOptions m_options;
  const tHandler m_handler;
  std::function<bool()> m_ticker;
  int m_listener = -1;
  std::string m_bindError;
  int m_wake = -1;  // an eventfd that Stop writes
  std::atomic<bool> m_stopped{false};
  std::vector<std::unique_ptr<tConnection>> m_connections;
};

}  // namespace quorl
