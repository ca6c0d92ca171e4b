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

TEST(QuorlTalk, TellsTheExampleSessionAsADialogue) {
  const auto result = RunQuorl({"talk", "examples/visa-session.jsonl"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Lines(result.out), (std::vector<std::string>{
                                   "    11  S1 -> *IDN?",
                                   "    12  S1 <- ACME Test,Model 4200,SN1A2B3C,2.1.7",
                                   "    13  S1 -> *CLS;*ESE 1;*SRE 32",
                                   "    15  S1 -> :INIT;*OPC",
                                   "    16  S1 !! viWaitOnEvent VI_ERROR_TMO after 2000.5 ms",
                                   "    23  S1 -> :WAV:DATA?",
                                   " 24-26  S1 <- <block of 400 bytes>",
                               }));
}

TEST(QuorlTalk, TellsOnlyTheCallsTheFilterSelects) {
  const auto result = RunQuorl(
      {"talk", "--filter", "call=12-16 || function=viRead", "examples/visa-session.jsonl"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(result.out), (std::vector<std::string>{
                                   "    12  S1 <- ACME Test,Model 4200,SN1A2B3C,2.1.7  ! a reply "
                                   "with no query before it",
                                   "    13  S1 -> *CLS;*ESE 1;*SRE 32",
                                   "    15  S1 -> :INIT;*OPC",
                                   "    16  S1 !! viWaitOnEvent VI_ERROR_TMO after 2000.5 ms",
                                   " 24-26  S1 <- <block of 400 bytes>  ! a reply with no query "
                                   "before it",
                               }));
  const auto bad = RunQuorl({"talk", "--filter", "call=", "examples/visa-session.jsonl"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
}

TEST(QuorlTalk, GivesEachMessageAsJsonAndDumpsBlocksOnRequest) {
  const auto json = RunQuorl({"talk", "--json", "examples/visa-session.jsonl"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0],
            "{\"call\": 11, \"channel\": \"S1\", \"direction\": \"sent\", \"text\": "
            "\"*IDN?\\u000A\", \"status\": \"\"}");
  EXPECT_EQ(lines[4],
            "{\"call\": 16, \"channel\": \"S1\", \"direction\": \"failure\", \"function\": "
            "\"viWaitOnEvent\", \"status\": \"VI_ERROR_TMO\", \"duration_us\": 2000511}");
  EXPECT_EQ(lines[6],
            "{\"call\": 24, \"last_call\": 26, \"channel\": \"S1\", \"direction\": \"received\", "
            "\"text\": \"#3400\\u000A\", \"status\": \"\", \"block\": {\"declared\": 400, "
            "\"received\": 400, \"problem\": \"none\"}}");

  const auto dump = RunQuorl({"talk", "--blocks", "examples/visa-session.jsonl"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  const auto dumped = Lines(dump.out);
  ASSERT_EQ(dumped.size(), 7u + 25u);  // 400 bytes, 16 a line
  EXPECT_EQ(dumped[7], "        00000000:  E0 2E E7 2C 2D 28 0D 21 06 18 B4 0D C1 02 E0 F7");
  EXPECT_EQ(dumped.back(), "        00000180:  A3 FD F9 FE 57 00 A9 01 D8 02 D4 03 8D 04 FA 04");
}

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
