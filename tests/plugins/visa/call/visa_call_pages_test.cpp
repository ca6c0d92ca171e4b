#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/help_launcher.h"
#include "host/quorl_logger_impl.h"
#include "host/quorl_utility.h"
#include "platform/registry.h"
#include "platform/resource_chain.h"
#include "plugins/visa/call/visa_call.h"
#include "tests/plugins/visa/call/visa_call_test_peer.h"
#include "tests/support/read_call_values.h"
#include "tests/support/record_builder.h"
#include "tests/support/type_codes.h"

namespace {

using nQuorlLog210::CHelpLauncher;
using nQuorlLog210::CQuorlUtility;
using nQuorlLog210::CVISACall;
using nQuorlLog210::CVISACallTestPeer;
using nQuorlLog210::EQuorlApiType;
using nQuorlLog210::IQuorlLoggerImpl;

using tRows = std::vector<std::pair<std::string, std::string>>;

using namespace quorl_test::type_codes;

using quorl_test::Arg;
using quorl_test::Bytes;
using quorl_test::ReadInput;
using quorl_test::ReadOutput;
using quorl_test::U32;

IQuorlLoggerImpl MakeRecord(int api, const std::vector<Arg>& args, int returnIndex = -1) {
  return quorl_test::BuildRecord(
      {.api = api, .functionId = 0x100, .functionName = "viRead", .returnIndex = returnIndex},
      args);
}

// A call handed its records the way the host hands them over, optionally
// with its description lines built (which notes its buffers). Values whose
// names are listed in ignored are left out wherever the call asks.
class TracedCall : public CVISACall {
 public:
  struct Setup {
    std::vector<Arg> input = {};
    bool returned = false;
    std::vector<Arg> output = {};
    int returnIndex = -1;
    bool describe = true;
    int api = 3;
    std::set<std::string> ignored = {};
  };

  explicit TracedCall(const Setup& setup) : m_ignored(setup.ignored) {
    IQuorlLoggerImpl input = MakeRecord(setup.api, setup.input);
    bool accepted = false;
    ProcessLoggerInput(&input, accepted);
    if (setup.describe) FormatCallDescriptionInput();
    if (!setup.returned) return;
    IQuorlLoggerImpl output = MakeRecord(setup.api, setup.output, setup.returnIndex);
    output.SetOutputRecord(true);
    ProcessLoggerMatchingOutput(&output);
    if (setup.describe) FormatCallDescriptionOutput();
  }

 protected:
  bool IgnoreParameter(const nQuorlLog210::IQuorlLogger* record, int index, bool*) const override {
    const char* name = nullptr;
    return record && record->GetArgName(index, name) && name && m_ignored.count(name) > 0;
  }

