// The head of a request, found within its limits however it arrives, and
// read into its parts.
#include "view/server/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using eState = quorl::HeadScanner::eState;

// Fed whole, and a byte at a time: the same outcome, at the same place.
TEST(HttpRequest, HeadsAreFoundWithinTheirLimitsHoweverTheyArrive) {
  quorl::HttpLimits limits;
  // Small enough for short texts to cross. "GET / HTTP/1.1" with its CRLF is exactly 16 bytes and
  // passes; a request line beyond that is kTooLong, while a header line beyond it, or a third
  // header, is kTooLarge.
  limits.line = 16;
  limits.headers = 2;
  limits.head = 64;
  struct Case {
    std::string sent;
    eState state;
    size_t size;  // of a complete head
  };
  // A size counts from the first byte sent through the blank line that ends the head. The second
  // case gives 2 for the leading CRLF, 15 for the request line, 5 for the header and 1 for the
  // last line feed: 23. Bytes after the head, as in the first case, are not counted.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n\r\nGET /next",                          eState::kComplete, 18},
      {"\r\nGET / HTTP/1.1\nA: 1\n\n",                             eState::kComplete, 23},
      {"GET / HTTP/1.1\r\nA: 1\r\n",                               eState::kMore,     0 },
      {"GET /0123456789 HTTP/1.1\r\n\r\n",                         eState::kTooLong,  0 },
      {"GET /0123456789",                                          eState::kMore,     0 },
      {"GET /0123456789a HTTP",                                    eState::kTooLong,  0 },
      {"GET / HTTP/1.1\r\nA: 0123456789abcdef\r\n\r\n",            eState::kTooLarge, 0 },
      {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n",           eState::kTooLarge, 0 },
      {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\n\r\n",                   eState::kComplete, 30},
      {std::string(70, '\n'),                                      eState::kTooLong,  0 },
  };
  for (const Case& test : cases) {
    quorl::HeadScanner whole(limits);
    EXPECT_EQ(whole.Scan(test.sent), test.state) << test.sent;
    quorl::HeadScanner bytes(limits);
    eState state = eState::kMore;
    // Each call gets the whole text so far, not just the new byte, and the loop ends at the first
    // verdict. A case that expects kMore runs through its full text.
    for (size_t end = 1; end <= test.sent.size() && state == eState::kMore; ++end)
      state = bytes.Scan(std::string_view(test.sent).substr(0, end));
    EXPECT_EQ(state, test.state) << test.sent;
    if (test.state == eState::kComplete) {
      EXPECT_EQ(whole.Size(), test.size) << test.sent;
      EXPECT_EQ(bytes.Size(), test.size) << test.sent;
    }
  }
}

TEST(HttpRequest, PathsQueriesAndHeadersAreDecoded) {
  const auto request = quorl::ParseHead(
      "POST /a%20b%2 HTTP/1.1\r\nHost:  127.0.0.1:1 \r\nX-Twice: 1\r\nx-twice: 2\r\n"
      "Connection: Close\r\n\r\n");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "POST");
  // The whole escape %20 becomes a space; the cut-off %2 stays as it was sent.
  EXPECT_EQ(request->path, "/a b%2");
  EXPECT_EQ(request->Header("host"), "127.0.0.1:1");
  // Names match whatever their case, and the first of two equal headers wins.
  EXPECT_EQ(request->Header("x-twice"), "1");
  EXPECT_FALSE(request->keepAlive);

  const auto query = quorl::ParseHead("GET /api/rows?from=1&text=a+b%26c&count=1&count=1&flag&& HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(query);
  // The query is split at & before its values are decoded, so %26 gives a literal & inside the
  // value; + gives a space.
  EXPECT_EQ(query->Param("text"), "a b&c");
  EXPECT_EQ(query->ParamCount("count"), 2u);
  EXPECT_EQ(query->Param("flag"), "");
  // HTTP/1.0 without a Connection header does not keep the connection, whereas the 1.1 request
  // above needed "Close" for that.
  EXPECT_FALSE(query->keepAlive);

  // In turn: an unsupported version, no version, a target without its leading slash, a header
  // without a colon, a space in a header name, and no request line at all.
  for (const char* bad : {"GET / HTTP/2\r\n\r\n", "GET /\r\n\r\n", "GET x HTTP/1.1\r\n\r\n",
                          "GET / HTTP/1.1\r\nNo colon\r\n\r\n", "GET / HTTP/1.1\r\nA b: c\r\n\r\n",
                          "\r\n"})
    EXPECT_FALSE(quorl::ParseHead(bad)) << bad;
}

}  // namespace
