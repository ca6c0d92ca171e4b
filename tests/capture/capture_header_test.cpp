// The capture reader: the header line, and a file that cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>

#include "tests/capture/capture_reading.h"

namespace quorl {
namespace {

using namespace capture_test;

// Each row is a whole capture, and the outcome is either a good header or one exact fatal message.
// The header must be the very first line, so even a blank line before it is refused. The version
// must be a plain integer: "1" and 1.0 fail, and so does a repeated version field whose two values
// agree. Field order, a carriage return, a missing line feed and a leading UTF-8 byte order mark
// make no difference.
TEST(CaptureReaderTest, TheHeaderMustComeFirst) {
  struct tCase {
    std::string capture;
    std::string fatal;  // empty: the header is good
  };
  const std::string record = kGoodLine + "\n";
  // The binary row splits its literal after \x7F because E is a hexadecimal digit and would be
  // taken into the escape. Its length of 6 is given because the bytes 7F 45 4C 46 00 01 contain a
  // zero, where a plain literal would be cut.
  const tCase cases[] = {
      {"",                                                                  "c.jsonl: error: empty file, no capture header"},
      {record,                                                              kNotCapture                                    },
      {"\n" + kHeader + record,                                             kNotCapture                                    },
      {"  \n" + kHeader + record,                                           kNotCapture                                    },
      {"{\"format\": \"quorl-capture\"}\n",                                 kNotCapture                                    },
      {"{\"version\": 1}\n",                                                kNotCapture                                    },
      {"{\"format\": \"quorl\", \"version\": 1}\n",                         kNotCapture                                    },
      {"{\"format\": \"quorl-capture\", \"version\": \"1\"}\n",             kNotCapture                                    },
      {"{\"format\": \"quorl-capture\", \"version\": 1.0}\n",               kNotCapture                                    },
      {"{\"format\": \"quorl-capture\", \"version\": 1, \"version\": 1}\n", kNotCapture                                    },
      {"{\"format\": \"quorl-capture\", \"version\": 1} x\n",               kNotCapture                                    },
      {"[\"quorl-capture\", 1]\n",                                          kNotCapture                                    },
      {std::string("\x7F"
                   "ELF\0\1",                                        6),
       kNotCapture},
      {"{\"format\": \"quorl-capture\", \"version\": 2}\n" + record,
       "c.jsonl:1: error: capture version 2 is not supported; this reader reads version 1"                                                      },
      {"{\"format\": \"quorl-capture\", \"version\": 0}\n",
       "c.jsonl:1: error: capture version 0 is not supported; this reader reads version 1"         },
      {kHeader + record,                                                                   ""                                                                                         },
      {kHeader,                                                                   ""                  },
      {"{\"format\": \"quorl-capture\", \"version\": 1}",                                                                   ""                                               },
      {"{\"version\":1,\"format\":\"quorl-capture\"}\r\n" + record,                                                                   ""        },
      {"\xEF\xBB\xBF" + kHeader + record,                                                                   ""                                                                         },
  };
  for (const tCase& row : cases) {
    SCOPED_TRACE(row.capture);
    const tRead read = Read(row.capture);
    EXPECT_EQ(read.header, row.fatal.empty());
    EXPECT_EQ(read.fatal, row.fatal);
    EXPECT_EQ(read.diagnostics, "");
    // A record is expected only behind a good header: the version 2 row ends with the record too,
    // yet gives 0 because reading stops at the header.
    const size_t records = row.fatal.empty() && row.capture.ends_with(record) ? 1 : 0;
    EXPECT_EQ(read.records.size(), records);
  }
}

// The unknown field holds an object with an array inside, so the reader has to step over a nested
// value and still accept the header with a warning only.
TEST(CaptureReaderTest, HeaderFieldsOfNewerCapturesAreWarnedAbout) {
  const tRead read =
      Read("{\"format\": \"quorl-capture\", \"version\": 1, \"host\": {\"os\": []}}\n");
  EXPECT_TRUE(read.header);
  EXPECT_EQ(read.diagnostics, "c.jsonl:1: warning: unknown field \"host\"\n");
}

TEST(CaptureReaderTest, FailsWhenTheFileCannotBeRead) {
  // Opening fails, which leaves the stream in a failed state. That has to read differently from an
  // empty file, and the message has no line number as no line was read.
  std::ifstream missing("/nonexistent/capture.jsonl");
  const tRead unopened = ReadFrom(missing);
  EXPECT_FALSE(unopened.header);
  EXPECT_EQ(unopened.fatal, "c.jsonl: error: cannot read the file");

  // A device that fails after the header and one record.
  class tFailingBuffer : public std::streambuf {
   public:
    // The string is moved into the member before setg runs, so the get area points at storage that
    // lives as long as the buffer. It spans all the data, so underflow is first reached when every
    // byte is used up.
    explicit tFailingBuffer(std::string data) : m_data(std::move(data)) {
      setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

   protected:
    // The input functions of std::istream catch this exception and set badbit. Returning end of
    // file here would look like an ordinary end of the capture.
    int_type underflow() override { throw std::runtime_error("device gone"); }

   private:
    std::string m_data;
  };
  tFailingBuffer buffer(kHeader + kGoodLine + "\n");
  std::istream in(&buffer);
  const tRead failed = ReadFrom(in);
  EXPECT_TRUE(failed.header);
  EXPECT_EQ(failed.records.size(), 1u);
  EXPECT_EQ(failed.fatal, "c.jsonl:3: error: cannot read the file");
  // A device failure is told through the fatal text and is not counted among the record errors.
  EXPECT_EQ(failed.errors, 0);
}

}  // namespace
}  // namespace quorl