 private:
  std::set<std::string> m_ignored;
};

tRows Zip(const std::vector<std::string>& names, const std::vector<std::string>& values) {
  EXPECT_EQ(names.size(), values.size());
  tRows rows;
  for (size_t i = 0; i < names.size() && i < values.size(); ++i)
    rows.emplace_back(names[i], values[i]);
  return rows;
}

tRows InputRows(const CVISACall& call) {
  std::vector<std::string> names = {"stale"};
  std::vector<std::string> values = {"stale", "stale"};
  call.SetPageInputParamData(names, values);
  return Zip(names, values);
}

tRows OutputRows(const CVISACall& call) {
  std::vector<std::string> names = {"stale"};
  std::vector<std::string> values = {"stale", "stale"};
  call.SetPageOutputParamData(names, values);
  return Zip(names, values);
}

TEST(VisaCallInputPage, RowsNameAddressesPointedAndReturnedValues) {
  struct Case {
    const char* what;
    TracedCall::Setup setup;
    tRows rows;
  };
  const Case cases[] = {
      {"a noted buffer's data is left to the Buffer page",
       {ReadInput()},
       {{"vi", "0x00000001"},
        {"&buf", "0x0012FF00"},
        {"count", "5 (0x5)"},
        {"&retCount", "0x0012FE00"},
        {"*retCount", "0 (0x0)"}}                             },
      {"a pair whose data was not noted lists the data too",
       {.input = ReadInput(), .describe = false},
       {{"vi", "0x00000001"},
        {"&buf", "0x0012FF00"},
        {"*buf", ""},
        {"count", "5 (0x5)"},
        {"&retCount", "0x0012FE00"},
        {"*retCount", "0 (0x0)"}}                             },
      {"returned values mark their arguments, the value behind an address too",
       {.input = ReadInput(), .returned = true, .output = ReadOutput(), .returnIndex = 2},
       {{"vi", "0x00000001"},
        {"&buf", "0x0012FF00"},
        {"count", "5 (0x5)"},
        {"&retCount", "0x0012FE00"},
        {"&*retCount", "0 (0x0)"}}                            },
      {"a pair of equal names",
       {{U32("retCount", kPUInt32, 0x100), U32("retCount", kUInt32, 7)}},
       {{"&retCount", "0x00000100"}, {"*retCount", "7 (0x7)"}}},
      {"a star on the first of two names forms no pair",
       {{U32("*x", kUInt32, 1), U32("x", kUInt32, 2)}},
       {{"*x", "1 (0x1)"}, {"x", "2 (0x2)"}}                  },
      {"names that already carry a mark keep it",
       {{U32("&addr", kPUInt32, 0x200), U32("*&addr", kUInt32, 3)}},
       {{"&addr", "0x00000200"}, {"*&addr", "3 (0x3)"}}       },
      {"an argument returned through the output record",
       {.input = {U32("mode", kUInt32, 3), U32("size", kUInt32, 8)},
        .returned = true,
        .output = {U32("*mode", kUInt32, 4), U32("status", kStatus, 0)},
        .returnIndex = 1},
       {{"&mode", "3 (0x3)"}, {"size", "8 (0x8)"}}            },
      {"a returned name already marked is not marked twice",
       {.input = {U32("&flag", kUInt32, 1)},
        .returned = true,
        .output = {U32("&flag", kUInt32, 2)}},
       {{"&flag", "1 (0x1)"}}                                 },
      {"a returned value that is ignored marks nothing",
       {.input = {U32("mode", kUInt32, 3)},
        .returned = true,
        .output = {U32("*mode", kUInt32, 4)},
        .ignored = {"*mode"}},
       {{"mode", "3 (0x3)"}}                                  },
      {"values without a name, and ignored ones, give no row",
       {.input = {U32(nullptr, kUInt32, 1), U32("", kUInt32, 2), U32("n", kUInt32, 3),
                  U32("skip", kUInt32, 4)},
        .ignored = {"skip"}},
       {{"n", "3 (0x3)"}}                                     },
      {"a value that cannot be shown keeps its row with an empty text",
       {{Arg{"odd", kPUInt32, {1, 2}}}},
       {{"odd", ""}}                                          },
      {"attributes in the full form",
       {{U32("attr", kAttribute, 0x3FFF001A)}},
       {{"attr", "0x3FFF001A (VI_ATTR_TMO_VALUE)"}}           },
  };
  for (const Case& c : cases) {
    const TracedCall call(c.setup);
    EXPECT_EQ(InputRows(call), c.rows) << c.what;
  }
}

TEST(VisaCallInputPage, NoInputRecordNoRows) {
  CVISACall fresh;
  EXPECT_EQ(InputRows(fresh), tRows());
  EXPECT_EQ(OutputRows(fresh), tRows());
}

TEST(VisaCallInputPage, PageTextsLeaveTheRememberedIdentifierAlone) {
  TracedCall call({.input = {U32("attr", kAttribute, 0x3FFF001A)}, .describe = false});
  CVISACallTestPeer::Remember(call, 0x3FFF200B);
  InputRows(call);
  EXPECT_EQ(CVISACallTestPeer::Remembered(call), 0x3FFF200Bul);
}

TEST(VisaCallInputPage, ALongStringIsCutToTheValueBuffer) {
  const std::string text(2000, 'a');
  const TracedCall call({{Bytes("text", kDumpedString, text)}});
  const tRows rows = InputRows(call);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second, "\"" + std::string(510, 'a'));
}

