// The peak resident memory of a process, for the benchmarks' goals.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

// In KiB, from /proc; -1 when it cannot be read.
inline long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}
