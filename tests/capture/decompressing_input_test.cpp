// Reading captures compressed with gzip or zstd, recognised by their first
// bytes: whole, in members or frames one after the other, delivered a few
// bytes at a time, cut short, and corrupt.
#include "capture/decompressing_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "tests/support/compressed.h"
#include "tests/support/trickle_input.h"

namespace {

using quorl::capture::CorruptStream;
using quorl::capture::DecompressingInput;
using quorl_test::CTrickle;
using quorl_test::tCompression;
using eCoding = DecompressingInput::eCoding;

// Everything the stream gives, as the capture reader takes it.
struct tDecoded {
  std::string text;
  bool corrupt = false;
  eCoding coding = eCoding::kUnknown;
  std::string corruption;
};

tDecoded DecodeAll(const std::string& bytes, size_t step) {
  CTrickle source(bytes, step);
  DecompressingInput input(&source);
  tDecoded decoded;
  char block[4096];
  try {
    for (;;) {
      const std::streamsize available = input.in_avail();
      if (available > 0) {
        decoded.text.append(block, static_cast<size_t>(input.sgetn(
                                       block, std::min<std::streamsize>(available, sizeof block))));
        continue;
      }
      if (input.sgetc() == std::streambuf::traits_type::eof()) break;
    }
  } catch (const CorruptStream&) {
    decoded.corrupt = true;
  }
  decoded.coding = input.Coding();
  decoded.corruption = input.Corruption();
  return decoded;
}

std::string Records(int from, int count) {
  std::string text;
  for (int n = from; n < from + count; ++n)
    text += "{\"call\": " + std::to_string(n) + ", \"phase\": \"in\", \"values\": []}\n";
  return text;
}

struct tCoding {
  const char* name;
  eCoding coding;
  std::function<std::string(const std::string&)> compress;
};

const tCoding kCodings[] = {
    {"plain", eCoding::kPlain, [](const std::string& text) { return text; }                  },
    {"gzip",  eCoding::kGzip,  [](const std::string& text) { return quorl_test::Gzip(text); }},
    {"zstd",  eCoding::kZstd,  [](const std::string& text) { return quorl_test::Zstd(text); }},
};

TEST(DecompressingInput, GivesTheTextHoweverItIsCompressedAndDelivered) {
  // Long enough for several output blocks; then a member or frame per record,
  // as gzip and zstd append them.
  const std::string whole = Records(1, 30000);
  const std::string small = Records(1, 50);
  for (const tCoding& coding : kCodings) {
    SCOPED_TRACE(coding.name);
    std::string members;
    for (int n = 1; n <= 50; ++n) members += coding.compress(Records(n, 1));
    for (const size_t step : {size_t{1}, size_t{5}, size_t{4096}, size_t{1} << 20}) {
      SCOPED_TRACE(step);
      const tDecoded one = DecodeAll(coding.compress(whole), step);
      EXPECT_EQ(one.coding, coding.coding);
      EXPECT_FALSE(one.corrupt);
      EXPECT_TRUE(one.text == whole);
      const tDecoded many = DecodeAll(members, step);
      EXPECT_FALSE(many.corrupt);
      EXPECT_EQ(many.text, small);
    }
  }
}

TEST(DecompressingInput, ShortAndEmptyInputsReadAsTheyAre) {
  for (const std::string text : {"", "{", "\x1F", "{\"a\"\n"}) {
    const tDecoded decoded = DecodeAll(text, 1);
    EXPECT_EQ(decoded.text, text);
    EXPECT_FALSE(decoded.corrupt);
  }
  EXPECT_EQ(DecodeAll(quorl_test::Gzip(""), 3).text, "");
  EXPECT_EQ(DecodeAll(quorl_test::Zstd(""), 3).text, "");
}

// props on a pipe shows a call once its output record is in: a record's
// member or frame is given out whole without the stream reading further,
// which here would fail.
TEST(DecompressingInput, GivesARecordWithoutWaitingForMoreInput) {
  const std::string first = Records(1, 1);
  const std::string second = Records(2, 1);
  for (const tCompression& compression : quorl_test::kCompressions) {
    SCOPED_TRACE(compression.name);
    // Members one after the other, and a recorder's stream of flushed blocks.
    const std::string flushed = compression.flushed({first}, false);
    const std::pair<std::string, size_t> streams[] = {
        {compression.compress(first) + compression.compress(second),
         compression.compress(first).size()                                        },
        { compression.flushed({first, second},                                                    false), flushed.size()},
    };
    for (const auto& [bytes, firstEnd] : streams) {
      ASSERT_LT(firstEnd, bytes.size());
      CTrickle source(bytes, 3, firstEnd);
      DecompressingInput input(&source);
      std::string got(first.size(), '\0');
      EXPECT_EQ(input.sgetn(got.data(), static_cast<std::streamsize>(got.size())),
                static_cast<std::streamsize>(first.size()));
      EXPECT_EQ(got, first);
    }
  }
}

// A recorder killed within a write leaves a stream cut short: everything
// decoded up to there is given, and its end is no corruption.
TEST(DecompressingInput, AStreamCutShortEndsWhereItsDataEnds) {
  const std::string before = Records(1, 20);
  const std::string last = Records(21, 1);
  for (const tCoding& coding : kCodings) {
    if (coding.coding == eCoding::kPlain) continue;
    SCOPED_TRACE(coding.name);
    std::string bytes;
    for (int n = 1; n <= 20; ++n) bytes += coding.compress(Records(n, 1));
    const std::string tail = coding.compress(last);
    for (const size_t cut : {size_t{1}, size_t{6}, tail.size() / 2, tail.size() - 1}) {
      SCOPED_TRACE(cut);
      const tDecoded decoded = DecodeAll(bytes + tail.substr(0, cut), 7);
      EXPECT_FALSE(decoded.corrupt);
      ASSERT_TRUE(decoded.text.starts_with(before));
      EXPECT_TRUE(last.starts_with(decoded.text.substr(before.size())));
    }
  }
}

// Corrupt data stops the stream with where it was found, in the compressed
// bytes, after every record before it.
TEST(DecompressingInput, CorruptDataIsReportedWithItsOffset) {
  const std::string before = Records(1, 10);
  const std::string bad = Records(11, 200);
  for (const tCoding& coding : kCodings) {
    if (coding.coding == eCoding::kPlain) continue;
    SCOPED_TRACE(coding.name);
    const std::string good = coding.compress(before);
    std::string broken = coding.compress(bad);
    const std::string name = coding.name;
    struct tCase {
      const char* what;
      std::string bytes;
    };
    std::string flipped = broken;
    for (size_t at = flipped.size() / 3; at < flipped.size() / 3 + 8; ++at) flipped[at] ^= 0x5A;
    const tCase cases[] = {
        {"bytes changed in the data",       good + flipped},
        {                        "no member after a member", good + "not compressed at all\n"              },
 // gzip's header is 10 bytes; "g" then starts a block of no type.
        { "a header, then garbage",                  good + broken.substr(0,                                10) + "garbage"},
    };
    for (const tCase& test : cases) {
      if (coding.coding == eCoding::kZstd && test.what == cases[2].what) continue;
      SCOPED_TRACE(test.what);
      for (const size_t step : {size_t{1}, size_t{1} << 20}) {
        const tDecoded decoded = DecodeAll(test.bytes, step);
        EXPECT_TRUE(decoded.corrupt);
        EXPECT_TRUE(decoded.text.starts_with(before));
        // "corrupt gzip data at byte N of the compressed stream: ..."
        const std::string prefix = "corrupt " + name + " data at byte ";
        ASSERT_TRUE(decoded.corruption.starts_with(prefix)) << decoded.corruption;
        const size_t at = std::stoul(decoded.corruption.substr(prefix.size()));
        EXPECT_GE(at, good.size());
        EXPECT_LE(at, test.bytes.size());
        EXPECT_NE(decoded.corruption.find(" of the compressed stream: "), std::string::npos);
      }
    }
  }
}

// The decoder's memory is bounded: a zstd frame that asks for a larger
// window than it allows is refused, not allocated.
TEST(DecompressingInput, AZstdWindowPastTheBoundIsRefused) {
  const std::string text = Records(1, 3);
  EXPECT_EQ(DecodeAll(quorl_test::Zstd(text, DecompressingInput::kMostZstdWindowLog), 9).text,
            text);
  const tDecoded large =
      DecodeAll(quorl_test::Zstd(text, DecompressingInput::kMostZstdWindowLog + 3), 9);
  EXPECT_TRUE(large.corrupt);
  EXPECT_NE(large.corruption.find("zstd data at byte"), std::string::npos) << large.corruption;
}

}  // namespace