TEST(VisaCallInputPage, HelpButtonsFollowTheInterfaceAndTheNamedIdentifier) {
  struct Case {
    int api;
    std::vector<Arg> input = {};
    CVISACall::eButtonState attribute;
    CVISACall::eButtonState event;
  };
  using S = CVISACall::eButtonState;
  const Case cases[] = {
      {3,
       {U32("vi", kSession, 1), U32("attr", kAttribute, 0x3FFF001A)},
       S::eButtonEnabled,
       S::eButtonDisabled                                                                                   },
      {3,
       {U32("vi", kSession, 1), U32("attr", kAttribute, 0x3FFF9999)},
       S::eButtonDisabled,
       S::eButtonDisabled                                                                                   },
      {3, {U32("event", kEventType, 0x3FFF200B)},                     S::eButtonDisabled, S::eButtonEnabled },
      {3, {U32("vi", kSession, 1)},                                   S::eButtonDisabled, S::eButtonDisabled},
      {5, {U32("attr", kAttribute, 0x3FFF001A)},                      S::eButtonHidden,   S::eButtonHidden  },
      {2, {U32("event", kEventType, 0x3FFF200B)},                     S::eButtonHidden,   S::eButtonHidden  },
  };
  for (const Case& c : cases) {
    const TracedCall call({.input = c.input, .api = c.api});
    CVISACall::eButtonState attribute = S::eButtonEnabled;
    CVISACall::eButtonState event = S::eButtonEnabled;
    call.SetPageInputButtonData(attribute, event);
    EXPECT_EQ(attribute, c.attribute) << c.api << ", " << c.input.size() << " values";
    EXPECT_EQ(event, c.event) << c.api << ", " << c.input.size() << " values";
  }
  CVISACall fresh;
  CVISACall::eButtonState attribute = S::eButtonEnabled;
  CVISACall::eButtonState event = S::eButtonEnabled;
  fresh.SetPageInputButtonData(attribute, event);
  EXPECT_EQ(attribute, S::eButtonHidden);
  EXPECT_EQ(event, S::eButtonHidden);
}

// Help requests and messages are recorded by the host; the help file comes
// from the interface's registry settings.
class VisaCallHelp : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    RegClear();
    CHelpLauncher::ClearRequests();
    CQuorlUtility::ClearShownMessages();
  }
  static void SetHelpFile(int api, const char* file) {
    const std::string key = "Software\\Quorl\\Api\\" + std::to_string(api);
    ASSERT_TRUE(RegSetStringValue(HKEY_CURRENT_USER, key.c_str(), "HelpFile", file));
  }
};

