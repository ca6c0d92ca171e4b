// The call's lines in text export: the host's line, the status line, the
// dump of the first buffer and the export marks; and the dump lines that the
// Buffer page takes from the same operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/app_settings.h"
#include "platform/module_instance.h"
#include "platform/resource_chain.h"
#include "plugins/visa/call/visa_call.h"
#include "tests/plugins/visa/call/visa_call_test_peer.h"
#include "tests/support/record_builder.h"
#include "tests/support/type_codes.h"

namespace {

using nQuorlLog210::CQuorlCallBaseImpl;
using nQuorlLog210::CVISACall;
using nQuorlLog210::CVISACallTestPeer;
using nQuorlLog210::IQuorlCall;
using nQuorlLog210::IQuorlLoggerImpl;
using quorl_test::Arg;
using quorl_test::BytesOf;
using quorl_test::LittleEndian;
using eUse = IQuorlCall::eCallExportUse;

constexpr eUse kToFile = IQuorlCall::eExportToFile;
constexpr eUse kToLog = IQuorlCall::eExportToLog;
constexpr eUse kToClipboard = IQuorlCall::eExportToClipboard;

using namespace quorl_test::type_codes;

// As wide as a full dump line. Sixteen bytes take 11 characters for the offset and its gap, 47 for
// the cells, 2 for the next gap and 16 for the text, 76 together. The 8-byte line of the Buffer
// page takes 11 + 23 + 2 + 8 = 44.
const std::string kWideSeparator(76, '-');
const std::string kNarrowSeparator(44, '-');
// Put in the strings behind those given to the call, so that a write past the end is noticed.
const std::string kUntouched = "untouched";

std::vector<uint8_t> U32(uint32_t value) {
  return LittleEndian(value, 4);
}

// Bytes that name their line: 'A' for the first perLine bytes, then 'B'...
std::vector<uint8_t> Letters(int size, int perLine = 16, char first = 'A') {
  std::vector<uint8_t> bytes;
  // With 16 per line, byte 399 is 'A' + 24 = 'Y', so a wrong offset or line shows in its letters.
  // For very long data the cast wraps the value round; the tests that use such sizes compare
  // offsets alone.
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(first + i / perLine));
  return bytes;
}

std::vector<uint8_t> Reals(const std::vector<double>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(double));
  // An empty vector may give a null data pointer, which memcpy must not get even for a size of 0.
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

const Arg kVi = {"vi", kSession, U32(1)};

// suppressMark is a property of the output record and takes away the "> " in front of exported
// lines.
IQuorlLoggerImpl Record(const std::vector<Arg>& values, int returnIndex = -1,
                        bool suppressMark = false) {
  return quorl_test::BuildRecord(
      {.functionName = "viWrite", .returnIndex = returnIndex, .suppressMark = suppressMark},
      values);
}

// An input record of the session and one buffer pair, its data at index 2.
IQuorlLoggerImpl BufferInput(uint32_t type, const std::vector<uint8_t>& data) {
  // The address and the data carry the same type code and names that differ by the asterisk, so
  // the two become a pair and the data at index 2 is noted as the call's buffer.
  const Arg address = {"buf", type, U32(0x0012FF00)};
  const Arg captured = {"*buf", type, data};
  return Record({kVi, address, captured});
}

// An output record of the status alone, the return value.
IQuorlLoggerImpl StatusOutput(uint32_t status, int returnIndex = 0, bool suppressMark = false) {
  // With a returnIndex of -1 the status is a value like any other and the export has no status
  // line.
  const Arg value = {"status", kStatus, U32(status)};
  return Record({value}, returnIndex, suppressMark);
}

// The same, the host having kept only the first and last part of fullSize
// bytes.
IQuorlLoggerImpl AbbreviatedInput(uint32_t type, const std::vector<uint8_t>& data, int fullSize) {
  // data holds both kept parts, one directly after the other, and fullSize is the length before
  // the cut. The second part's offsets are counted from the end of that: 64 bytes kept of 1000 put
  // the last 32 at 1000 - 32 = 968, 0x3C8. Index 2 is *buf in the record of BufferInput.
  IQuorlLoggerImpl record = BufferInput(type, data);
  record.SetArgAbbreviated(2, true);
  record.SetArgFullSize(2, fullSize);
  return record;
}

// The number 1 gives the "1.  " that the expected lines start with. A test that wants another one
// sets it afterwards.
void Enter(CVISACall& call, IQuorlLoggerImpl record) {
  bool accepted = false;
  call.SetNumber(1);
  call.ProcessLoggerInput(&record, accepted);
  call.FormatCallDescriptionInput();
}

void Return(CVISACall& call, IQuorlLoggerImpl record) {
  call.ProcessLoggerMatchingOutput(&record);
  call.FormatCallDescriptionOutput();
}

