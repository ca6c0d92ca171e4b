/*
 * Turns the raw bytes of a connection into a parsed request head in two steps. HeadScanner is
 * called again as bytes arrive, until it has found the blank line that ends the head or a limit is
 * passed. ParseHead then takes exactly the bytes that Size() counts and copies them, decoded, into
 * an HttpRequest, which no longer depends on the receive buffer.
 */
#include "view/server/http_request.h"

#include <algorithm>
#include <cctype>

namespace quorl {

namespace {

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// %XX as its byte, and + as a space in a query; a % not followed by two
// hexadecimal digits stays as it is.
std::string Decode(std::string_view text, bool query) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // "%2F" gives 2 * 16 + 15 = 47, a slash. Decoded text is not looked at again, so "%2541"
    // becomes "%41" and not "A".
    if (c == '%' && at + 2 < text.size() && HexValue(text[at + 1]) >= 0 &&
        HexValue(text[at + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]));
      at += 2;
    } else if (c == '+' && query) {
      decoded += ' ';
    } else {
      decoded += c;
    }
  }
  return decoded;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // tolower is undefined for negative values, which a plain char above 127 may be; hence the cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

// Compares exactly, so name must be in lower case, as ParseHead stores the keys. The view points
// into this request and ends with it.
std::optional<std::string_view> HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return std::nullopt;
}

// An argument given without "=" is there with an empty value, which differs from none.
std::optional<std::string_view> HttpRequest::Param(std::string_view name) const {
  for (const auto& [key, value] : query)
    if (key == name) return value;
  return std::nullopt;
}

size_t HttpRequest::ParamCount(std::string_view name) const {
  return static_cast<size_t>(std::count_if(
      query.begin(), query.end(), [name](const auto& pair) { return pair.first == name; }));
}

// Goes on from m_scanned, so received must begin with the same bytes as at the last call. A limit
// passed before the first line is complete is kTooLong, after it kTooLarge.
HeadScanner::eState HeadScanner::Scan(std::string_view received) {
  if (m_size > 0) return eState::kComplete;
  for (; m_scanned < received.size(); ++m_scanned) {
    // Tested before the byte is looked at: with a limit of 32768, a head of just that size still
    // completes.
    if (m_scanned >= m_limits.head) return m_lines == 0 ? eState::kTooLong : eState::kTooLarge;
    if (received[m_scanned] != '\n') continue;
    const size_t length = m_scanned - m_lineStart;
    // The length leaves out the line feed but counts a carriage return before it.
    if (length > m_limits.line) return m_lines == 0 ? eState::kTooLong : eState::kTooLarge;
    const bool blank = length == 0 || (length == 1 && received[m_lineStart] == '\r');
    m_lineStart = m_scanned + 1;
    // Blank lines before the request line are left aside, as clients may
    // send one after a body.
    if (blank && m_lines > 0) {
      m_size = m_scanned + 1;
      return eState::kComplete;
    }
    if (!blank) ++m_lines;
    // The one more is the request line: with 64 headers allowed, the 66th line is refused.
    if (m_lines > m_limits.headers + 1) return eState::kTooLarge;
  }
  // The line being received, before its end comes.
  if (received.size() - m_lineStart > m_limits.line)
    return m_lines == 0 ? eState::kTooLong : eState::kTooLarge;
  return eState::kMore;
}

std::optional<HttpRequest> ParseHead(std::string_view head) {
  HttpRequest request;
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Passes over the same leading blank lines that Scan leaves aside.
    if (line.empty() && lines.empty()) continue;
    if (line.empty()) break;
    lines.push_back(line);
  }
  if (lines.empty()) return std::nullopt;

  // METHOD SP TARGET SP HTTP/1.x
  const std::string_view start = lines.front();
  // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from 4
  // on. A third space would end up in the version and fail its comparison.
  const size_t first = start.find(' ');
  const size_t second = first == std::string_view::npos ? first : start.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  request.method = std::string(start.substr(0, first));
  const std::string_view target = start.substr(first + 1, second - first - 1);
  const std::string_view version = start.substr(second + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
  if (request.method.empty() || target.empty() || target.front() != '/') return std::nullopt;
  request.http11 = version == "HTTP/1.1";
  request.keepAlive = request.http11;

  // Split first and decoded after, so that an encoded "?", "&" or "=" stays part of its path, name
  // or value.
  const size_t mark = target.find('?');
  request.path = Decode(target.substr(0, mark), false);
  if (mark != std::string_view::npos) {
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
      const size_t end = query.find('&');
      const std::string_view pair = query.substr(0, end);
      query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
      if (pair.empty()) continue;
      const size_t equals = pair.find('=');
      request.query.emplace_back(
          Decode(pair.substr(0, equals), true),
          equals == std::string_view::npos ? std::string() : Decode(pair.substr(equals + 1), true));
    }
  }

  for (size_t at = 1; at < lines.size(); ++at) {
    const size_t colon = lines[at].find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = lines[at].substr(0, colon);
    // This also refuses a header continued on a further line, as that begins with a blank.
    if (name.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    request.headers.emplace_back(Lower(name), std::string(Trim(lines[at].substr(colon + 1))));
  }
  // Comes after the version's default, which any other value leaves as it is.
  if (const auto connection = request.Header("connection")) {
    const std::string value = Lower(*connection);
    if (value == "close") request.keepAlive = false;
    if (value == "keep-alive") request.keepAlive = true;
  }
  return request;
}

}  // namespace quorl
