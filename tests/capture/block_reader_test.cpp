// Reading a capture in blocks of whole lines, from streams that deliver a
// few bytes at a time, lines longer than a block, and streams that fail.
#include "capture/block_reader.h"

#include <gtest/gtest.h>

#include "tests/support/trickle_input.h"

#include <algorithm>
#include <cstdio>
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

// What the reader gives with each rejected line in its place, for a bound
// of maxLine: "<too long>" or "<byte N 0xXX>".
std::string Transcript(CTrickle& trickle, size_t maxLine) {
  std::istream in(&trickle);
  BlockReader reader(in);
  TextBuffer text;
  std::string transcript;
  size_t end = 0;
  for (;;) {
    if (reader.Read(text, end, maxLine)) {
      transcript.append(text.data(), end);
      continue;
    }
    const BlockReader::tRejection& rejection = reader.Rejection();
    if (rejection.why == BlockReader::tRejection::eWhy::kNone) break;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", rejection.byte);
    transcript += reader.TooLong()
                      ? std::string("<too long>\n")
                      : "<byte " + std::to_string(rejection.at + 1) + " " + byte + ">\n";
  }
  EXPECT_TRUE(reader.Exhausted());
  return transcript;
}

// A line that grows past the bound, or past a block with a byte no record
// holds, is rejected before it ends; its rest is passed over, and the lines
// after it come as they are, however the stream delivers them.
TEST(BlockReader, ALineThatCannotBeARecordIsPassedOverToTheNextLine) {
  constexpr size_t kBound = 1 << 20;
  // Each line goes on past where it is rejected further than the block may
  // grow in one fill: a line that ends in the same fill is the parser's.
  const std::string controlled =
      std::string(BlockReader::kBlockSize + 10, 'y') + '\x01' + std::string(kBound, 'y') + "\n";
  const size_t tooLong = kBound + 2 * BlockReader::kBlockSize;
  // Blanks, DEL and UTF-8 a long line may hold, at every place in a word.
  std::string allowed;
  for (int k = 0; k < 8; ++k) allowed += std::string(k, 'w') + "\t\r\x7F\xC3\xA9\xF4\x8F\xBF\xBF";
  const std::string held = std::string(BlockReader::kBlockSize, 'w') + allowed +
                           std::string(BlockReader::kBlockSize, 'w') + allowed + "\n";
  const std::string text = "a\n" + std::string(tooLong, 'x') + "\nb\n" + controlled + "c\n" +
                           std::string(tooLong, '\0') + "\n" + held + std::string(tooLong, 'z');
  const std::string expected = "a\n<too long>\nb\n<byte " +
                               std::to_string(BlockReader::kBlockSize + 11) +
                               " 0x01>\nc\n<byte 1 0x00>\n" + held + "<too long>\n";
  for (const size_t step : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
    SCOPED_TRACE(step);
    CTrickle trickle(text, step);
    EXPECT_EQ(Transcript(trickle, kBound), expected);
  }
  // Short lines keep their bytes, whatever they are, for the parser to
  // reject with its own reasons.
  const std::string shortLines = "a\x01\nb\xFF\n";
  CTrickle trickle(shortLines, 1);
  EXPECT_EQ(Transcript(trickle, kBound), shortLines);
}

}  // namespace
