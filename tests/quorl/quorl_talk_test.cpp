// quorl talk, end to end: the real program and plug-in on whole captures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/quorl/quorl_runner.h"
#include "tests/quorl/talk_captures.h"

namespace {

using quorl_test::ConversationCapture;
using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::WriteTempFile;

// Builds short captures call by call, runs the real program on them and compares its lines whole,
// so a change of spacing or wording in talk's output fails here. Calls number from 1 in the order
// they are added, a formatted call counting itself and the calls nested in it, and the numbers in
// the expected text refer to these. Channels take the names S1, S2 and so on in the order they
// first appear. The last test runs a stored capture through another plug-in instead and compares
// with the default one.
TEST(QuorlTalk, MarksRepliesOutOfStepAndBrokenBlocksPerChannel) {
  // Session 7 appears first and becomes S1, session 9 becomes S2. Their calls are mixed on
  // purpose: pairing is per channel, so the pending query of S1 must survive the traffic of S2
  // between calls 3 and 9.
  ConversationCapture capture;
  capture.Write(7, "*IDN?\n")
      .Write(7, "*RST\n")  // 2: the query of 1 had no answer
      .Read(7, "ACME\n")   // 3: the answer to 1, late
      .Write(9, ":CURV?\n")
      .Read(9, "#210abc\n")  // 5: cut at a line feed
      .Other(9, "viSetAttribute", 0xBFFF001D)
      .Write(9, "MEAS?\n")
      .Read(9, "", 0xBFFF0015)  // 8: timed out
      .Read(7, "x\n");          // 9: again not asked
  // Call 3 carries no mark although it is late: *RST asks nothing, so *IDN? is still the last
  // query sent. In call 5 the header #210 announces 10 bytes, but just "abc" and the line feed
  // follow, hence "after 4 bytes".
  const std::string path = WriteTempFile("out-of-step.jsonl", capture.Text());
  const auto result = RunQuorl({"talk", path});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                "     1  S1 -> *IDN?",
                "     2  S1 -> *RST  ! the query of call 1 got no answer",
                "     3  S1 <- ACME",
                "     4  S2 -> :CURV?",
                "     5  S2 <- <block of 10 bytes, ended early at a line feed after 4 bytes "
                "(termination character on?)>",
                "     6  S2 !! viSetAttribute VI_ERROR_NSUP_ATTR after 0.0 ms",
                "     7  S2 -> MEAS?",
                "     8  S2 !! viRead VI_ERROR_TMO after 0.0 ms",
                "     9  S1 <- x  ! a reply with no query before it",
            }));
  // Calls 4 to 8 belong to S2, which gives the five lines.
  const auto channel = RunQuorl({"talk", "--channel", "S2", path});
  EXPECT_EQ(channel.status, 0);
  EXPECT_EQ(Lines(channel.out).size(), 5u);
  // The malformed name is refused with status 2. A well-formed resource that the capture lacks
  // gets a different message, tested further below.
  const auto bad = RunQuorl({"talk", "--channel", "0x2", path});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("not a channel"), std::string::npos) << bad.err;
}

// Replies pair with queries in order: a query never read puts every reply
// after it one behind, until a read answers the last query sent.
TEST(QuorlTalk, MarksEveryReplyOneBehindUntilTheConversationIsInStepAgain) {
  // Two queries go out before the first read, so the replies lag by one: call 3 answers 1, call 5
  // answers 2, call 7 answers 4. The extra read, call 8, takes the answer to 6 and uses up the
  // backlog. Calls 9 and 10 then pair without a mark, and call 11 finds no query left.
  ConversationCapture capture;
  capture.Write(1, "*IDN?\n")
      .Write(1, "MEAS?\n")
      .Read(1, "ACME\n")
      .Write(1, "MEAS?\n")
      .Read(1, "1.0\n")
      .Write(1, "MEAS?\n")
      .Read(1, "2.0\n")
      .Read(1, "3.0\n")  // 8: answers 6, the last query: in step
      .Write(1, "MEAS?\n")
      .Read(1, "4.0\n")
      .Read(1, "x\n");
  const std::string path = WriteTempFile("behind.jsonl", capture.Text());
  const auto result = RunQuorl({"talk", path});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                "     1  S1 -> *IDN?",
                "     2  S1 -> MEAS?  ! the query of call 1 got no answer",
                "     3  S1 <- ACME  ! out of step: answers the query of call 1 (*IDN?)",
                "     4  S1 -> MEAS?",
                "     5  S1 <- 1.0  ! out of step: answers the query of call 2 (MEAS?)",
                "     6  S1 -> MEAS?",
                "     7  S1 <- 2.0  ! out of step: answers the query of call 4 (MEAS?)",
                "     8  S1 <- 3.0",
                "     9  S1 -> MEAS?",
                "    10  S1 <- 4.0",
                "    11  S1 <- x  ! a reply with no query before it",
            }));
  // There is one JSON line per call here, so index 2 is call 3 and index 7 is call 8.
  const auto json = Lines(RunQuorl({"talk", "--json", path}).out);
  ASSERT_EQ(json.size(), 11u);
  EXPECT_NE(json[2].find(R"("query": 1, "latency": 2, "out_of_step": "answers an earlier query")"),
            std::string::npos)
      << json[2];
  // The closing brace belongs to the pattern: with nothing after the latency, the line cannot
  // carry an out_of_step member.
  EXPECT_NE(json[7].find(R"("query": 6, "latency": 2})"), std::string::npos) << json[7];
}

