// quorl's command line as a new user tries it: each mistake gives one line
// that starts with "quorl:" and exit status 2, an unknown name the nearest
// ones; the forms an option's value may take; help of every command, the
// same through quorl help.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorl/command_table.h"
#include "tests/quorl/quorl_runner.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunQuorl;

const std::string kExample = "examples/visa-session.jsonl";

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

struct tRefused {
  std::vector<std::string> args;
  std::string message;  // the one line on standard error
};

TEST(QuorlCommandLine, EachMistakeIsOneLineAndExitStatus2) {
  // clang-format off
  const tRefused cases[] = {
      {{"lst", kExample},                                          "quorl: unknown command \"lst\"; did you mean \"list\"?"},
      {{"exprot", kExample},                                       "quorl: unknown command \"exprot\"; did you mean \"export\"?"},
      {{"ls"},                                                     "quorl: unknown command \"ls\"; did you mean \"list\"?"},
      {{"tim"},                                                    "quorl: unknown command \"tim\"; did you mean \"timeline\"?"},
      {{"vilk"},                                                   "quorl: unknown command \"vilk\"; did you mean \"view\" or \"talk\"?"},
      {{"xyzzy"},                                                  "quorl: unknown command \"xyzzy\"; quorl help lists the commands"},
      {{"help", "lst"},                                            "quorl: unknown command \"lst\"; did you mean \"list\"?"},
      {{"--plugin", "x.so", "lst"},                                "quorl: unknown command \"lst\"; did you mean \"list\"?"},
      {{"list"},                                                   "quorl: list: CAPTURE is missing"},
      {{"list", "--json"},                                         "quorl: list: CAPTURE is missing"},
      {{"diff", kExample},                                         "quorl: diff: CAPTURE_B is missing"},
      {{"props", kExample},                                        "quorl: props: N is missing"},
      {{"list", kExample, "more.jsonl"},                           "quorl: list: unexpected argument \"more.jsonl\""},
      {{"help", "list", "export"},                                 "quorl: help: unexpected argument \"export\""},
      {{"list", "--jsn", kExample},                                "quorl: list: unknown option \"--jsn\"; did you mean \"--json\"?"},
      {{"list", "--bogus", kExample},                              "quorl: list: unknown option \"--bogus\"; quorl help list shows the options"},
      {{"list", "-x", kExample},                                   "quorl: list: unknown option \"-x\"; quorl help list shows the options"},
      {{"list", "--use", "2", kExample},                           "quorl: list: unknown option \"--use\"; quorl help list shows the options"},
      {{"--bogus", "list", kExample},                              "quorl: unknown option \"--bogus\"; quorl --help shows the options"},
      {{"--json", "list", kExample},                               "quorl: unknown option \"--json\"; quorl --help shows the options"},
      {{"--plugn", "x.so", "list", kExample},                      "quorl: unknown option \"--plugn\"; did you mean \"--plugin\"?"},
      {{"list", "--filter"},                                       "quorl: --filter: no value given (--filter EXPR)"},
      {{"stats", kExample, "--by"},                                "quorl: --by: no value given (--by function|thread)"},
      {{"--registry"},                                             "quorl: --registry: no value given (--registry FILE)"},
      {{"list", "--json=yes", kExample},                           "quorl: --json: takes no value"},
      {{"list", "-hx", kExample},                                  "quorl: list: unknown option \"-hx\"; quorl help list shows the options"},
      {{"export", "--use", "1", "--use", "2", kExample},           "quorl: --use: given twice"},
      {{"--plugin", "a.so", "list", "--plugin", "b.so", kExample}, "quorl: --plugin: given twice"},
      {{"list", "--color", "sometimes", kExample},                 "quorl: --color: \"sometimes\" is not one of auto, always, never"},
      {{"stats", "--by=file", kExample},                           "quorl: --by: \"file\" is not one of function, thread"},
      {{"view", "--port", "-1", kExample},                         "quorl: --port: -1 is out of range (0 to 65535)"},
      {{"list", "/nonexistent.jsonl"},                             "quorl: cannot read /nonexistent.jsonl: No such file or directory"},
      {{"list", "examples"},                                       "quorl: cannot read examples: Is a directory"},
      {{"diff", kExample, "/nonexistent.jsonl"},                   "quorl: cannot read /nonexistent.jsonl: No such file or directory"},
      {{"--plugin", "x.so", "record", "--", "true"},               "quorl: record: takes no --plugin"},
      {{"record", "--registry", "r.reg", "--", "true"},            "quorl: record: unknown option \"--registry\"; quorl help record shows the options"},
      {{"record", "-o", "-", "--", "true"},                        "quorl: record: -o -: standard output is the program's; stream the capture through a descriptor of its own: -o /dev/fd/3 3>&1 >&2"},
  };
  // clang-format on
  for (const tRefused& refused : cases) {
    const auto result = RunQuorl(refused.args);
    SCOPED_TRACE(refused.message);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, refused.message + "\n");
    EXPECT_EQ(result.out, "");
  }
}