// Exports into given lines (the count the call asks for when given is -1),
// each starting as prefill, and checks that no string past them is touched.
std::vector<std::string> Export(const CVISACall& call, eUse use, int given = -1,
                                const std::string& prefill = "") {
  // With -1 the call's own count is used, which checks that count and the filling of the lines
  // against each other. A smaller number shows what happens when the room is short.
  const int count = given < 0 ? call.GetNumberOfLinesToExport(use) : given;
  std::vector<std::string> lines(static_cast<size_t>(count), prefill);
  lines.push_back(kUntouched);
  lines.push_back(kUntouched);
  // Told of count lines, though the vector holds two more. A string written one or two places too
  // far is caught here instead of spoiling memory.
  call.FormatForOutput(lines.data(), count, use);
  EXPECT_EQ(lines[static_cast<size_t>(count)], kUntouched) << "wrote past the lines given";
  EXPECT_EQ(lines[static_cast<size_t>(count) + 1], kUntouched) << "wrote past the lines given";
  // Takes the two guard strings off again, so that a test compares just the lines that the call
  // was given.
  lines.resize(static_cast<size_t>(count));
  return lines;
}

// The Buffer page's dump of the call's first buffer into room lines.
std::vector<std::string> NarrowDump(const CVISACall& call, int room, std::string& header) {
  std::vector<std::string> lines(static_cast<size_t>(room));
  lines.push_back(kUntouched);
  // Index 0 is the buffer noted first, the same one that the text export dumps.
  const CVISACall::tBufferInfo* buffer = CVISACallTestPeer::Buffer(call, 0);
  EXPECT_NE(buffer, nullptr);
  // This call is given no line count, so room has to match what the dump will need. The extra
  // string behind the lines shows whether it did.
  CVISACallTestPeer::DataList(call, lines.data(), header, buffer, true, -1);
  EXPECT_EQ(lines.back(), kUntouched) << "wrote past the lines given";
  lines.pop_back();
  return lines;
}

std::string Offset(unsigned long offset) {
  char text[16];
  // Eight upper-case digits with leading zeros, as in the first column of a dump line; offset 400
  // becomes 00000190.
  std::snprintf(text, sizeof text, "%08lX", offset);
  return text;
}

// count offset columns from first, step apart.
std::vector<std::string> Offsets(unsigned long first, unsigned long step, int count) {
  // Offsets(0xB1, 0x10, 3) gives 000000B1, 000000C1 and 000000D1. The step is the number of
  // elements in a line, not of bytes.
  std::vector<std::string> offsets;
  for (int i = 0; i < count; ++i)
    offsets.push_back(Offset(first + step * static_cast<unsigned long>(i)));
  return offsets;
}

// The string table that the plug-in's module carries is not linked into the
// test program; the program's own module gives the same header texts here.
const tStringResource kHeaderStrings[] = {
    {43001, "Buffer Contents"              },
    {43002, "Buffer Contents (Abbreviated)"},
};
// The 2 is the number of strings above and has to be changed with them.
const tResourceTable kHeaderTable = {kHeaderStrings, 2};

// Gives each test known settings and header texts. Both are state shared by the whole program, so
// what was there before is kept and put back.
class VisaCallExport : public ::testing::Test {
 protected:
  // The old values are read before they are replaced. Without the setting at false the dumps would
  // be left out; without the module the header texts would not be found.
  void SetUp() override {
    m_omit = CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents;
    CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents = false;
    m_program = AfxGetInstanceHandle();
    m_module.resources = &kHeaderTable;
    AfxSetAppInstance(&m_module);
  }
  // m_module is a member of this fixture. The program's own module must be in place again before
  // the fixture is destroyed, or the global pointer would point to a dead object.
  void TearDown() override {
    AfxSetAppInstance(m_program);
    CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents = m_omit;
  }

 private:
  bool m_omit = false;
  HINSTANCE m_program = nullptr;
  tModuleInstance m_module;
};

