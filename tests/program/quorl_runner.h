// Runs the built quorl program the way a user does.
#pragma once

#include <string>
#include <vector>

namespace quorl_test {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs quorl from the repository's folder with the arguments, feeding input
// on standard input.
RunResult RunQuorl(const std::vector<std::string>& args, const std::string& input = "");

// A file in a fresh temporary folder that lives as long as the test binary.
std::string WriteTempFile(const std::string& name, const std::string& content);

// The lines of a text, without their newlines.
std::vector<std::string> Lines(const std::string& text);

}  // namespace quorl_test