// Each channel is named by the resource it was opened by, where it first
// appears; a session's name used again after a close is a new channel.
TEST(QuorlTalk, NamesChannelsByTheirResourcesAndSelectsThemByResource) {
  // Two sessions share this resource, so selecting by it has to return two channels, not the first
  // match.
  const std::string lan = "TCPIP0::192.168.0.5::inst0::INSTR";
  ConversationCapture capture;
  capture.Open(7, lan)
      .Open(9, lan)
      .Open(11, "ASRL1::INSTR")
      .Write(7, "*IDN?\n")
      .Read(7, "A\n")
      .Write(9, "*IDN?\n")
      .Read(9, "B\n")
      .Write(11, "X\n")
      .Open(7, "GPIB0::5::INSTR")
      .Write(7, "*RST\n");
  // Session 7 is opened a second time as call 9, with another resource, and from there on is S4
  // instead of S1.
  const std::string path = WriteTempFile("resources.jsonl", capture.Text());
  const auto result = RunQuorl({"talk", path});
  EXPECT_EQ(result.status, 0) << result.err;
  // The lines are not in order of call number: an opening is held back until its channel's first
  // message, so call 2 comes after call 5. The selections below slice this list by position, so a
  // line added or moved here changes their ranges too.
  const std::vector<std::string> all{
      "     1  S1 = " + lan,       "     4  S1 -> *IDN?", "     5  S1 <- A",
      "     2  S2 = " + lan,       "     6  S2 -> *IDN?", "     7  S2 <- B",
      "     3  S3 = ASRL1::INSTR", "     8  S3 -> X",     "     9  S4 = GPIB0::5::INSTR",
      "    10  S4 -> *RST",
  };
  EXPECT_EQ(Lines(result.out), all);
  const auto both = RunQuorl({"talk", "--channel", lan, path});
  EXPECT_EQ(both.status, 0) << both.err;
  // The first six lines are those of S1 and S2, the two channels opened by the shared resource.
  EXPECT_EQ(Lines(both.out), std::vector<std::string>(all.begin(), all.begin() + 6));
  EXPECT_EQ(Lines(RunQuorl({"talk", "--channel", "S4", path}).out),
            std::vector<std::string>(all.begin() + 8, all.end()));
  const auto json = Lines(RunQuorl({"talk", "--json", "--channel", "GPIB0::5::INSTR", path}).out);
  ASSERT_EQ(json.size(), 2u);
  // 89 characters reach just past the "time" key, which leaves its value out of the comparison.
  EXPECT_EQ(
      json[0].substr(0, 89),
      R"({"call": 9, "channel": "S4", "resource": "GPIB0::5::INSTR", "direction": "opened", "time")");
  EXPECT_NE(json[1].find(R"("resource": "GPIB0::5::INSTR", "direction": "sent")"),
            std::string::npos);
  // A name that no channel was opened by says so once the capture is read.
  const auto none = RunQuorl({"talk", "--channel", "TCPIP0::192.168.0.6::inst0::INSTR", path});
  // Whether a resource exists is known only at the end of the capture, yet nothing may have been
  // printed by then.
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "quorl: --channel: \"TCPIP0::192.168.0.6::inst0::INSTR\" is not a channel (S1, S2, "
            "...) nor the resource of one in the capture\n");
}