// Clipboard export of a written buffer that needs more lines than the 22
// that the dump may take: its start, a separator, its end.
TEST_F(VisaCallExport, AClipboardDumpIsCutToTwentyTwoLines) {
  CVISACall call;
  // clang-format off
  const std::vector<Arg> input = {kVi,
                                     {"buf", kPUInt8, U32(0x0012FF00)},
                                     {"*buf", kPUInt8, Letters(400)},
                                     {"count", kUInt32, U32(400)},
                                     {"retCount", kPUInt32, U32(0x0012FF10)}};
  // retCount was passed as an address alone; the returned 400 takes its place, hence "400, 400" in
  // the first line.
  const std::vector<Arg> output = {{"*retCount", kUInt32, U32(400)},
                                      {"status", kStatus, U32(0)}};
  // clang-format on
  Enter(call, Record(input));
  Return(call, Record(output, 1));
  // Changed after both lines were built, and still the export says "5.": the number is added at
  // export and is not part of the description.
  call.SetNumber(5);
  // The host's line, the status line and 22 lines of dump. Those are the header and 21 more: ten
  // from the start, the separator and ten from the end. The end starts at 400 - 10 * 16 = 240,
  // 0xF0.
  ASSERT_EQ(call.GetNumberOfLinesToExport(kToClipboard), 24);
  const std::vector<std::string> expected = {
      "> 5.  viWrite (0x00000001, {0x41,0x41,...}, 400, 400)",
      "> Status: 0 (VI_SUCCESS)",
      "> Buffer Contents (Abbreviated)",
      "> 00000000:  41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41  AAAAAAAAAAAAAAAA",
      "> 00000010:  42 42 42 42 42 42 42 42 42 42 42 42 42 42 42 42  BBBBBBBBBBBBBBBB",
      "> 00000020:  43 43 43 43 43 43 43 43 43 43 43 43 43 43 43 43  CCCCCCCCCCCCCCCC",
      "> 00000030:  44 44 44 44 44 44 44 44 44 44 44 44 44 44 44 44  DDDDDDDDDDDDDDDD",
      "> 00000040:  45 45 45 45 45 45 45 45 45 45 45 45 45 45 45 45  EEEEEEEEEEEEEEEE",
      "> 00000050:  46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46  FFFFFFFFFFFFFFFF",
      "> 00000060:  47 47 47 47 47 47 47 47 47 47 47 47 47 47 47 47  GGGGGGGGGGGGGGGG",
      "> 00000070:  48 48 48 48 48 48 48 48 48 48 48 48 48 48 48 48  HHHHHHHHHHHHHHHH",
      "> 00000080:  49 49 49 49 49 49 49 49 49 49 49 49 49 49 49 49  IIIIIIIIIIIIIIII",
      "> 00000090:  4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A  JJJJJJJJJJJJJJJJ",
      "> " + kWideSeparator,
      "> 000000F0:  50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50  PPPPPPPPPPPPPPPP",
      "> 00000100:  51 51 51 51 51 51 51 51 51 51 51 51 51 51 51 51  QQQQQQQQQQQQQQQQ",
      "> 00000110:  52 52 52 52 52 52 52 52 52 52 52 52 52 52 52 52  RRRRRRRRRRRRRRRR",
      "> 00000120:  53 53 53 53 53 53 53 53 53 53 53 53 53 53 53 53  SSSSSSSSSSSSSSSS",
      "> 00000130:  54 54 54 54 54 54 54 54 54 54 54 54 54 54 54 54  TTTTTTTTTTTTTTTT",
      "> 00000140:  55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55  UUUUUUUUUUUUUUUU",
      "> 00000150:  56 56 56 56 56 56 56 56 56 56 56 56 56 56 56 56  VVVVVVVVVVVVVVVV",
      "> 00000160:  57 57 57 57 57 57 57 57 57 57 57 57 57 57 57 57  WWWWWWWWWWWWWWWW",
      "> 00000170:  58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58  XXXXXXXXXXXXXXXX",
      "> 00000180:  59 59 59 59 59 59 59 59 59 59 59 59 59 59 59 59  YYYYYYYYYYYYYYYY",
  };
  EXPECT_EQ(Export(call, kToClipboard), expected);
}

// The end of a cut dump starts where the last lines reach the last byte,
// whatever the line boundaries of the start.
TEST_F(VisaCallExport, TheEndOfACutDumpEndsWithTheLastByte) {
  CVISACall call;
  // One byte more than fits: 336 bytes would fill 21 lines, and with the header make exactly 22.
  // The 337th needs another line, so the dump is cut. Ten full lines before the end start at 337 -
  // 160 = 177, 0xB1.
  Enter(call, BufferInput(kPUInt8, Letters(337)));
  const std::vector<std::string> lines = Export(call, kToClipboard);
  // One line of the host and 22 of the dump; there is no status line, as the call has not
  // returned.
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[1], "Buffer Contents (Abbreviated)");
  EXPECT_EQ(lines[11],
            "00000090:  4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A 4A  JJJJJJJJJJJJJJJJ");
  EXPECT_EQ(lines[12], kWideSeparator);
  // The end does not follow the 16-byte steps of the start: it begins at 0xB1, so its first line
  // has fifteen bytes of one letter and one of the next.
  EXPECT_EQ(lines[13],
            "000000B1:  4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4C 4D  LLLLLLLLLLLLLLLM");
  // The last line runs from 0x141 to 0x150, which is byte 336, the last one and the single 'V'.
  EXPECT_EQ(lines[22],
            "00000141:  55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 56  UUUUUUUUUUUUUUUV");
}

TEST_F(VisaCallExport, AnExportOtherThanTheClipboardDumpsEveryLine) {
  CVISACall call;
  Enter(call, BufferInput(kPUInt8, Letters(400)));
  Return(call, StatusOutput(0));
  const std::vector<std::string> lines = Export(call, kToFile);
  // The host's line, the status, the header and 400 / 16 = 25 data lines; the limit of the
  // clipboard does not apply to a file.
  ASSERT_EQ(lines.size(), 28u);
  EXPECT_EQ(lines[2], "> Buffer Contents");
  EXPECT_EQ(lines[3],
            "> 00000000:  41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41  AAAAAAAAAAAAAAAA");
  EXPECT_EQ(lines[18],
            "> 000000F0:  50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50  PPPPPPPPPPPPPPPP");
  EXPECT_EQ(lines[27],
            "> 00000180:  59 59 59 59 59 59 59 59 59 59 59 59 59 59 59 59  YYYYYYYYYYYYYYYY");
}