TEST_F(VisaCallHelp, KeywordHelpOnTheNamedIdentifierElseTheNoHelpMessage) {
  struct Case {
    const char* what;
    int api;
    std::vector<Arg> input = {};
    bool event;            // help on the event type, else on the attribute
    const char* helpFile;  // registry setting of interface 3, or none
    const char* keyword;   // the help opened, or null for the message
  };
  const Case cases[] = {
      {"a known attribute",
       3,                                       {U32("attr", kAttribute, 0x3FFF001A)},
       false,                                                                                  "visa.chm",
       "VI_ATTR_TMO_VALUE"                                                                                        },
      {"a known event type",
       3,                                       {U32("event", kEventType, 0x3FFF200B)},
       true,                                                                                   "visa.chm",
       "VI_EVENT_SERVICE_REQ"                                                                                     },
      {"no help file",                       3, {U32("attr", kAttribute, 0x3FFF001A)},  false, nullptr,    nullptr},
      {"an empty help file",                 3, {U32("attr", kAttribute, 0x3FFF001A)},  false, "",         nullptr},
      {"an attribute without a name",
       3,                                       {U32("attr", kAttribute, 0x3FFF9999)},
       false,                                                                                  "visa.chm",
       nullptr                                                                                                    },
      {"an attribute asked for as an event",
       3,                                       {U32("attr", kAttribute, 0x3FFF001A)},
       true,                                                                                   "visa.chm",
       nullptr                                                                                                    },
      {"another interface's help file",
       5,                                       {U32("attr", kAttribute, 0x3FFF001A)},
       false,                                                                                  "visa.chm",
       nullptr                                                                                                    },
  };
  for (const Case& c : cases) {
    Reset();
    if (c.helpFile) SetHelpFile(3, c.helpFile);
    const TracedCall call({.input = c.input, .api = c.api});
    if (c.event)
      call.OpenEventHelp();
    else
      call.OpenAttributeHelp();
    const auto& requests = CHelpLauncher::GetRequests();
    const auto& messages = CQuorlUtility::GetShownMessages();
    if (c.keyword) {
      ASSERT_EQ(requests.size(), 1u) << c.what;
      EXPECT_EQ(requests[0].window, nullptr);
      EXPECT_EQ(requests[0].action, 3u);
      EXPECT_EQ(requests[0].keyword, c.keyword) << c.what;
      EXPECT_EQ(requests[0].helpFile, "visa.chm");
      const char* name = c.event ? call.GetEventName() : call.GetAttributeName();
      EXPECT_EQ(requests[0].data, reinterpret_cast<DWORD_PTR>(name)) << c.what;
      EXPECT_TRUE(messages.empty()) << c.what;
    } else {
      EXPECT_TRUE(requests.empty()) << c.what;
      ASSERT_EQ(messages.size(), 1u) << c.what;
      EXPECT_EQ(messages[0].stringId, 43000u);
      EXPECT_EQ(messages[0].style, 0x30u);
    }
  }
}

TEST_F(VisaCallHelp, ACallWithoutInputShowsTheMessage) {
  SetHelpFile(3, "visa.chm");
  CVISACall call;
  CVISACallTestPeer::Remember(call, 0x3FFF001A);
  call.OpenAttributeHelp();
  call.OpenEventHelp();
  EXPECT_TRUE(CHelpLauncher::GetRequests().empty());
  ASSERT_EQ(CQuorlUtility::GetShownMessages().size(), 2u);
  for (const auto& message : CQuorlUtility::GetShownMessages()) {
    EXPECT_EQ(message.stringId, 43000u);
    EXPECT_EQ(message.style, 0x30u);
  }
}

TEST(VisaCallOutputPage, RowsOfReturnedValuesOncePerMatchingArgument) {
  struct Case {
    const char* what;
    TracedCall::Setup setup;
    tRows rows;
  };
  const Case cases[] = {
      {"a returned count; the buffer and the return value give no row",
       {.input = ReadInput(), .returned = true, .output = ReadOutput(), .returnIndex = 2},
       {{"*retCount", "6 (0x6)"}}                                                                      },
      {"the return value is skipped even when its name matches an argument",
       {.input = {U32("ret", kPUInt32, 0x10)},
        .returned = true,
        .output = {U32("ret", kStatus, 0)},
        .returnIndex = 0},
       {}                                                                                              },
      {"values that match no argument are not listed",
       {.input = {U32("count", kUInt32, 1)},
        .returned = true,
        .output = {U32("extra", kUInt32, 9), U32("*other", kUInt32, 2)}},
       {}                                                                                              },
      {"one row for each argument the value matches",
       {.input = {U32("n", kPUInt32, 0x10), U32("x", kUInt32, 1), U32("n", kPUInt32, 0x20)},
        .returned = true,
        .output = {U32("*n", kUInt32, 6)}},
       {{"*n", "6 (0x6)"}, {"*n", "6 (0x6)"}}                                                          },
      {"a buffer match ends the search for that value",
       {.input = {U32("b", kPChar, 0x10), U32("b", kPUInt32, 0x20)},
        .returned = true,
        .output = {Bytes("*b", kPChar, "data"), U32("*c", kUInt32, 1)}},
       {}                                                                                              },
      {"rows in the order of the output record",
       {.input = {U32("a", kPUInt32, 0x10), U32("b", kPUInt32, 0x20)},
        .returned = true,
        .output = {U32("*b", kUInt32, 2), U32("*a", kAttribute, 0x3FFF001A)}},
       {{"*b", "2 (0x2)"}, {"*a", "0x3FFF001A (VI_ATTR_TMO_VALUE)"}}                                   },
      {"values without a name, and ignored ones, give no row",
       {.input = {U32("", kPUInt32, 0x10), U32("c", kPUInt32, 0x20)},
        .returned = true,
        .output = {U32("", kUInt32, 1), U32(nullptr, kUInt32, 2), U32("*c", kUInt32, 3)},
        .ignored = {"*c"}},
       {}                                                                                              },
      {"no output record",                                                   {.input = ReadInput()}, {}},
  };
  for (const Case& c : cases) {
    const TracedCall call(c.setup);
    EXPECT_EQ(OutputRows(call), c.rows) << c.what;
  }
}

