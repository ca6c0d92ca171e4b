// quorl --version: the project's version and the plug-in's name, wherever
// the option stands; a plug-in that cannot be loaded says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/quorl/quorl_runner.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunQuorl;

TEST(QuorlVersion, PrintsTheVersionAndThePluginsName) {
  const std::string plugin = std::string(QUORL_BIN_DIR) + "/libquorl_visa.so";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"list", "--version"}, {"--plugin", plugin, "--version"}}) {
    SCOPED_TRACE(args.back());
    const auto result = RunQuorl(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "quorl " QUORL_VERSION);
    EXPECT_EQ(lines[1], "plug-in: nQuorlLog210::CVISACall (" + plugin + ")");
  }
  const auto missing = RunQuorl({"--plugin", "/nonexistent/libx.so", "--version"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "quorl " QUORL_VERSION "\n");
  EXPECT_NE(missing.err.find("/nonexistent/libx.so"), std::string::npos) << missing.err;
}

}  // namespace
