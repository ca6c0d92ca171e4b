// The per-line parser on one thread: the record lines of a capture (its
// header skipped) parsed over and over, as nanoseconds a line. The lines are
// read into memory first, so that only the parse is timed.
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "capture/record_parser.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: parse_lines CAPTURE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
  std::ifstream in(argv[1]);
  std::vector<simdjson::padded_string> lines;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    lines.emplace_back(line);
  }
  if (lines.empty()) {
    std::fprintf(stderr, "parse_lines: no record lines in %s\n", argv[1]);
    return 1;
  }
  quorl::capture::RecordParser parser;
  quorl::capture::ParsedLine out;
  size_t bad = 0;
  double best = 1e300;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (const simdjson::padded_string& text : lines) {
      out.message.clear();
      out.unknownNames.clear();
      parser.ParseLine(text, out);
      bad += out.good ? 0 : 1;
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    const double each = took.count() / static_cast<double>(lines.size());
    std::printf("round %d: %.1f ns a line\n", round + 1, each);
    best = std::min(best, each);
  }
  std::printf("best of %d: %.1f ns a line over %zu lines, %zu rejected\n", rounds, best,
              lines.size(), bad / static_cast<size_t>(rounds));
  return 0;
}
