// Building the records that the benchmarks format.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "host/quorl_logger_impl.h"

namespace quorl_bench {

template <typename T>
int Add(nQuorlLog210::IQuorlLoggerImpl& record, const char* name, uint32_t type, T value) {
  return record.AddArg(name, type, &value, sizeof value);
}

inline int AddBytes(nQuorlLog210::IQuorlLoggerImpl& record, const char* name, uint32_t type,
                    const std::vector<uint8_t>& bytes) {
  return record.AddArg(name, type, bytes.data(), static_cast<int>(bytes.size()));
}

// The length is that of the view, so no terminating null is counted: "*IDN?\n" goes in as 6 bytes.
inline int AddText(nQuorlLog210::IQuorlLoggerImpl& record, const char* name, uint32_t type,
                   std::string_view text) {
  return record.AddArg(name, type, text.data(), static_cast<int>(text.size()));
}

// Bytes that are not all alike (xorshift64), the same on every run.
inline std::vector<uint8_t> PseudoRandomBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The seed must not be zero, since shifts and xors of zero would give zero for each byte.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<uint8_t>(state);
  }
  return bytes;
}

inline std::vector<uint8_t> Reals(std::initializer_list<double> values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(double));
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

}  // namespace quorl_bench
