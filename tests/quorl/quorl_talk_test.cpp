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

TEST(QuorlTalk, MarksRepliesOutOfStepAndBrokenBlocksPerChannel) {
  ConversationCapture capture;
  capture.Write(7, "*IDN?\n")
      .Write(7, "*RST\n")  // 2: the query of 1 had no answer
      .Read(7, "ACME\n")   // 3: no query before it
      .Write(9, ":CURV?\n")
      .Read(9, "#210abc\n")  // 5: cut at a line feed
      .Other(9, "viSetAttribute", 0xBFFF001D)
      .Write(9, "MEAS?\n")
      .Read(9, "", 0xBFFF0015)  // 8: timed out
      .Read(7, "x\n");          // 9: again not asked
  const std::string path = WriteTempFile("out-of-step.jsonl", capture.Text());
  const auto result = RunQuorl({"talk", path});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                "     1  S1 -> *IDN?",
                "     2  S1 -> *RST  ! the query of call 1 got no answer",
                "     3  S1 <- ACME  ! a reply with no query before it",
                "     4  S2 -> :CURV?",
                "     5  S2 <- <block of 10 bytes, ended early at a line feed after 4 bytes "
                "(termination character on?)>",
                "     6  S2 !! viSetAttribute VI_ERROR_NSUP_ATTR after 0.0 ms",
                "     7  S2 -> MEAS?",
                "     8  S2 <-   VI_ERROR_TMO",
                "     9  S1 <- x  ! a reply with no query before it",
            }));
  const auto channel = RunQuorl({"talk", "--channel", "S2", path});
  EXPECT_EQ(channel.status, 0);
  EXPECT_EQ(Lines(channel.out).size(), 5u);
  const auto bad = RunQuorl({"talk", "--channel", "0x2", path});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("not a channel"), std::string::npos) << bad.err;
}

TEST(QuorlTalk, PutsTogetherABlockReadInPartsAndSaysWhenTheCaptureEndsInside) {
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
  const std::string plugin = std::string(QUORL_BIN_DIR) + "/libplain_visa_plugin.so";
  const std::string capture = "examples/visa-session.jsonl";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--plugin", plugin, "talk",  capture},
           { "--plugin",    plugin, "diff", capture, capture},
  }) {
    const auto result = RunQuorl(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("the format plug-in does not offer conversations"), std::string::npos)
        << result.err;
  }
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
