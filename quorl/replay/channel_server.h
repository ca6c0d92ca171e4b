// The TCP server that stands in for a capture's byte-stream channels: one
// listening socket a channel, and every client of every channel watched by
// one poll loop on one thread, so that a client that sends garbage, sends
// nothing or takes nothing holds no thread and keeps no other waiting.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "quorl/replay/message_matcher.h"
#include "quorl/replay/served_channels.h"

namespace quorl {

class ChannelServer {
 public:
  // Clients at once, of all channels; past them a new one is closed at once.
  static constexpr size_t kClients = 256;
  // A client's replies waiting to be sent; past them it is not read until
  // it takes some.
  static constexpr size_t kQueued = 64;

  // channels must outlive the server unchanged. Each unknown message, and
  // each message longer than any recorded, gets a line on diagnostics.
  ChannelServer(const std::vector<ServedChannel>& channels, std::ostream& diagnostics);
  ChannelServer(const ChannelServer&) = delete;
  ChannelServer& operator=(const ChannelServer&) = delete;
  ~ChannelServer();

  // Listens for the channel of that place on address and port (0: a free
  // one): the port, or -1 with error saying why.
  int Listen(size_t channel, const std::string& address, int port, std::string& error);
  // Serves until stop (a descriptor) is readable; false when poll fails.
  bool Serve(int stop);

 private:
  struct tServed;
  struct tClient;

  void Accept(size_t served);
  // Reads what there is; false when the client is to be closed.
  bool Receive(tClient& client);
  void Answer(tClient& client, std::string_view message);
  // Sends what it can; false when the client is gone.
  bool Send(tClient& client);

  std::ostream& m_diagnostics;
  std::vector<std::unique_ptr<tServed>> m_served;
  std::vector<std::unique_ptr<tClient>> m_clients;
};

}  // namespace quorl
