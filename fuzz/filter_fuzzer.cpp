// Parses the fuzzer's bytes as a --filter expression; one that parses is
// tested against calls of every kind, one that does not must say where, by
// a column inside the expression or just past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/filter/call_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view expression(reinterpret_cast<const char*>(data), size);
  std::string message;
  const auto filter = quorl::CallFilter::Parse(expression, message);
  if (!filter) {
    const size_t at = message.rfind(" at column ");
    if (at == std::string::npos) std::abort();
    const unsigned long column = std::strtoul(message.c_str() + at + 11, nullptr, 10);
    if (column < 1 || column > size + 1) std::abort();
    return 0;
  }
  const std::optional<double> none;
  const std::vector<std::string> noMessages;
  const std::vector<std::string> messages{"*IDN?\\n", "", "ACME,\\x00"};
  const quorl::CallFacts calls[] = {
      {1,           1,           "viOpen",        "viOpen (\"TCPIP0::INSTR\")", "0",          true,  false, 0.0,  0.5,  &noMessages,
       "VI_SUCCESS"                                                                                                                     },
      {7,           2,           "viRead",        "viRead ({0x41}, 256, 36)",   "0xBFFF0015", true,  true,  1.5,  2e-6, &messages,
       "VI_ERROR_TMO"                                                                                                                   },
      {9,           3,           "viWaitOnEvent", "",                           "",           false, false, none, none, nullptr,     "" },
      {4294967295u, 4294967295u, "",              "*IDN?",                      "x",          true,  false, -1.0, -1.0, &messages,   "x"},
  };
  for (const quorl::CallFacts& call : calls) (void)filter->Matches(call);
  return 0;
}