// Descriptions come from a status-description file named in the registry;
// the call's table of those files remembers the path, so it is cleared
// around each test.
class VisaCallReturnStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    Clear();
    m_file = ::testing::TempDir() + "visa_call_pages_status.ini";
    std::ofstream ini(m_file);
    ini << "[English]\n"
           "3FFF0006=The number of bytes read is equal to the input count.\n"
           "00000000=Operation completed successfully.\n";
    ini.close();
    ASSERT_TRUE(
        RegSetStringValue(HKEY_CURRENT_USER, "Software\\Quorl\\Api\\3", "StatusIniFile", m_file));
  }
  void TearDown() override {
    Clear();
    std::remove(m_file.c_str());
  }
  static void Clear() {
    RegClear();
    CVISACall::csApiStatusIniFiles[3].clear();
  }

  std::string m_file;
};

TEST_F(VisaCallReturnStatus, ReturnTextInTheFullFormAndItsDescription) {
  struct Case {
    bool returned;
    std::vector<Arg> output = {};
    int returnIndex;
    const char* text;
    const char* description;
  };
  const Case cases[] = {
      {true,
       {U32("*retCount", kUInt32, 6), U32("status", kStatus, 0x3FFF0006)},
       1,                                                                      "0x3FFF0006 (VI_SUCCESS_MAX_CNT)",
       "The number of bytes read is equal to the input count."                                                                                       },
      {true,  {U32("status", kStatus, 0)},                                 0,  "0 (VI_SUCCESS)",                  "Operation completed successfully."},
      {true,  {U32("status", kStatus, 0xBFFF0015)},                        0,  "0xBFFF0015 (VI_ERROR_TMO)",       ""                                 },
      {true,  {U32("status", kStatus, 0x3FFF0006)},                        -1, "",                                ""                                 },
      {false, {},                                                          -1, "",                                ""                                 },
  };
  for (const Case& c : cases) {
    const TracedCall call({.input = {U32("count", kUInt32, 5)},
                           .returned = c.returned,
                           .output = c.output,
                           .returnIndex = c.returnIndex});
    std::string text = "stale";
    std::string description = "stale";
    call.SetPageOutputRetvalData(text, description);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(description, c.description) << c.text;
  }
}

// The dump heading is a string of the plug-in's table; here the program
// module carries the two texts.
constexpr tStringResource kHeadingStrings[] = {
    {43001, "Buffer Contents"              },
    {43002, "Buffer Contents (Abbreviated)"},
};
const tResourceTable kHeadingTable = {kHeadingStrings, 2};

class VisaCallBufferPage : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = AfxGetInstanceHandle();
    SetModuleResources(&m_module, &kHeadingTable);
    AfxSetAppInstance(&m_module);
  }
  void TearDown() override { AfxSetAppInstance(m_previous); }

  static void Dump(const CVISACall& call, int k, std::string& heading,
                   std::vector<std::string>& lines) {
    heading = "stale";
    lines = {"stale"};
    call.SetPageBufferParamData(k, heading, lines);
  }

  tModuleInstance m_module;
  HINSTANCE m_previous = nullptr;
};