// Formatted I/O made of nested writes and reads shows once, as they show
// it; a read that timed out with nothing is a failure, after which the
// conversation is in step.
TEST(QuorlTalk, ShowsFormattedIoOnceAndATimedOutReadAsAFailure) {
  // Printf makes calls 1 and 2, Queryf calls 3 to 5. The outer calls 1 and 3 are missing from the
  // output, since their nested writes and reads already show the text.
  ConversationCapture capture;
  capture.Printf(3, "*RST\n")
      .Queryf(3, "*IDN?\n", "ACME\n")
      .Write(3, "MEAS?\n")
      .Read(3, "", 0xBFFF0015)
      .Write(3, "MEAS?\n")
      .Read(3, "1.5\n");
  // The timeout in call 7 drops the query of call 6. Were it still pending, the query or the reply
  // that follows, calls 8 and 9, would be marked.
  const auto result = RunQuorl({"talk", WriteTempFile("formatted.jsonl", capture.Text())});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(result.out), (std::vector<std::string>{
                                   "     2  S1 -> *RST",
                                   "     4  S1 -> *IDN?",
                                   "     5  S1 <- ACME",
                                   "     6  S1 -> MEAS?",
                                   "     7  S1 !! viRead VI_ERROR_TMO after 0.0 ms",
                                   "     8  S1 -> MEAS?",
                                   "     9  S1 <- 1.5",
                               }));
}

TEST(QuorlTalk, PutsTogetherABlockReadInPartsAndSaysWhenTheCaptureEndsInside) {
  // Three blocks, each announcing 5 bytes by #15. The first comes in three reads, calls 2 to 4,
  // shown as one line under the range 2-4. The second has "fg" beyond its five bytes, 2 extra, the
  // closing line feed not counted. The third stops after "ab", and no later read completes it.
  ConversationCapture capture;
  capture.Write(3, ":WAV?\n")
      .Read(3, "#15", 0x3FFF0006, 3)
      .Read(3, "abcde", 0x3FFF0006, 5)
      .Read(3, "\n")
      .Write(3, ":WAV?\n")
      .Read(3, "#15abcdefg\n")
      .Write(3, ":WAV?\n")
      .Read(3, "#15ab", 0x3FFF0006, 4);
  const auto result = RunQuorl({"talk", WriteTempFile("parts.jsonl", capture.Text())});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                "     1  S1 -> :WAV?",
                "   2-4  S1 <- <block of 5 bytes>",
                "     5  S1 -> :WAV?",
                "     6  S1 <- <block of 5 bytes, 2 extra bytes after it>",
                "     7  S1 -> :WAV?",
                "     8  S1 <- <block of 5 bytes, short: 2 received>  (the capture ends inside it)",
            }));
}

// A plug-in with the factory and entry but not the extension: the fixture
// built from the VISA plug-in's objects without its extension's entry.
TEST(QuorlTalk, APlugInWithoutTheExtensionRefusesTalkAndDiffButListsAsBefore) {
  // The plug-in is found through the build's QUORL_BIN_DIR, but the capture's path is relative, so
  // the test has to run in the directory that holds examples.
  const std::string plugin = std::string(QUORL_BIN_DIR) + "/libplain_visa_plugin.so";
  const std::string capture = "examples/visa-session.jsonl";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--plugin", plugin, "talk",  capture},
           { "--plugin",    plugin, "diff", capture, capture},
  }) {
    // Both commands need conversations, so both must fail with status 2 before they print a line.
    const auto result = RunQuorl(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("the format plug-in does not offer conversations"), std::string::npos)
        << result.err;
  }
  // The default plug-in's output is the reference, so these checks hold when the listing format
  // changes, as long as both plug-ins follow.
  for (const char* command : {"list", "export"}) {
    const auto plain = RunQuorl({"--plugin", plugin, command, capture});
    const auto full = RunQuorl({command, capture});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, full.out) << command;
  }
  const auto props = RunQuorl({"--plugin", plugin, "props", capture, "12"});
  EXPECT_EQ(props.status, 0) << props.err;
  EXPECT_EQ(props.out, RunQuorl({"props", capture, "12"}).out);
}

}  // namespace