TEST_F(VisaCallExport, AShortLineOfThirtyTwoBitElementsKeepsItsCells) {
  CVISACall call;
  // Forty bytes are ten elements, four to a line. The first four letters, lowest byte first, are
  // 44434241. Offsets count elements, so the lines start at 0, 4 and 8. The last line has two
  // elements, and the missing cells are filled with blanks to keep the letters in their column.
  Enter(call,
        BufferInput(kPUInt32, BytesOf(std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"))));
  const std::vector<std::string> expected = {
      "1.  viWrite (0x00000001, {0x44434241,0x48474645,...})",
      "Buffer Contents",
      "00000000:  44434241    48474645    4C4B4A49    504F4E4D     ABCDEFGHIJKLMNOP",
      "00000004:  54535251    58575655    62615A59    66656463     QRSTUVWXYZabcdef",
      "00000008:  6A696867    6E6D6C6B                             ghijklmn",
  };
  EXPECT_EQ(Export(call, kToFile), expected);
}

// Per dump, the offset column of every line: headLines lines from 0, step
// apart; when tailLines is not 0, the separator and tailLines lines from
// tailFirst (the dump is then shortened); then leftLines lines that the dump
// leaves as they were given.
struct OffsetCase {
  const char* what;
  uint32_t type;
  int size;
  int fullSize;  // 0: captured whole
  eUse use;
  unsigned long step;
  int headLines;
  unsigned long tailFirst;
  int tailLines;
  int leftLines;
};

// The tail's offset is the number of elements before it in the whole buffer. For 16-bit elements
// kept in two parts it is (1000 - 32) / 2 = 484, 0x1E4. The big capture of reals holds 100000 / 8
// = 12500 elements; ten lines of three leave 12470 before them, 0x30B6. Six reals are counted as
// 48 / 16 = 3 lines but fill 2, so one line is left.
TEST_F(VisaCallExport, OffsetsCountElementsAndFollowTheWholeBuffer) {
  const OffsetCase cases[] = {
      {"336 bytes, clipboard",      kPUInt8,  336,   0,      kToClipboard, 0x10, 21, 0,       0,  0},
      {"337 bytes, clipboard",      kPUInt8,  337,   0,      kToClipboard, 0x10, 10, 0xB1,    10, 0},
      {"400 bytes, file",           kPUInt8,  400,   0,      kToFile,      0x10, 25, 0,       0,  0},
      {"400 bytes, clipboard",      kPUInt8,  400,   0,      kToClipboard, 0x10, 10, 0xF0,    10, 0},
      {"16-bit cut",                kPUInt16, 400,   0,      kToClipboard, 8,    10, 0x78,    10, 0},
      {"32-bit cut",                kPUInt32, 400,   0,      kToClipboard, 4,    10, 0x3C,    10, 0},
      {"bytes",                     kPUInt8,  48,    0,      kToFile,      0x10, 3,  0,       0,  0},
      {"16-bit",                    kPUInt16, 48,    0,      kToFile,      8,    3,  0,       0,  0},
      {"32-bit",                    kPUInt32, 48,    0,      kToFile,      4,    3,  0,       0,  0},
      {"32-bit reals",              kPReal32, 48,    0,      kToFile,      4,    3,  0,       0,  0},
      {"64-bit",                    kPUInt64, 48,    0,      kToFile,      2,    3,  0,       0,  0},
      {"64-bit reals",              kPReal64, 48,    0,      kToFile,      3,    2,  0,       0,  1},
      {"bytes in two parts",        kPUInt8,  64,    1000,   kToFile,      0x10, 2,  0x3C8,   2,  0},
      {"16-bit in two parts",       kPUInt16, 64,    1000,   kToFile,      8,    2,  0x1E4,   2,  0},
      {"64-bit reals in two parts", kPReal64, 64,    200,    kToFile,      3,    2,  0x15,    2,  0},
      {"big capture, bytes",        kPUInt8,  65536, 100000, kToClipboard, 0x10, 10, 0x18600, 10, 0},
      {"big capture, reals",        kPReal64, 65536, 100000, kToClipboard, 3,    10, 0x30B6,  10, 0},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> expected = Offsets(0, c.step, c.headLines);
    if (c.tailLines > 0) {
      expected.push_back(kWideSeparator);
      for (const std::string& offset : Offsets(c.tailFirst, c.step, c.tailLines))
        expected.push_back(offset);
    }
    // Adds empty strings for the lines that the dump does not use. Export hands the lines over
    // empty, so they must come back that way.
    expected.resize(expected.size() + static_cast<size_t>(c.leftLines));

    CVISACall call;
    // fullSize 0 marks a value that was kept whole; any other size gives a record with two parts.
    Enter(call, c.fullSize ? AbbreviatedInput(c.type, Letters(c.size), c.fullSize)
                           : BufferInput(c.type, Letters(c.size)));
    std::vector<std::string> lines = Export(call, c.use);
    // Two more than the dump: the host's line and the header.
    ASSERT_EQ(lines.size(), expected.size() + 2);
    EXPECT_EQ(lines[1], c.tailLines > 0 ? "Buffer Contents (Abbreviated)" : "Buffer Contents");
    // Leaves the data lines, and from those the loop below keeps the eight digits. A separator has
    // a dash and no colon at position 8 and stays as it is.
    lines.erase(lines.begin(), lines.begin() + 2);
    // Only the offset column of a data line.
    for (std::string& line : lines)
      if (line.size() > 8 && line[8] == ':') line.resize(8);
    EXPECT_EQ(lines, expected);
  }
}

// 64-bit reals are laid out three to a line: each captured part is dumped
// on its own, so no line shows bytes of both.
TEST_F(VisaCallExport, RealsCapturedInTwoPartsAreDumpedPartByPart) {
  CVISACall call;
  // The whole buffer is 200 / 8 = 25 reals holding 1 to 25, of which the first four and the last
  // four were kept. The value 22 is element 21, so the second part starts at 0x15.
  Enter(call, AbbreviatedInput(kPReal64, Reals({1, 2, 3, 4, 22, 23, 24, 25}), 200));
  const std::vector<std::string> expected = {
      "1.  viWrite (0x00000001, {1,2,...})",
      "Buffer Contents (Abbreviated)",
      "00000000:   1.00000000000E+000  2.00000000000E+000  3.00000000000E+000 ",
      "00000003:   4.00000000000E+000 ",
      kWideSeparator,
      "00000015:   2.20000000000E+001  2.30000000000E+001  2.40000000000E+001 ",
      "00000018:   2.50000000000E+001 ",
  };
  EXPECT_EQ(Export(call, kToFile), expected);

  std::string header;
  // On the Buffer page a line has one real, so the offsets go up by 1. Four lines, the separator
  // and four lines make the nine given.
  const std::vector<std::string> narrow = {
      "00000000:   1.00000000000E+000 ",
      "00000001:   2.00000000000E+000 ",
      "00000002:   3.00000000000E+000 ",
      "00000003:   4.00000000000E+000 ",
      kNarrowSeparator,
      "00000015:   2.20000000000E+001 ",
      "00000016:   2.30000000000E+001 ",
      "00000017:   2.40000000000E+001 ",
      "00000018:   2.50000000000E+001 ",
  };
  EXPECT_EQ(NarrowDump(call, 9, header), narrow);
  EXPECT_EQ(header, "Buffer Contents (Abbreviated)");
}

// A value marked as captured in two parts that is shorter than the host's
// first part: its lines end with its last element, not at the end of the
// first part.
TEST_F(VisaCallExport, RealsInTwoPartsShorterThanTheFirstPartEndWithTheirBytes) {
  CVISACall call;
  // Seven reals take 56 bytes, counted as four lines of 16 bytes and one for the separator. Three
  // to a line they fill three, and as there is no second part, no separator is written; two lines
  // stay empty.
  Enter(call, AbbreviatedInput(kPReal64, Reals({1, 2, 3, 4, 5, 6, 7}), 1000));
  const std::vector<std::string> expected = {
      "1.  viWrite (0x00000001, {1,2,...})",
      "Buffer Contents (Abbreviated)",
      "00000000:   1.00000000000E+000  2.00000000000E+000  3.00000000000E+000 ",
      "00000003:   4.00000000000E+000  5.00000000000E+000  6.00000000000E+000 ",
      "00000006:   7.00000000000E+000 ",
      "",
      "",
  };
  EXPECT_EQ(Export(call, kToFile), expected);
}

TEST_F(VisaCallExport, TheBufferPageDumpsEightBytesALine) {
  CVISACall call;
  std::vector<uint8_t> data = Letters(32, 8);
  const std::vector<uint8_t> last = Letters(32, 8, 'a');
  // The kept data is 32 bytes in capital letters followed by 32 in small ones, so a line that
  // mixed the two parts would be easy to see.
  data.insert(data.end(), last.begin(), last.end());
  Enter(call, AbbreviatedInput(kPUInt8, data, 100));
  std::string header;
  const std::vector<std::string> expected = {
      "00000000:  41 41 41 41 41 41 41 41  AAAAAAAA",
      "00000008:  42 42 42 42 42 42 42 42  BBBBBBBB",
      "00000010:  43 43 43 43 43 43 43 43  CCCCCCCC",
      "00000018:  44 44 44 44 44 44 44 44  DDDDDDDD",
      kNarrowSeparator,
      "00000044:  61 61 61 61 61 61 61 61  aaaaaaaa",
      "0000004C:  62 62 62 62 62 62 62 62  bbbbbbbb",
      "00000054:  63 63 63 63 63 63 63 63  cccccccc",
      "0000005C:  64 64 64 64 64 64 64 64  dddddddd",
  };
  // The second part starts at 100 - 32 = 68, 0x44. Its lines go on in steps of 8 from there, not
  // from a multiple of 8.
  EXPECT_EQ(NarrowDump(call, 9, header), expected);
  EXPECT_EQ(header, "Buffer Contents (Abbreviated)");

  CVISACall small;
  Enter(small, BufferInput(kPUInt8, Letters(20, 8)));
  const std::vector<std::string> three = {
      "00000000:  41 41 41 41 41 41 41 41  AAAAAAAA",
      "00000008:  42 42 42 42 42 42 42 42  BBBBBBBB",
      "00000010:  43 43 43 43              CCCC",
  };
  // Twenty bytes need three lines. The four missing cells of the last are filled with blanks, so
  // that its letters stay under those above.
  EXPECT_EQ(NarrowDump(small, 3, header), three);
  // The same string still held the abbreviated header; the second dump has to replace it.
  EXPECT_EQ(header, "Buffer Contents");
}

// A clipboard dump of reals cut to its lines: the end of the data under the
// offsets of its elements, the last line ending with the last element.
TEST_F(VisaCallExport, ACutDumpOfRealsEndsWithTheLastElement) {
  std::vector<double> values;
  // The element at index i holds i + 1, so an offset can be checked against the value next to it:
  // 0x14 is index 20 and shows 21.
  for (int i = 1; i <= 50; ++i) values.push_back(i);
  CVISACall call;
  Enter(call, BufferInput(kPReal64, Reals(values)));
  const std::vector<std::string> lines = Export(call, kToClipboard);
  // The 400 bytes are counted as 25 lines of 16 bytes, more than the 21 that fit, so the dump is
  // cut although three reals to a line would need 17.
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[1], "Buffer Contents (Abbreviated)");
  const std::vector<std::string> dump(lines.begin() + 2, lines.end());
  // Ten lines of three show 1 to 30, and the last ten lines show the last thirty elements, which
  // start at 50 - 30 = 20, 0x14. The two parts overlap here: the values 21 to 30 are in both.
  const std::vector<std::string> expected = {
      "00000000:   1.00000000000E+000  2.00000000000E+000  3.00000000000E+000 ",
      "00000003:   4.00000000000E+000  5.00000000000E+000  6.00000000000E+000 ",
      "00000006:   7.00000000000E+000  8.00000000000E+000  9.00000000000E+000 ",
      "00000009:   1.00000000000E+001  1.10000000000E+001  1.20000000000E+001 ",
      "0000000C:   1.30000000000E+001  1.40000000000E+001  1.50000000000E+001 ",
      "0000000F:   1.60000000000E+001  1.70000000000E+001  1.80000000000E+001 ",
      "00000012:   1.90000000000E+001  2.00000000000E+001  2.10000000000E+001 ",
      "00000015:   2.20000000000E+001  2.30000000000E+001  2.40000000000E+001 ",
      "00000018:   2.50000000000E+001  2.60000000000E+001  2.70000000000E+001 ",
      "0000001B:   2.80000000000E+001  2.90000000000E+001  3.00000000000E+001 ",
      kWideSeparator,
      "00000014:   2.10000000000E+001  2.20000000000E+001  2.30000000000E+001 ",
      "00000017:   2.40000000000E+001  2.50000000000E+001  2.60000000000E+001 ",
      "0000001A:   2.70000000000E+001  2.80000000000E+001  2.90000000000E+001 ",
      "0000001D:   3.00000000000E+001  3.10000000000E+001  3.20000000000E+001 ",
      "00000020:   3.30000000000E+001  3.40000000000E+001  3.50000000000E+001 ",
      "00000023:   3.60000000000E+001  3.70000000000E+001  3.80000000000E+001 ",
      "00000026:   3.90000000000E+001  4.00000000000E+001  4.10000000000E+001 ",
      "00000029:   4.20000000000E+001  4.30000000000E+001  4.40000000000E+001 ",
      "0000002C:   4.50000000000E+001  4.60000000000E+001  4.70000000000E+001 ",
      "0000002F:   4.80000000000E+001  4.90000000000E+001  5.00000000000E+001 ",
  };
  EXPECT_EQ(dump, expected);
}

// Only the call's first buffer is dumped, from the record that holds it.
TEST_F(VisaCallExport, TheFirstNotedBufferIsDumped) {
  // Ten of the sixteen cells are missing: 30 blanks for them and the 2 of the gap before the
  // letters.
  const std::string cells = "00000000:  41 42 43 44 45 46" + std::string(32, ' ') + "ABCDEF";
  // clang-format off
  const std::vector<Arg> input = {kVi, {"buf", kPUInt8, U32(0x0012FF00)}, {"count", kUInt32, U32(6)}};
  const std::vector<Arg> output = {{"*buf", kPUInt8, BytesOf(std::string("ABCDEF"))},
                                      {"status", kStatus, U32(0)}};
  // clang-format on
  CVISACall returned;
  // Only the address is passed in, without data behind it, so the input line notes no buffer and
  // the returned one is the first.
  Enter(returned, Record(input));
  Return(returned, Record(output, 1));
  const std::vector<std::string> expected = {
      "> 1.  viWrite (0x00000001, {0x41,0x42,...}, 6)",
      "> Status: 0 (VI_SUCCESS)",
      "> Buffer Contents",
      "> " + cells,
  };
  EXPECT_EQ(Export(returned, kToFile), expected);

  // The data passed in is noted first.
  CVISACall passed;
  // Here data is passed in as well, and it is noted when the input line is built, before anything
  // has come back.
  Enter(passed, BufferInput(kPUInt8, BytesOf(std::string("ABCDEF"))));
  const std::vector<Arg> read = {
      {"*buf", kPUInt8, BytesOf(std::string("xyz"))}
  };
  // No return index is given, so the export below has no status line.
  Return(passed, Record(read));
  EXPECT_EQ(CVISACallTestPeer::Buffers(passed).size(), 2u);
  // The host's line shows the returned bytes 0x78,0x79, while the dump shows the six bytes passed
  // in. The line takes the latest values; the dump takes the first entry of the buffer list.
  const std::vector<std::string> first = {
      "> 1.  viWrite (0x00000001, {0x78,0x79,...})",
      "> Buffer Contents",
      "> " + cells,
  };
  EXPECT_EQ(Export(passed, kToFile), first);
}

// returned says whether the call gets an output record at all; status, returnIndex and suppressed
// are used only if it does.
struct MarkCase {
  const char* what;
  bool returned;
  uint32_t status;
  int returnIndex;
  bool suppressed;
  eUse use;
  std::vector<std::string> lines;
};

// An export to a file or the clipboard puts "> " before each line once the call has an output
// record that does not suppress it. An export to the log marks the first line alone, puts '!' or a
// blank before that, and has no dump. The flag stays when the mark is suppressed: "!" and the
// line. A call that has not returned gets the blank flag and no mark.
TEST_F(VisaCallExport, TheMarkFollowsTheUseAndTheOutputRecord) {
  const std::string line = "1.  viWrite (0x00000001, {0x41,0x41,...})";
  const std::string data =
      "00000000:  41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41  AAAAAAAAAAAAAAAA";
  const std::string timeout = "Status: 0xBFFF0015 (VI_ERROR_TMO)";
  // clang-format off
  const MarkCase cases[] = {
      {"to a file", true, 0xBFFF0015, 0, false, kToFile,
       {"> " + line, "> " + timeout, "> Buffer Contents", "> " + data}},
      {"to the clipboard", true, 0xBFFF0015, 0, false, kToClipboard,
       {"> " + line, "> " + timeout, "> Buffer Contents", "> " + data}},
      {"to the log: after the error flag, no dump", true, 0xBFFF0015, 0, false, kToLog,
       {"!> " + line, timeout}},
      {"to the log: after the blank flag", true, 0, 0, false, kToLog,
       {" > " + line, "Status: 0 (VI_SUCCESS)"}},
      {"suppressed", true, 0xBFFF0015, 0, true, kToFile,
       {line, timeout, "Buffer Contents", data}},
      {"suppressed in the log", true, 0xBFFF0015, 0, true, kToLog,
       {"!" + line, timeout}},
      {"no return value", true, 0, -1, false, kToFile,
       {"> " + line, "> Buffer Contents", "> " + data}},
      {"not returned", false, 0, -1, false, kToFile,
       {line, "Buffer Contents", data}},
      {"not returned, to the log", false, 0, -1, false, kToLog,
       {" " + line}},
      {"any other use is a file's", true, 0xBFFF0015, 0, false, static_cast<eUse>(7),
       {"> " + line, "> " + timeout, "> Buffer Contents", "> " + data}},
  };
  // clang-format on
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.what);
    CVISACall call;
    Enter(call, BufferInput(kPUInt8, Letters(16)));
    if (c.returned) Return(call, StatusOutput(c.status, c.returnIndex, c.suppressed));
    // Checked apart from the lines themselves, since the caller makes room by this count before it
    // asks for the text.
    EXPECT_EQ(call.GetNumberOfLinesToExport(c.use), static_cast<int>(c.lines.size()));
    EXPECT_EQ(Export(call, c.use), c.lines);
  }
}