// Data written by the call and data it read: the written buffer is noted by
// the input line, the read one by the output line.
TracedCall::Setup TwoBuffers() {
  return {
      .input = {U32("wbuf", kPUInt8,               0x1000), Bytes("*wbuf", kPUInt8, "ABCDEFGHIJKLMNOPQRST"),
                U32("rbuf", kPUInt8, 0x2000)},
      .returned = true,
      .output = {Bytes("*rbuf",   kPUInt8, "xyz")                                }
  };
}

TEST_F(VisaCallBufferPage, NamesInTheOrderTheLinesNotedThem) {
  const TracedCall call(TwoBuffers());
  std::vector<std::string> names = {"stale"};
  call.SetPageBufferBufferData(names);
  EXPECT_EQ(names, (std::vector<std::string>{"*wbuf", "*rbuf"}));

  CVISACall fresh;
  fresh.SetPageBufferBufferData(names);
  EXPECT_TRUE(names.empty());
}

TEST_F(VisaCallBufferPage, DumpOfTheChosenBuffer) {
  std::string abbreviated;
  for (int i = 0; i < 64; ++i) abbreviated += static_cast<char>(i < 32 ? i : i + 36);
  struct Case {
    const char* what;
    TracedCall::Setup setup;
    int k;
    const char* heading;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"20 bytes",
       TwoBuffers(),
       0,                                                                                                            "Buffer Contents",
       {"00000000:  41 42 43 44 45 46 47 48  ABCDEFGH",
        "00000008:  49 4A 4B 4C 4D 4E 4F 50  IJKLMNOP",
        "00000010:  51 52 53 54              QRST"}                                                                                                     },
      {"the returned buffer",
       TwoBuffers(),
       1,                                                                                                            "Buffer Contents",
       {"00000000:  78 79 7A                 xyz"}                                                                                                      },
      {"64 bytes of 100, the middle left out",
       {{U32("buf", kPUInt8, 0x1000),
         Arg{"*buf", kPUInt8, std::vector<uint8_t>(abbreviated.begin(), abbreviated.end()), true,
             100}}},
       0,                                                                                                            "Buffer Contents (Abbreviated)",
       {"00000000:  00 01 02 03 04 05 06 07  ........",
        "00000008:  08 09 0A 0B 0C 0D 0E 0F  ........",
        "00000010:  10 11 12 13 14 15 16 17  ........",
        "00000018:  18 19 1A 1B 1C 1D 1E 1F  ........",
        "--------------------------------------------",
        "00000044:  44 45 46 47 48 49 4A 4B  DEFGHIJK",
        "0000004C:  4C 4D 4E 4F 50 51 52 53  LMNOPQRS",
        "00000054:  54 55 56 57 58 59 5A 5B  TUVWXYZ[",
        "0000005C:  5C 5D 5E 5F 60 61 62 63  \\]^_`abc"}                                                                                                },
      {"an empty buffer",                      {{U32("buf", kPUInt8, 0x1000), Bytes("*buf", kPUInt8, "")}}, 0,       "",                              {}},
      {"before the first",                     TwoBuffers(),                                                -1,      "",                              {}},
      {"past the last",                        TwoBuffers(),                                                2,       "",                              {}},
      {"far past the last",                    TwoBuffers(),                                                1 << 30, "",                              {}},
      {"no buffers",                           {{U32("count", kUInt32, 1)}},                                0,       "",                              {}},
  };
  for (const Case& c : cases) {
    const TracedCall call(c.setup);
    std::string heading;
    std::vector<std::string> lines;
    Dump(call, c.k, heading, lines);
    EXPECT_EQ(heading, c.heading) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST_F(VisaCallBufferPage, ABufferWhoseRecordIsMissingShowsNothing) {
  TracedCall call({{U32("count", kUInt32, 1)}});
  CVISACallTestPeer::NoteBuffer(call, "*gone", CVISACall::kOutputRecord, 0);
  CVISACallTestPeer::NoteBuffer(call, "*far", CVISACall::kInputRecord, 7);
  for (int k = 0; k < 2; ++k) {
    std::string heading;
    std::vector<std::string> lines;
    Dump(call, k, heading, lines);
    EXPECT_EQ(heading, "") << k;
    EXPECT_TRUE(lines.empty()) << k;
  }
}

}  // namespace
