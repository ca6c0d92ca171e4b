#include "quorl/replay/channel_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <ostream>

#include "capture/control_bytes.h"
#include "quorl/io/listening_socket.h"
#include "quorl/replay/message_splitter.h"
#include "quorl/talk/message_text.h"

namespace quorl {

namespace {

// What a client's socket is read by at once.
constexpr size_t kReceive = 16384;
// What a message line shows of a message at most.
constexpr size_t kShown = 80;

// The message between quotes as talk escapes bytes, cut short when long.
std::string Shown(std::string_view message) {
  std::string text = "\"";
  AppendMessageText(text, message.substr(0, kShown));
  text += '"';
  if (message.size() > kShown) text += "... (" + std::to_string(message.size()) + " bytes)";
  return text;
}

}  // namespace

struct ChannelServer::tServed {
  explicit tServed(const ServedChannel& served)
      : channel(served),
        index(served),
        label("quorl replay: S" + std::to_string(served.number) + " " + Escaped(served.name) +
              ": ") {}
  ~tServed() {
    if (listener >= 0) close(listener);
  }

  const ServedChannel& channel;
  const MessageIndex index;
  const std::string label;  // how its lines on diagnostics begin
  int listener = -1;
};

struct ChannelServer::tClient {
  tClient(int socket, const tServed& of)
      : fd(socket),
        served(of),
        splitter(of.channel.terminator, of.channel.longestMessage),
        matcher(of.index) {}
  ~tClient() { close(fd); }

  int fd;
  const tServed& served;
  MessageSplitter splitter;
  MessageMatcher matcher;
  // Replies to send, each the channel's own bytes; sent of the first.
  std::deque<std::string_view> out;
  size_t sent = 0;
  bool ended = false;  // the client sends no more
};

ChannelServer::ChannelServer(const std::vector<ServedChannel>& channels, std::ostream& diagnostics)
    : m_diagnostics(diagnostics) {
  for (const ServedChannel& channel : channels)
    m_served.push_back(std::make_unique<tServed>(channel));
}

ChannelServer::~ChannelServer() {
  m_clients.clear();
}

int ChannelServer::Listen(size_t channel, const std::string& address, int port,
                          std::string& error) {
  tServed& served = *m_served.at(channel);
  if (served.listener >= 0) close(served.listener);
  served.listener = ListenOn(address, port, error);
  if (served.listener < 0) return -1;
  return ListeningPort(served.listener, error);
}

bool ChannelServer::Serve(int stop) {
  std::vector<pollfd> watched;
  for (;;) {
    watched.clear();
    watched.push_back({stop, POLLIN, 0});
    for (const auto& served : m_served) watched.push_back({served->listener, POLLIN, 0});
    for (const auto& client : m_clients) {
      short events = 0;
      if (!client->ended && client->out.size() < kQueued) events |= POLLIN;
      if (!client->out.empty()) events |= POLLOUT;
      watched.push_back({client->fd, events, 0});
    }
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (watched[0].revents) return true;
    // Those of the clients that there were when poll began.
    const size_t first = 1 + m_served.size();
    for (size_t at = first; at < watched.size(); ++at) {
      tClient& client = *m_clients[at - first];
      const short events = watched[at].revents;
      bool open = true;
      if (events & (POLLOUT | POLLERR | POLLHUP)) open = Send(client);
      if (open && !client.ended && (events & (POLLIN | POLLERR | POLLHUP))) open = Receive(client);
      if (open && client.ended && client.out.empty()) open = false;
      if (!open) client.fd = -1 - client.fd;  // marked, closed below
    }
    std::erase_if(m_clients, [](const auto& client) {
      if (client->fd >= 0) return false;
      client->fd = -1 - client->fd;
      return true;
    });
    for (size_t at = 0; at < m_served.size(); ++at)
      if (watched[1 + at].revents & POLLIN) Accept(at);
  }
}

void ChannelServer::Accept(size_t at) {
  const tServed& served = *m_served[at];
  for (;;) {
    const int fd = accept4(served.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (m_clients.size() >= kClients) {
      close(fd);
      m_diagnostics << served.label << "a client is turned away: " << kClients
                    << " clients are connected already\n";
      continue;
    }
    m_clients.push_back(std::make_unique<tClient>(fd, served));
    tClient& client = *m_clients.back();
    // What the instrument said before it was sent anything, it says to
    // each client as it comes.
    const RecordedExchange& greeting = served.channel.greeting;
    if (greeting.repliesWhole && !greeting.replies.empty()) {
      client.out.push_back(greeting.replies);
      if (!Send(client)) client.fd = -1 - client.fd;
    }
  }
}

bool ChannelServer::Receive(tClient& client) {
  char buffer[kReceive];
  const ssize_t got = recv(client.fd, buffer, sizeof buffer, 0);
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (got == 0) {
    // Replies still to send go out before the client is closed.
    client.ended = true;
    return true;
  }
  std::string_view rest(buffer, static_cast<size_t>(got));
  while (!rest.empty()) {
    size_t taken = 0;
    switch (client.splitter.Take(rest, taken)) {
      case MessageSplitter::eEvent::kMessage:
        Answer(client, client.splitter.Message());
        break;
      case MessageSplitter::eEvent::kDropped:
        m_diagnostics << client.served.label << "a message longer than any the capture holds ("
                      << client.served.channel.longestMessage << " bytes) is dropped\n";
        break;
      case MessageSplitter::eEvent::kMore:
        break;
    }
    rest.remove_prefix(taken);
  }
  return Send(client);
}

void ChannelServer::Answer(tClient& client, std::string_view message) {
  const std::optional<size_t> place = client.matcher.Match(message);
  if (!place) {
    m_diagnostics << client.served.label << "no answer to " << Shown(message)
                  << ": the capture never recorded it\n";
    return;
  }
  const RecordedExchange& exchange = client.served.channel.exchanges[*place];
  if (!exchange.repliesWhole) {
    m_diagnostics << client.served.label << "no answer to " << Shown(message) << " (call "
                  << exchange.call << "): the capture holds only part of its reply ("
                  << Escaped(exchange.note) << ")\n";
    return;
  }
  if (!exchange.replies.empty()) client.out.push_back(exchange.replies);
}

bool ChannelServer::Send(tClient& client) {
  while (!client.out.empty()) {
    const std::string_view rest = client.out.front().substr(client.sent);
    const ssize_t sent = send(client.fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    client.sent += static_cast<size_t>(sent);
    if (client.sent == client.out.front().size()) {
      client.out.pop_front();
      client.sent = 0;
    }
  }
  return true;
}

}  // namespace quorl
