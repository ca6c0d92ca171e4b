// Reads the fuzzer's bytes as what a client sends quorl view, in pieces of
// sizes the bytes choose: the head is found at the same place however it
// arrives, never past the limits, and a complete head parses or is refused
// without harm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "view/server/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Small limits, so that the fuzzer reaches them.
  quorl::HttpLimits limits;
  limits.line = 64;
  limits.headers = 4;
  limits.head = 256;
  const size_t step = data[0] % 16 + 1;
  const std::string_view sent(reinterpret_cast<const char*>(data) + 1, size - 1);

  quorl::HeadScanner whole(limits);
  const auto once = whole.Scan(sent);
  quorl::HeadScanner pieces(limits);
  auto state = quorl::HeadScanner::eState::kMore;
  for (size_t end = 0; state == quorl::HeadScanner::eState::kMore && end < sent.size();) {
    end = std::min(sent.size(), end + step);
    state = pieces.Scan(sent.substr(0, end));
  }
  if (state != once) std::abort();
  if (once != quorl::HeadScanner::eState::kComplete) return 0;
  if (whole.Size() != pieces.Size() || whole.Size() > sent.size() || whole.Size() > limits.head)
    std::abort();
  const auto request = quorl::ParseHead(sent.substr(0, whole.Size()));
  if (request) {
    if (request->headers.size() > limits.headers) std::abort();
    for (const auto& [name, value] : request->headers)
      if (name.empty()) std::abort();
  }
  return 0;
}
