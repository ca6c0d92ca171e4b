/*
 * Serves HTTP on the one thread that calls Serve, with a poll loop over nonblocking sockets. A
 * connection goes from reading a head to writing its answer, then back to reading or, if it is to
 * close, to lingering. Receive gathers bytes, TryHead hands a complete head to the handler, Answer
 * lays out the response and Send writes what the socket takes. Bind has to succeed before Serve;
 * Stop ends the loop through a flag and an event descriptor. The handler, a streamed body's source
 * and the ticker run inside the loop, so the other connections wait while one of them works.
 */
#include "view/server/http_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "quorl/io/listening_socket.h"

namespace quorl {

namespace {

using tClock = std::chrono::steady_clock;

// What a connection reads at once; the most it holds of a head is the
// limits' worth.
constexpr size_t kReceive = 16384;
// A streamed body is asked for more once less than this is left to send.
constexpr size_t kLowWater = 256 * 1024;
// After a refusal, what the client still sends is read and dropped for a
// moment, so that closing with it unread does not reset the connection
// before the refusal is read.
constexpr std::chrono::milliseconds kLinger{2000};

struct tReason {
  int status;
  const char* text;
};
constexpr tReason kReasons[] = {
    {200, "OK"                             },
    {303, "See Other"                      },
    {400, "Bad Request"                    },
    {403, "Forbidden"                      },
    {404, "Not Found"                      },
    {405, "Method Not Allowed"             },
    {413, "Content Too Large"              },
    {414, "URI Too Long"                   },
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"          },
};

const char* Reason(int status) {
  for (const tReason& reason : kReasons)
    if (reason.status == status) return reason.text;
  return "Unknown";
}

// One piece of a chunked body: its size in hexadecimal, then the data, each ended by CR LF; 20
// bytes begin with "14". Empty data would give the chunk that ends the body, so callers leave it
// out.
std::string Chunk(std::string_view data) {
  char size[24];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

}  // namespace

// Owns its socket: destroying the connection closes it, so removing it from m_connections is all
// that closing takes.
struct HttpServer::tConnection {
  enum class eState { kReading, kWriting, kLingering };

  explicit tConnection(int socket, HttpLimits limits, tClock::time_point now)
      : fd(socket), scanner(limits), since(now), deadline(now) {}
  ~tConnection() { close(fd); }

