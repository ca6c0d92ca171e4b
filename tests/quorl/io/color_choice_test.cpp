// --color=auto: a terminal, unless NO_COLOR or TERM=dumb says otherwise.
#include "quorl/io/color_choice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>

namespace {

using quorl::ColorWanted;

// The environment variable as given for the test's length; null unsets it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = getenv(name)) m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

TEST(ColorChoice, AutoColoursATerminalOnly) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);

  struct Case {
    const char* noColor;
    const char* term;
    bool onTerminal;
  };
  const Case cases[] = {
      {nullptr, "xterm", true },
      {nullptr, nullptr, true },
      {"",      "xterm", true },
      {"1",     "xterm", false},
      {nullptr, "dumb",  false},
  };
  for (const Case& c : cases) {
    const ScopedEnv noColor("NO_COLOR", c.noColor);
    const ScopedEnv term("TERM", c.term);
    EXPECT_EQ(ColorWanted("auto", terminal), c.onTerminal);
    EXPECT_EQ(ColorWanted("auto", pipeEnds[1]), false);
    EXPECT_EQ(ColorWanted("always", pipeEnds[1]), true);
    EXPECT_EQ(ColorWanted("never", terminal), false);
  }
  EXPECT_EQ(ColorWanted("yes", terminal), std::nullopt);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  close(terminal);
  close(master);
}

}  // namespace