// The dump of 64-bit reals fills fewer lines than counted; the lines left
// over are marked too.
TEST_F(VisaCallExport, EmptyLinesAreMarked) {
  CVISACall call;
  // Six reals are 48 bytes, counted as three lines of 16, but three to a line they need two. The
  // third line keeps its empty text and gets the mark.
  Enter(call, BufferInput(kPReal64, Reals({1, 2, 3, 4, 5, 6})));
  Return(call, StatusOutput(0));
  const std::vector<std::string> expected = {
      "> 1.  viWrite (0x00000001, {1,2,...})",
      "> Status: 0 (VI_SUCCESS)",
      "> Buffer Contents",
      "> 00000000:   1.00000000000E+000  2.00000000000E+000  3.00000000000E+000 ",
      "> 00000003:   4.00000000000E+000  5.00000000000E+000  6.00000000000E+000 ",
      "> ",
  };
  EXPECT_EQ(Export(call, kToFile), expected);
}

TEST_F(VisaCallExport, OmittedBufferContentsLeaveOutTheDump) {
  // SetUp has turned this off for the fixture and kept the program's value; TearDown puts that
  // back, so the change ends with this test.
  CQuorlCallBaseImpl::sm_pAppSettings->OmitBufferContents = true;
  CVISACall call;
  Enter(call, BufferInput(kPUInt8, Letters(400)));
  Return(call, StatusOutput(0));
  // The buffer is long enough to be cut on the clipboard, so both the full and the shortened dump
  // would show if the setting were ignored.
  for (eUse use : {kToFile, kToClipboard}) {
    const std::vector<std::string> expected = {
        "> 1.  viWrite (0x00000001, {0x41,0x41,...})",
        "> Status: 0 (VI_SUCCESS)",
    };
    EXPECT_EQ(Export(call, use), expected) << use;
  }
}

