/*
 * Opens a listening TCP socket and describes where it listens. ListenOn resolves the address,
 * which may be a name, and keeps the first result that can be bound; ListeningPort then asks the
 * system for the port really in use, which matters when port 0 let the system choose. Failures
 * come back as -1 with the reason in error.
 */
#include "quorl/io/listening_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorl {

// The descriptor returned is the caller's to close. It is non-blocking, so accept on it fails with
// EAGAIN when no connection waits.
int ListenOn(const std::string& address, int port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int failed = getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
      failed != 0) {
    // EAI_SYSTEM means the real reason is in errno; other codes have texts of their own.
    error = failed == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(failed);
    return -1;
  }
  // The reason of the last address tried, when none could be had.
  int reason = 0;
  int listener = -1;
  for (addrinfo* each = found; each && listener < 0; each = each->ai_next) {
    const int fd = socket(each->ai_family, each->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          each->ai_protocol);
    if (fd < 0) {
      reason = errno;
      continue;
    }
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, each->ai_addr, each->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0) {
      listener = fd;
    } else {
      // Saved before close, which may change errno.
      reason = errno;
      close(fd);
    }
  }
  freeaddrinfo(found);
  if (listener < 0) error = std::strerror(reason);
  return listener;
}

int ListeningPort(int fd, std::string& error) {
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (bound.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

bool LoopbackAddress(const std::string& address) {
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return address == "localhost";
}

std::string HostAndPort(const std::string& address, int port) {
  // An IPv6 address stands in brackets before its port.
  const bool v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

}  // namespace quorl
