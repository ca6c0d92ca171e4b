// Listening on a TCP address and port, as quorl's servers do: the address
// as the user gives it (a name, IPv4 or IPv6), the first of its addresses
// that can be had.
#pragma once

#include <string>

namespace quorl {

// A listening socket, non-blocking and closed on exec, or -1 with error
// saying why, as the system did. Port 0 asks the system for a free port.
int ListenOn(const std::string& address, int port, std::string& error);
// The port a listening socket has, or -1 with error.
int ListeningPort(int fd, std::string& error);
// Whether only this machine reaches address: 127.0.0.0/8, ::1, localhost.
bool LoopbackAddress(const std::string& address);
// "127.0.0.1:8080", "[::1]:8080": the address and port as URLs and
// messages show them.
std::string HostAndPort(const std::string& address, int port);

}  // namespace quorl