TEST_F(VisaCallExport, AnEmptyBufferTakesOnlyItsHeaderLineAsGiven) {
  CVISACall call;
  Enter(call, BufferInput(kPUInt8, {}));
  // The host's line and one for the header: no bytes, no data lines.
  ASSERT_EQ(call.GetNumberOfLinesToExport(kToFile), 2);
  // The lines start as "given" to tell a line left alone from one set to an empty text. The header
  // line is counted but not written.
  EXPECT_EQ(Export(call, kToFile, -1, "given")[1], "given");

  Return(call, StatusOutput(0));
  const std::vector<std::string> lines = Export(call, kToClipboard);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "> Status: 0 (VI_SUCCESS)");
  // The line without a header text is still marked, since the marks go on after the dump and on
  // all lines given.
  EXPECT_EQ(lines[2], "> ");
}

// Dumps whose first line shows no element: the line arithmetic has nothing
// to go by, and the dump must stay within the lines it is given.
TEST_F(VisaCallExport, ADumpWithoutElementsStaysWithinItsLines) {
  // Types without a layout in the dump, or too few bytes for one element. The number of lines
  // comes from the byte count, so seventeen bytes take two data lines: 1 + 1 + 2 = 4.
  struct Case {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> data;
    int lines;  // as the call counts them: the host's line, the header, the data lines
  };
  const Case cases[] = {
      {"a string code without a layout",     kString,  Letters(20),        4},
      {"an address code without a layout",   kAddress, U32(0x0012FF00),    3},
      {"one byte of 16-bit elements",        kPUInt16, {0x41},             3},
      {"three bytes of 16-bit elements",     kPUInt16, {0x41, 0x42, 0x43}, 3},
      {"two bytes of 32-bit elements",       kPUInt32, {0x41, 0x42},       3},
      {"four bytes of 64-bit reals",         kPReal64, {0, 0, 0x80, 0x3F}, 3},
      {"seventeen bytes of 16-bit elements", kPUInt16, Letters(17),        4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVISACall call;
    Enter(call, BufferInput(c.type, c.data));
    ASSERT_EQ(call.GetNumberOfLinesToExport(kToFile), c.lines);
    const std::vector<std::string> lines = Export(call, kToFile);
    EXPECT_EQ(lines[1], "Buffer Contents");
    // The offset column is written even when no element follows it.
    EXPECT_EQ(lines[2].substr(0, 11), "00000000:  ");

    std::string header;
    // Eight bytes to a line, rounded up: 17 bytes give (17 + 7) / 8 = 3.
    const int narrowLines = static_cast<int>(c.data.size() + 7) / 8;
    // The lines returned are not looked at; the check that matters is the one inside NarrowDump,
    // that nothing was written behind them.
    NarrowDump(call, narrowLines, header);
    EXPECT_EQ(header, "Buffer Contents");
  }
}

// Fewer lines than the call counted: the dump is cut to the lines left
// after the header, and nothing is written past them.
TEST_F(VisaCallExport, FewerLinesThanCountedAreFilledAsFarAsTheyGo) {
  CVISACall call;
  Enter(call, BufferInput(kPUInt8, Letters(400)));
  Return(call, StatusOutput(0));
  // This is what the call would need. The calls below give it fewer lines, as a caller with a
  // fixed amount of room might.
  ASSERT_EQ(call.GetNumberOfLinesToExport(kToFile), 28);
  // Of ten lines, three go to the host's line, the status and the header. The seven left hold
  // three from the start, the separator and three from the end, which starts at 400 - 3 * 16 =
  // 352, 0x160. The header says abbreviated, as on the clipboard.
  const std::vector<std::string> all = {
      "> 1.  viWrite (0x00000001, {0x41,0x41,...})",
      "> Status: 0 (VI_SUCCESS)",
      "> Buffer Contents (Abbreviated)",
      "> 00000000:  41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41  AAAAAAAAAAAAAAAA",
      "> 00000010:  42 42 42 42 42 42 42 42 42 42 42 42 42 42 42 42  BBBBBBBBBBBBBBBB",
      "> 00000020:  43 43 43 43 43 43 43 43 43 43 43 43 43 43 43 43  CCCCCCCCCCCCCCCC",
      "> " + kWideSeparator,
      "> 00000160:  57 57 57 57 57 57 57 57 57 57 57 57 57 57 57 57  WWWWWWWWWWWWWWWW",
      "> 00000170:  58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58  XXXXXXXXXXXXXXXX",
      "> 00000180:  59 59 59 59 59 59 59 59 59 59 59 59 59 59 59 59  YYYYYYYYYYYYYYYY",
  };
  EXPECT_EQ(Export(call, kToFile, 10), all);

  struct Case {
    int given;
    std::vector<std::string> lines;
  };
  // The lines fill from the top and what does not fit is dropped. With five, two are left for
  // data, too few for a start, a separator and an end: the first data line is shown and the other
  // gets just its mark. With two, not even the header is written.
  const Case cases[] = {
      {5, {all[0], all[1], all[2], all[3], "> "}}, // two lines: the first alone
      {4, {all[0], all[1], all[2], all[3]}      },
      {3, {all[0], all[1], all[2]}              }, // room for the header alone
      {2, {all[0], all[1]}                      },
      {1, {all[0]}                              },
  };
  // Export checks its guard strings for each size too, so a dump that went by its own count of 28
  // would be caught here.
  for (const Case& c : cases) EXPECT_EQ(Export(call, kToFile, c.given), c.lines) << c.given;
}

}  // namespace
