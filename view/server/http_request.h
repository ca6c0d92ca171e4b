// An HTTP/1.1 request's head, read as it arrives, within bounds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorl {

// What a request's head may hold, as a web server allows it: a few KiB a
// line, a few dozen headers.
struct HttpLimits {
  size_t line = 8192;   // the request line, and each header line, in bytes
  size_t headers = 64;  // header lines
  size_t head = 32768;  // all of the head
};

struct HttpRequest {
  std::string method;
  std::string path;                                          // percent-decoded
  std::vector<std::pair<std::string, std::string>> query;    // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  bool http11 = true;     // else HTTP/1.0, which knows no chunked bodies
  bool keepAlive = true;  // HTTP/1.1 without "Connection: close"

  // The first header of that name (lower case), or none.
  std::optional<std::string_view> Header(std::string_view name) const;
  // The first value of the query's argument, or none; and how often it is given.
  std::optional<std::string_view> Param(std::string_view name) const;
  size_t ParamCount(std::string_view name) const;
};

// Finds the end of a head in the bytes received so far, looking at each
// byte once, and refuses a head past the limits as soon as it shows.
class HeadScanner {
 public:
  explicit HeadScanner(HttpLimits limits) : m_limits(limits) {}

  enum class eState { kMore, kComplete, kTooLong, kTooLarge };
  // received: every byte of the connection since the head began.
  eState Scan(std::string_view received);
  // Once complete: the head's size, its blank line included.
  size_t Size() const { return m_size; }
  void Reset() { *this = HeadScanner(m_limits); }

 private:
  HttpLimits m_limits;
  size_t m_scanned = 0;    // bytes looked at
  size_t m_lineStart = 0;  // where the line being scanned began
  size_t m_lines = 0;      // complete lines, the request line included
  size_t m_size = 0;
};

// The request of a complete head; none when it is no HTTP/1.x request.
std::optional<HttpRequest> ParseHead(std::string_view head);

}  // namespace quorl
