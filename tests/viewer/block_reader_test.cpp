// Reading a capture in blocks of whole lines, from streams that deliver a
// few bytes at a time, lines longer than a block, and streams that fail.
#include "viewer/capture/block_reader.h"

#include <gtest/gtest.h>

#include "tests/support/trickle_input.h"

#include <algorithm>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace {

using quorl::capture::BlockReader;
using quorl::capture::TextBuffer;
using quorl_test::CTrickle;

// Everything the reader gives, block after block, and how many blocks.
struct tRead {
  std::string lines;
  size_t blocks = 0;
  bool failed = false;
};

tRead ReadAll(CTrickle& trickle) {
  std::istream in(&trickle);
  BlockReader reader(in);
  TextBuffer text;
  tRead read;
  size_t end = 0;
  while (reader.Read(text, end)) {
    const std::string_view block(text.data(), end);
    // Whole lines, with room after them for the parser.
    EXPECT_TRUE(block.ends_with('\n') || reader.Exhausted());
    EXPECT_GE(text.size(), end + BlockReader::kPadding);
    read.lines.append(block);
    ++read.blocks;
  }
  read.failed = reader.Failed();
  return read;
}

TEST(BlockReader, GivesWholeLinesHoweverTheStreamDeliversThem) {
  std::string text;
  for (int line = 0; line < 20000; ++line) text += "{\"line\": " + std::to_string(line) + "}\n";
  text += std::string(300 << 10, 'x') + "\n";  // longer than a block
  text += "last, without a line feed";
  for (const size_t step : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
    SCOPED_TRACE(step);
    CTrickle trickle(text, step);
    const tRead read = ReadAll(trickle);
    EXPECT_TRUE(read.lines == text);
    EXPECT_GT(read.blocks, 1u);
    EXPECT_FALSE(read.failed);
  }
}

TEST(BlockReader, AStreamThatFailsKeepsTheLinesItDelivered) {
  const std::string text = "one\ntwo\nthree\nfour\n";
  CTrickle trickle(text, 3, text.find("thr") + 2);  // inside "three"
  const tRead read = ReadAll(trickle);
  EXPECT_EQ(read.lines, "one\ntwo\n");
  EXPECT_TRUE(read.failed);
}

TEST(BlockReader, AFirstLineLongerThanItsBoundIsRefused) {
  for (const std::string& text : {std::string(100000, '{'), std::string(70000, 'a') + "\nb\n"}) {
    CTrickle trickle(text, 1000);
    std::istream in(&trickle);
    BlockReader reader(in);
    TextBuffer block;
    size_t end = 0;
    EXPECT_FALSE(reader.Read(block, end, 65536));
    EXPECT_TRUE(reader.TooLong());
  }
  CTrickle shortLine("header\n" + std::string(100000, 'r') + "\n", 1000);
  std::istream in(&shortLine);
  BlockReader reader(in);
  TextBuffer block;
  size_t end = 0;
  EXPECT_TRUE(reader.Read(block, end, 65536));
  EXPECT_FALSE(reader.TooLong());
}

}  // namespace