// quorl alone: a short usage, on standard error, naming every command.
TEST(QuorlCommandLine, QuorlAlonePrintsAShortUsage) {
  const auto result = RunQuorl({});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Lines(result.err),
            (std::vector<std::string>{
                "usage: quorl [PROGRAM OPTIONS] COMMAND [OPTIONS] [ARGUMENTS]",
                "commands: list, export, props, stats, timeline, view, talk, diff, record, replay, help",
                "quorl help [COMMAND] tells more."}));
}

// The forms of an option's value, and options after the arguments, as
// every command takes them.
TEST(QuorlCommandLine, ValuesFollowTheirOptionsInEachForm) {
  const auto plain = RunQuorl({"list", kExample});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<std::vector<std::string>> same = {
      {"list",    "--color=never", kExample                                  },
      {"list",    kExample,        "--color",                                  "never"},
      {"list",         "--",                   kExample                                                },
      {"list",         "--filter=call=1-1000",                   kExample},
      {"--plugin",         std::string(QUORL_BIN_DIR) + "/libquorl_visa.so",               "list",                   kExample},
      {"list", kExample,                "--plugin=" + std::string(QUORL_BIN_DIR) + "/libquorl_visa.so"                                  },
  };
  for (const std::vector<std::string>& args : same) {
    SCOPED_TRACE(args[1]);
    const auto result = RunQuorl(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, plain.out);
  }
  const auto written = RunQuorl({"timeline", kExample});
  ASSERT_EQ(written.status, 0) << written.err;
  const std::string file = quorl_test::TempPath("timeline.json");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"timeline",          "-o",        file,     kExample},
           {"timeline",          "-o" + file, kExample},
           {"timeline", "--output=" + file,    kExample        },
           {"timeline",         kExample,                "--output",         file        }
  }) {
    SCOPED_TRACE(args[1]);
    unlink(file.c_str());
    const auto result = RunQuorl(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), written.out);
  }
}

// A port that is taken: the view says so, with the system's reason, before
// it serves.
TEST(QuorlCommandLine, APortThatCannotBeListenedOnSaysWhy) {
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(taken, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const auto result = RunQuorl({"view", "--no-open", "--port", port, kExample});
  close(taken);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "quorl: cannot listen on 127.0.0.1 port " + port + ": Address already in use\n");
  EXPECT_EQ(result.out, "");
}

// quorl help COMMAND is quorl COMMAND --help, and -h; quorl help is quorl
// --help. Each begins with the command's synopsis.
TEST(QuorlCommandLine, HelpOfEveryCommandIsTheSameAsItsHelpOption) {
  const auto program = RunQuorl({"--help"});
  EXPECT_EQ(program.status, 0) << program.err;
  EXPECT_EQ(RunQuorl({"help"}).out, program.out);
  EXPECT_EQ(RunQuorl({"-h"}).out, program.out);
  for (const quorl::Command& command : quorl::Commands()) {
    const std::string name(command.name);
    SCOPED_TRACE(name);
    EXPECT_NE(program.out.find("\n  " + name + "  "), std::string::npos) << program.out;
    const auto help = RunQuorl({"help", name});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(FirstLine(help.out).rfind("usage: quorl ", 0), 0u) << help.out;
    EXPECT_NE(FirstLine(help.out).find(" " + name), std::string::npos) << help.out;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {name, "--help"},
             {name, "-h"    }
    }) {
      const auto same = RunQuorl(args);
      EXPECT_EQ(same.status, 0);
      EXPECT_EQ(same.out, help.out);
    }
  }
  EXPECT_EQ(RunQuorl({"list", "--bogus", "--help"}).status, 2);
}

// Value names say what a value is, never its type.
TEST(QuorlCommandLine, HelpNamesWhatEachValueIs) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> terms;
  } cases[] = {
      {{"--help"},           {"--plugin PATH", "--registry FILE", "(default: $QUORL_REGISTRY)"}},
      {{"help", "list"},     {"--color WHEN", "--filter EXPR", "CAPTURE", "--plugin PATH"}     },
      {{"help", "stats"},    {"--by function|thread"}                                          },
      {{"help", "props"},    {"--page P", "--buffer K", "--click ID", "\n  N "}                },
      {{"help", "timeline"}, {"-o, --output FILE"}                                             },
      {{"help", "view"},     {"--port N", "--listen ADDRESS"}                                  },
      {{"help", "record"},
       {"-o, --output CAPTURE", "--keep BYTES", "--visa-library PATH", "-- PROGRAM [ARGS...]"} },
      {{"help", "help"},     {"[COMMAND]"}                                                     },
  };
  for (const auto& c : cases) {
    const auto help = RunQuorl(c.args);
    EXPECT_EQ(help.status, 0) << help.err;
    for (const std::string& term : c.terms)
      EXPECT_NE(help.out.find(term), std::string::npos) << term << " in\n" << help.out;
    // The grammar of --filter names its TEXT; no option's line does.
    for (const std::string& line : Lines(help.out))
      if (line.starts_with("  -")) {
        EXPECT_EQ(line.find(" TEXT"), std::string::npos) << line;
      }
  }
}

}  // namespace