  int fd;
  eState state = eState::kReading;
  std::string received;  // of the head being read
  HeadScanner scanner;
  std::string out;  // to send
  // How much of out has gone; out and sent are cut back together when a streamed body is refilled.
  size_t sent = 0;
  // Appends the next piece of a streamed body and returns false with the last one; empty once
  // there is no more to ask for.
  std::function<bool(std::string&)> more;
  bool chunked = false;
  bool keepAlive = false;
  tClock::time_point since;     // when it began waiting for its head
  tClock::time_point deadline;  // when it is closed, unless it moves on
};

HttpServer::HttpServer(HttpServerOptions options, tHandler handler)
    : m_options(std::move(options)), m_handler(std::move(handler)) {
  // A failure here is kept as a negative descriptor and reported by Bind.
  m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HttpServer::~HttpServer() {
  m_connections.clear();
  if (m_listener >= 0) close(m_listener);
  if (m_wake >= 0) close(m_wake);
}

int HttpServer::Bind() {
  m_bindError.clear();
  if (m_wake < 0) {
    m_bindError = "no event descriptor to stop the server with";
    return -1;
  }
  m_listener = ListenOn(m_options.address, m_options.port, m_bindError);
  if (m_listener < 0) return -1;
  return ListeningPort(m_listener, m_bindError);
}

bool HttpServer::Serve() {
  if (m_listener < 0) return false;
  std::vector<pollfd> watched;
  auto tick = tClock::now();
  while (!m_stopped.load()) {
    watched.clear();
    watched.push_back({m_wake, POLLIN, 0});
    watched.push_back({m_listener, POLLIN, 0});
    // Wakes at least once a second for the ticker, and earlier for the nearest deadline.
    auto next = tClock::now() + std::chrono::seconds(1);
    for (const auto& connection : m_connections) {
      const bool writing = connection->state == tConnection::eState::kWriting;
      watched.push_back({connection->fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0});
      next = std::min(next, connection->deadline);
    }
    // Rounded up, as rounding down would wake poll just before the deadline and spin until it
    // came. A deadline already past must give 0, because a negative timeout makes poll wait
    // without end.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - tClock::now());
    const int ready =
        poll(watched.data(), watched.size(), static_cast<int>(std::max<int64_t>(wait.count(), 0)));
    if (ready < 0 && errno != EINTR) return false;
    if (m_stopped.load()) break;
    const auto now = tClock::now();
    // Those of the connections that there were when poll began.
    for (size_t at = 2; at < watched.size(); ++at) {
      // Entries 0 and 1 are the event descriptor and the listener, so entry 2 is connection 0.
      // This holds only while m_connections is unchanged, which is why closing and accepting come
      // after the loop.
      tConnection& connection = *m_connections[at - 2];
      bool open = true;
      // A hangup or an error goes to Send or Receive as well, whose system call then fails or
      // reads the end, and the connection is closed.
      if (watched[at].revents & (POLLIN | POLLHUP | POLLERR)) {
        open = connection.state == tConnection::eState::kWriting ? Send(connection)
                                                                 : Receive(connection);
      } else if (watched[at].revents & POLLOUT) {
        open = Send(connection);
      } else if (now >= connection.deadline) {
        open = false;
      }
      if (!open) connection.fd = -1 - connection.fd;  // marked, closed below
    }
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                       [](const auto& connection) {
                                         if (connection->fd >= 0) return false;
                                         // Undoes the mark, so that the destructor closes the real
                                         // descriptor: 7 was marked as -8, and -1 - -8 is 7 again.
                                         // Descriptor 0 can be marked too, as -1.
                                         connection->fd = -1 - connection->fd;
                                         return true;
                                       }),
                        m_connections.end());
    // After the closing, so that places just freed count for the new connections.
    if (watched[1].revents & POLLIN) Accept();
    if (m_ticker && now - tick >= std::chrono::seconds(1)) {
      tick = now;
      // A ticker that returns false is not called again.
      if (!m_ticker()) m_ticker = nullptr;
    }
  }
  m_connections.clear();
  return true;
}

// The flag is set before the write, so the loop finds it set when the event wakes it. An event
// descriptor takes exactly eight bytes.
void HttpServer::Stop() {
  m_stopped = true;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
}

void HttpServer::Accept() {
  for (;;) {
    const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (m_connections.size() >= m_options.connections) Evict();
    // Still full when every connection is writing an answer: then the newcomer is closed, not one
    // of those.
    if (m_connections.size() >= m_options.connections) {
      close(fd);
      continue;
    }
    const auto now = tClock::now();
    m_connections.push_back(std::make_unique<tConnection>(fd, m_options.limits, now));
    m_connections.back()->deadline = now + m_options.idle;
  }
}

// Drops the connection whose since is earliest, among those reading or lingering.
void HttpServer::Evict() {
  tConnection* oldest = nullptr;
  for (const auto& connection : m_connections)
    if (connection->state != tConnection::eState::kWriting &&
        (!oldest || connection->since < oldest->since))
      oldest = connection.get();
  if (!oldest) return;
  m_connections.erase(std::find_if(m_connections.begin(), m_connections.end(),
                                   [oldest](const auto& each) { return each.get() == oldest; }));
}

bool HttpServer::Receive(tConnection& connection) {
  char buffer[kReceive];
  const ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
  // Nothing to read just now, or a signal, keeps the connection; another error closes it.
  if (got < 0) return errno == EAGAIN || errno == EINTR;
  if (got == 0) return false;
  const auto now = tClock::now();
  if (connection.state == tConnection::eState::kLingering) return true;
  // The deadline of a head runs from its first byte.
  if (connection.received.empty()) {
    connection.since = now;
    connection.deadline = now + m_options.headDeadline;
  }
  connection.received.append(buffer, static_cast<size_t>(got));
  TryHead(connection);
  return true;
}

void HttpServer::TryHead(tConnection& connection) {
  switch (connection.scanner.Scan(connection.received)) {
    case HeadScanner::eState::kMore:
      return;
    case HeadScanner::eState::kTooLong:
      return Refuse(connection, 414);
    case HeadScanner::eState::kTooLarge:
      return Refuse(connection, 431);
    case HeadScanner::eState::kComplete:
      break;
  }
  // Bodies are not read: a request that announces one is refused, since its bytes would otherwise
  // be taken for the next head.
  const size_t size = connection.scanner.Size();
  const auto request = ParseHead(std::string_view(connection.received).substr(0, size));
  if (!request) return Refuse(connection, 400);
  const auto length = request->Header("content-length");
  if (request->Header("transfer-encoding") || (length && *length != "0"))
    return Refuse(connection, 413);
  // The request holds copies, so its bytes can go. What remains may be the start of the next
  // request, for which the scanner has to count from 0 again.
  connection.received.erase(0, size);
  connection.scanner.Reset();
  HttpResponse response;
  try {
    m_handler(*request, response);
  } catch (const std::exception&) {
    // Out of memory or threads: this request fails, not the server.
    response = HttpResponse();
    response.status = 500;
  }
  // A streamed answer to HTTP/1.0 goes without chunks, to the end of the
  // connection.
  const bool streamed = static_cast<bool>(response.more);
  Answer(connection, std::move(response), request->keepAlive && (request->http11 || !streamed),
         request->http11);
}

void HttpServer::Refuse(tConnection& connection, int status) {
  HttpResponse response;
  response.status = status;
  response.Header("Content-Type", "text/plain");
  response.body = std::string(Reason(status)) + "\n";
  // The rest cannot be split into requests any more, so it is dropped and the connection closes
  // after the answer.
  connection.received.clear();
  Answer(connection, std::move(response), false, true);
}

void HttpServer::Answer(tConnection& connection, HttpResponse response, bool keepAlive,
                        bool chunks) {
  const bool streamed = static_cast<bool>(response.more);
  connection.chunked = streamed && chunks;
  connection.keepAlive = keepAlive;
  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  // A streamed body without chunks gets no length either: the end of the connection marks its end,
  // so keepAlive must be false for it.
  if (connection.chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (!streamed) {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  connection.out = std::move(head);
  if (!connection.chunked) {
    connection.out += response.body;
  } else if (!response.body.empty()) {
    connection.out += Chunk(response.body);
  }
  connection.sent = 0;
  connection.more = std::move(response.more);
  connection.state = tConnection::eState::kWriting;
  connection.deadline = tClock::now() + m_options.idle;
  // Tries at once, without waiting for poll; what the socket does not take goes out when it is
  // writable.
  Send(connection);
}

// True keeps the connection, also when the socket is full and poll has to report it writable;
// false closes it.
bool HttpServer::Send(tConnection& connection) {
  for (;;) {
    while (connection.sent < connection.out.size()) {
      const ssize_t written = send(connection.fd, connection.out.data() + connection.sent,
                                   connection.out.size() - connection.sent, MSG_NOSIGNAL);
      if (written < 0) return errno == EAGAIN || errno == EINTR;
      connection.sent += static_cast<size_t>(written);
      connection.deadline = tClock::now() + m_options.idle;
      // Refills before out runs dry: with 300000 bytes in out and 40000 sent, 260000 are left,
      // less than 262144, so more is asked for.
      if (connection.more && connection.out.size() - connection.sent < kLowWater) break;
    }
    // Without a source, the loop above ended because all of out was sent.
    if (!connection.more) break;
    connection.out.erase(0, connection.sent);
    connection.sent = 0;
    std::string piece;
    const bool going = connection.more(piece);
    if (!piece.empty()) connection.out += connection.chunked ? Chunk(piece) : piece;
    if (!going) {
      // The next round then sends what is left and ends the answer.
      connection.more = nullptr;
      if (connection.chunked) connection.out += "0\r\n\r\n";
    }
  }
  connection.out.clear();
  connection.sent = 0;
  const auto now = tClock::now();
  if (!connection.keepAlive) {
    // Nothing more is sent; what comes is read and dropped for a moment.
    shutdown(connection.fd, SHUT_WR);
    connection.state = tConnection::eState::kLingering;
    connection.deadline = now + kLinger;
    return true;
  }
  // Only now is the next request looked at, so answers leave in the order of their requests.
  connection.state = tConnection::eState::kReading;
  connection.since = now;
  connection.deadline = now + m_options.idle;
  // A request that came after the last one, already received.
  if (!connection.received.empty()) {
    connection.deadline = now + m_options.headDeadline;
    // Poll would not report bytes that were already read, so they are tried here; a complete head
    // among them is answered, through Send again, before this returns.
    TryHead(connection);
  }
  return true;
}

}  // namespace quorl
