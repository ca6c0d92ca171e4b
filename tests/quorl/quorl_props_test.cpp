// quorl props, end to end (the real program and plug-in) and its text layout
// on a sheet built here.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "host/general_page.h"
#include "host/host_resources.h"
#include "host/quorl_list_ctrl.h"
#include "host/zeb_call.h"
#include "platform/afx_property_sheet.h"
#include "platform/resource_chain.h"
#include "quorl/calls/props_json.h"
#include "quorl/calls/props_text.h"
#include "tests/quorl/quorl_runner.h"
#include "tests/support/capture_lines.h"

namespace {

using quorl_test::Lines;
using quorl_test::RunQuorl;
using quorl_test::WriteTempFile;

// Runs quorl props on the bundled example and on captures built here, then checks the sheets it
// prints, as text or as one JSON line each. Small helpers cut a page, the tab lines, a control's
// value or the help tail out of that output, so that most tests compare only the part they are
// about. The later tests skip the program: they build a property sheet in this process and hand
// it, with a tSheetTurn filled by hand, to the two formatters. Those need PropsTextTest, which
// installs a resource table holding the test page's template before a page is made.
const std::string kExample = std::string(QUORL_SOURCE_DIR) + "/examples/visa-session.jsonl";
// Given with --registry, this is what makes a help file known: in the help tests the same click on
// call 8 asks for visa.chm with it and only gives a message without it.
const std::string kSettings = std::string(QUORL_SOURCE_DIR) + "/examples/settings.reg";
const std::string& kHeader = quorl_test::kCaptureHeader;

// The lines of the page under that caption in the n-th sheet of a text
// output (counting from 0), up to the empty line after it.
std::vector<std::string> PageLines(const std::string& out, const std::string& caption,
                                   int sheet = 0) {
  // Walks the lines once, counting sheets by their "Call " lines. For the output of calls 12 and
  // 8, sheet 1 begins where the counter goes from 0 to 1 at "Call 8", and the first matching
  // caption after that is the page wanted.
  const std::vector<std::string> lines = Lines(out);
  int current = -1;
  for (size_t at = 0; at < lines.size(); ++at) {
    // Only a line at the start or after an empty one can open a sheet or a page, so a row inside a
    // page that happens to read like a caption is passed over.
    const bool first = at == 0 || lines[at - 1].empty();
    if (first && lines[at].rfind("Call ", 0) == 0) ++current;
    if (current != sheet || !first || lines[at] != caption) continue;
    std::vector<std::string> page;
    // Steps past the caption first, then stops at the empty line that closes the page or at the
    // end of the output.
    for (++at; at < lines.size() && !lines[at].empty(); ++at) page.push_back(lines[at]);
    return page;
  }
  // A missing sheet and a missing page both give an empty result, which the tests use to show that
  // a page is absent.
  return {};
}

// The lines that start with "Tabs:", one per sheet.
std::vector<std::string> TabLines(const std::string& out) {
  // The number of lines returned is also the number of sheets, so comparing the whole vector
  // checks both.
  std::vector<std::string> tabs;
  for (const std::string& line : Lines(out))
    if (line.rfind("Tabs:", 0) == 0) tabs.push_back(line);
  return tabs;
}

// What a JSON line says of help and messages: all from "help" on.
std::string HelpAndMessages(const std::string& line) {
  // Without the key the whole line is returned, so a failed comparison shows what was printed
  // instead.
  const size_t at = line.find("\"help\": ");
  return at == std::string::npos ? line : line.substr(at);
}

// Call 11 writes the six bytes 2A 49 44 4E 3F 0A. The same call shows its buffer's address and
// count on Input, the returned count on Output and the bytes on Buffer, where the final 0A is
// drawn as a dot.
TEST(QuorlProps, JsonOfAWriteCallShowsTheHostPageAndThePluginPages) {
  const auto result = RunQuorl({"--registry", kSettings, "props", "--json", kExample, "11"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The whole line is compared, so the order of keys, pages and controls counts as well. Captions
  // keep their "&" here, while the text form drops it from buttons. The Value column is 72 wide on
  // Input, whose longest value has ten characters, and 54 on Output, whose only value has seven.
  const std::string expected =
      "{\"n\": 11, \"title\": \"Call Properties: viWrite\", \"active\": 0, \"pages\": ["
      // The host's page.
      "{\"class\": \"CGeneralPage\", \"caption\": \"General\", \"controls\": ["
      "{\"id\": 1000, \"kind\": \"static\", \"visible\": true, \"enabled\": true, "
      "\"text\": \"Number:\", \"rect\": [5, 10, 60, 9]}, "
      "{\"id\": 1001, \"kind\": \"edit\", \"visible\": true, \"enabled\": true, \"text\": \"11\", "
      "\"rect\": [67, 8, 170, 12]}, "
      "{\"id\": 1002, \"kind\": \"static\", \"visible\": true, \"enabled\": true, "
      "\"text\": \"Description:\", \"rect\": [5, 26, 60, 9]}, "
      "{\"id\": 1003, \"kind\": \"edit\", \"visible\": true, \"enabled\": true, "
      "\"text\": \"viWrite (0x00001004, {0x2A,0x49,...}, 6, 6)\", \"rect\": [67, 24, 170, 40]}, "
      "{\"id\": 1004, \"kind\": \"static\", \"visible\": true, \"enabled\": true, "
      "\"text\": \"Status:\", \"rect\": [5, 70, 60, 9]}, "
      "{\"id\": 1005, \"kind\": \"edit\", \"visible\": true, \"enabled\": true, \"text\": \"0\", "
      "\"rect\": [67, 68, 170, 12]}, "
      "{\"id\": 1006, \"kind\": \"static\", \"visible\": true, \"enabled\": true, "
      "\"text\": \"Thread:\", \"rect\": [5, 86, 60, 9]}, "
      "{\"id\": 1007, \"kind\": \"edit\", \"visible\": true, \"enabled\": true, \"text\": "
      "\"1\", \"rect\": [67, 84, 170, 12]}], \"size\": [244, 154], \"font\": {\"name\": \"MS Sans "
      "Serif\", \"points\": 8}}, "
      // Input: the buffer's address under "&buf", its data not listed; the
      // returned count under "&retCount"; no attribute or event to help on.
      "{\"class\": \"CVISAPageInput\", \"caption\": \"Input\", \"controls\": ["
      "{\"id\": 3004, \"kind\": \"listview\", \"visible\": true, \"enabled\": true, \"text\": "
      "\"\", "
      "\"columns\": [{\"text\": \"Parameter\", \"width\": 100}, {\"text\": \"Value\", \"width\": "
      "72}], "
      "\"rows\": [[\"vi\", \"0x00001004\"], [\"&buf\", \"0x0042A1C0\"], [\"count\", \"6 (0x6)\"], "
      "[\"&retCount\", \"0x0019FD6C\"]], \"rect\": [5, 10, 235, 105]}, "
      "{\"id\": 3009, \"kind\": \"button\", \"visible\": true, \"enabled\": false, "
      "\"text\": \"Help on &Attribute\", \"rect\": [35, 125, 70, 14]}, "
      "{\"id\": 3010, \"kind\": \"button\", \"visible\": true, \"enabled\": false, "
      "\"text\": \"Help on &Event\", \"rect\": [125, 125, 70, 14]}], \"size\": [244, 154], "
      "\"font\": {\"name\": \"MS Sans Serif\", \"points\": 8}}, "
      // Output: the returned count, the status and its description.
      "{\"class\": \"CVISAPageOutput\", \"caption\": \"Output\", \"controls\": ["
      "{\"id\": 3004, \"kind\": \"listview\", \"visible\": true, \"enabled\": true, \"text\": "
      "\"\", "
      "\"columns\": [{\"text\": \"Parameter\", \"width\": 100}, {\"text\": \"Value\", \"width\": "
      "54}], "
      "\"rows\": [[\"*retCount\", \"6 (0x6)\"]], \"rect\": [5, 10, 235, 80]}, "
      "{\"id\": 3000, \"kind\": \"static\", \"visible\": true, \"enabled\": true, "
      "\"text\": \"Function returned:\", \"rect\": [5, 98, 61, 9]}, "
      "{\"id\": 3002, \"kind\": \"edit\", \"visible\": true, \"enabled\": true, "
      "\"text\": \"0 (VI_SUCCESS)\", \"rect\": [67, 98, 175, 12]}, "
      "{\"id\": 3001, \"kind\": \"static\", \"visible\": true, \"enabled\": true, "
      "\"text\": \"Status description:\", \"rect\": [5, 110, 61, 9]}, "
      "{\"id\": 3003, \"kind\": \"edit\", \"visible\": true, \"enabled\": true, "
      "\"text\": \"The operation completed successfully.\", \"rect\": [67, 110, 170, 40]}], "
      "\"size\": [244, 154], \"font\": {\"name\": \"MS Sans Serif\", \"points\": 8}}, "
      // Buffer: the written data, 8 bytes a line.
      "{\"class\": \"CVISAPageBuffer\", \"caption\": \"Buffer\", \"controls\": ["
      "{\"id\": 3008, \"kind\": \"groupbox\", \"visible\": true, \"enabled\": true, "
      "\"text\": \"Buffer Contents\", \"rect\": [4, 5, 236, 140]}, "
      "{\"id\": 3007, \"kind\": \"listbox\", \"visible\": true, \"enabled\": true, \"text\": \"\", "
      "\"items\": [\"00000000:  2A 49 44 4E 3F 0A        *IDN?.\"], \"selected\": -1, \"rect\": "
      "[10, 17, 224, 105], \"font\": {\"name\": \"Courier New\", \"points\": 9}}, "
      "{\"id\": 3005, \"kind\": \"combobox\", \"visible\": true, \"enabled\": true, \"text\": "
      "\"\", "
      "\"items\": [\"*buf\"], \"selected\": 0, \"rect\": [84, 125, 107, 44]}, "
      "{\"id\": 3006, \"kind\": \"static\", \"visible\": true, \"enabled\": true, "
      "\"text\": \"Contents of parameter:\", \"rect\": [10, 127, 72, 10]}], \"size\": [244, 154], "
      "\"font\": {\"name\": \"MS Sans Serif\", \"points\": 8}}], "
      "\"help\": [], \"messages\": []}";
  EXPECT_EQ(Lines(result.out), std::vector<std::string>{expected});
}

// The text that follows `key` in the object of control `id` on the page
// under `caption`, up to the key's closing bracket or brace.
std::string ControlValue(const std::string& json, const std::string& caption, int id,
                         const std::string& key) {
  // Works by searching forward in the text, not by parsing: first the page's caption, then the
  // control, then the key. The search does not stop at the end of the page, so the control and the
  // key must really be there, or a later page's would be found. Failures come back as a sentence
  // such as "no page Input", which then shows up in the failed comparison.
  const size_t page = json.find("\"caption\": \"" + caption + "\"");
  if (page == std::string::npos) return "no page " + caption;
  size_t at = page;
  // With id 0 the key is looked for straight after the caption, which finds the first one on the
  // page. That gives the page's own font on Input, whose controls have none, but on Buffer it
  // would give the list box's.
  if (id != 0) {
    // The comma ends the number: without it, looking for 300 would stop at 3004.
    at = json.find("{\"id\": " + std::to_string(id) + ",", page);
    if (at == std::string::npos) return "no control " + std::to_string(id);
  }
  const size_t value = json.find("\"" + key + "\": ", at);
  if (value == std::string::npos) return "no " + key;
  // Takes everything up to the first closing bracket or brace, so it suits flat values such as a
  // rectangle or a font, not lists of lists. The result includes the key itself.
  const size_t end = json.find_first_of("]}", value);
  return json.substr(value, end + 1 - value);
}

// Control 3004 is on both Input and Output, with heights 105 and 80, so these rows also show that
// the lookup starts from the right page.
TEST(QuorlProps, JsonPlacesEachControlAtItsTemplateRectangle) {
  const auto result = RunQuorl({"props", "--json", kExample, "12"});
  ASSERT_EQ(result.status, 0) << result.err;
  struct Row {
    const char* page;
    int id;  // 0 for the page itself
    const char* key;
    const char* value;
  };
  // clang-format off
  const Row rows[] = {
      // page       id    key     value, as the dialog templates have it
      {"General", 1003, "rect", "\"rect\": [67, 24, 170, 40]"                            },
      {"Input",   3004, "rect", "\"rect\": [5, 10, 235, 105]"                            },
      {"Input",   3010, "rect", "\"rect\": [125, 125, 70, 14]"                           },
      {"Output",  3004, "rect", "\"rect\": [5, 10, 235, 80]"                             },
      {"Output",  3003, "rect", "\"rect\": [67, 110, 170, 40]"                           },
      {"Buffer",  3005, "rect", "\"rect\": [84, 125, 107, 44]"                           },
      {"Buffer",  3006, "rect", "\"rect\": [10, 127, 72, 10]"                            },
      {"Input",   0,    "size", "\"size\": [244, 154]"                                   },
      {"Input",   0,    "font", "\"font\": {\"name\": \"MS Sans Serif\", \"points\": 8}"},
      // The dump's own font, which the page sets on it.
      {"Buffer",  3007, "font", "\"font\": {\"name\": \"Courier New\", \"points\": 9}"},
  };
  // clang-format on
  for (const Row& row : rows)
    EXPECT_EQ(ControlValue(result.out, row.page, row.id, row.key), row.value)
        << row.page << " " << row.id;
}

// The read returned 36 bytes, 0x24, into a buffer of 256, so the dump has four lines of eight
// bytes and a last one of four at offset 00000020. The second line's last byte is a blank, 20,
// which is trimmed from the end of the line. The status is a bare number on General and gets its
// name only on Output.
TEST(QuorlProps, TextOfAReadCallShowsEachPageAsAPersonSeesIt) {
  // Options of the program after the sub-command, too.
  const auto result = RunQuorl({"props", kExample, "12", "--registry", kSettings});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // A selected tab or combo box entry is in square brackets, a button in angle brackets, and a
  // button that cannot be pressed has "(disabled)" after it.
  const std::vector<std::string> expected = {
      "Call 12",
      "Title: Call Properties: viRead",
      "Tabs: [General] | Input | Output | Buffer",
      "",
      "General",
      "  Number:       12",
      "  Description:  viRead (0x00001004, {0x41,0x43,...}, 256, 36)",
      "  Status:       0x3FFF0005",
      "  Thread:       1",
      "",
      "Input",
      "  Parameter  Value",
      "  vi         0x00001004",
      "  &buf       0x0019F958",
      "  count      256 (0x100)",
      "  &retCount  0x0019FD6C",
      "  <Help on Attribute> (disabled)  <Help on Event> (disabled)",
      "",
      "Output",
      "  Parameter  Value",
      "  *retCount  36 (0x24)",
      "  Function returned:   0x3FFF0005 (VI_SUCCESS_TERM_CHAR)",
      "  Status description:  The read stopped at the termination character.",
      "",
      "Buffer",
      "  Buffer Contents",
      "    00000000:  41 43 4D 45 20 54 65 73  ACME Tes",
      "    00000008:  74 2C 4D 6F 64 65 6C 20  t,Model",
      "    00000010:  34 32 30 30 2C 53 4E 31  4200,SN1",
      "    00000018:  41 32 42 33 43 2C 32 2E  A2B3C,2.",
      "    00000020:  31 2E 37 0A              1.7.",
      "    Contents of parameter:  [*buf]",
      "",
  };
  EXPECT_EQ(Lines(result.out), expected);
}

// One missing call and several are worded differently, and the message names only the missing
// ones: 11 exists, so just 0 and 99 are listed. Even so nothing is printed for 11, as one missing
// call is enough to stop all output. Numbers start at 1, which makes 0 a well-formed number
// without a call.
TEST(QuorlProps, CallsNotInTheCaptureAndBadCommandLinesGiveStatusTwoAndNoOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // in full; empty: any message
  };
  // clang-format off
  const Case cases[] = {
      {{"props", kExample, "35"}, "quorl: " + kExample + " has no call 35 (it holds 34 calls)\n"},
      {{"props", kExample, "11", "0", "99"},
       "quorl: " + kExample + " has no calls 0, 99 (it holds 34 calls)\n"},
      {{"props", kExample}, ""},
      {{"props", kExample, "x"}, ""},
      {{"props", kExample, "-1"}, ""},
      {{"props", "--page", kExample, "11"}, ""},
      {{"props", "/no/such/capture.jsonl", "1"}, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    const auto result = RunQuorl(c.args);
    EXPECT_EQ(result.status, 2) << c.args.back();
    EXPECT_EQ(result.out, "") << c.args.back();
    // Only the messages about missing calls are fixed word for word; for the other cases it is
    // enough that something is said.
    if (c.err.empty()) {
      EXPECT_FALSE(result.err.empty()) << c.args.back();
    } else {
      EXPECT_EQ(result.err, c.err);
    }
  }
}

// Call 12 reads into a buffer and call 8 has none, so the second sheet must lose its Buffer page
// and refill the ones that stay. All the pages below are taken from sheet 1, the second one
// printed.
TEST(QuorlProps, MovingToTheNextCallRefreshesThePagesOnTheSameSheet) {
  // From a read with three plug-in pages to a set-attribute call with two.
  const auto result = RunQuorl({"--registry", kSettings, "props", kExample, "12", "8"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> general = {
      "  Number:       8",
      "  Description:  viSetAttribute (0x00001004, TMO_VALUE, 5000)",
      "  Status:       0",
      "  Thread:       1",
  };
  // The call names an attribute, so its help button is enabled this time, while the event's stays
  // disabled.
  const std::vector<std::string> input = {
      "  Parameter  Value",
      "  vi         0x00001004",
      "  attribute  0x3FFF001A (VI_ATTR_TMO_VALUE)",
      "  attrState  5000 (0x1388)",
      "  <Help on Attribute>  <Help on Event> (disabled)",
  };
  // No returned values: the list is hidden.
  const std::vector<std::string> output = {
      "  Function returned:   0 (VI_SUCCESS)",
      "  Status description:  The operation completed successfully.",
  };
  EXPECT_EQ(PageLines(result.out, "General", 1), general);
  EXPECT_EQ(PageLines(result.out, "Input", 1), input);
  EXPECT_EQ(PageLines(result.out, "Output", 1), output);
  // An empty result means there is no such page on the second sheet; the tab lines below confirm
  // it.
  EXPECT_EQ(PageLines(result.out, "Buffer", 1), std::vector<std::string>{});
  EXPECT_EQ(TabLines(result.out),
            (std::vector<std::string>{"Tabs: [General] | Input | Output | Buffer",
                                      "Tabs: [General] | Input | Output"}));
}

// Pages count from 0, with General as 0. The click comes after a sheet has been shown, so the
// first sheet has General open in each case and only the sheets after it show the choice. Page 3
// is Buffer on call 12, but call 8 has pages 0 to 2 only, so it opens on 2, Output.
TEST(QuorlProps, TheTabClickedBeforeMovingOnIsWhereTheNextSheetStarts) {
  struct Case {
    std::vector<std::string> calls;
    std::string page;
    std::vector<std::string> tabs;
  };
  // clang-format off
  const Case cases[] = {
      {{"12", "8"}, "1",
       {"Tabs: [General] | Input | Output | Buffer", "Tabs: General | [Input] | Output"}},
      // The Buffer page is gone on the next sheet: its last page opens.
      {{"12", "8"}, "3",
       {"Tabs: [General] | Input | Output | Buffer", "Tabs: General | Input | [Output]"}},
      {{"11", "12", "24"}, "3",
       {"Tabs: [General] | Input | Output | Buffer", "Tabs: General | Input | Output | [Buffer]",
        "Tabs: General | Input | Output | [Buffer]"}},
      // No such page: nothing is clicked.
      {{"12", "8"}, "7",
       {"Tabs: [General] | Input | Output | Buffer", "Tabs: [General] | Input | Output"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<std::string> args = {"props", "--page", c.page, kExample};
    args.insert(args.end(), c.calls.begin(), c.calls.end());
    const auto result = RunQuorl(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(TabLines(result.out), c.tabs) << "--page " << c.page;
  }
  // JSON tells the page the sheet opened on.
  const auto json = RunQuorl({"props", "--json", "--page", "2", kExample, "11", "8"});
  const std::vector<std::string> lines = Lines(json.out);
  // Stops the test here if a line is missing, since both are indexed below.
  ASSERT_EQ(lines.size(), 2u) << json.err;
  EXPECT_EQ(
      lines[0].rfind("{\"n\": 11, \"title\": \"Call Properties: viWrite\", \"active\": 0,", 0), 0u);
  // Finding the text at position 0 means that the line starts with it; the rest of the line is
  // left unchecked.
  EXPECT_EQ(lines[1].rfind(
                "{\"n\": 8, \"title\": \"Call Properties: viSetAttribute\", \"active\": 2,", 0),
            0u);
}

// A write whose text is noted from its input, and a reply buffer noted from
// its output; then a call that never returns.
const std::string kTwoBuffers =
    kHeader +
    "{\"call\": 3, \"phase\": \"in\", \"api\": 3, \"id\": 259, \"function\": \"viWrite\", "
    "\"values\": [{\"name\": \"vi\", \"type\": 33, \"u32\": 1}, "
    "{\"name\": \"buf\", \"type\": 10, \"hex\": \"00FF1200\"}, "
    "{\"name\": \"*buf\", \"type\": 10, \"text\": \"*IDN?\\n\"}, "
    "{\"name\": \"reply\", \"type\": 10, \"hex\": \"00EE1200\"}]}\n"
    "{\"call\": 3, \"phase\": \"out\", \"api\": 3, \"id\": 259, \"function\": \"viWrite\", "
    "\"ret\": 1, \"values\": [{\"name\": \"*reply\", \"type\": 10, \"text\": \"ACME,4200\\n\"}, "
    "{\"name\": \"status\", \"type\": 23, \"u32\": 0}]}\n"
    "{\"call\": 4, \"phase\": \"in\", \"api\": 3, \"id\": 258, \"function\": \"viRead\", "
    "\"values\": [{\"name\": \"vi\", \"type\": 33, \"u32\": 1}, "
    "{\"name\": \"buf\", \"type\": 10, \"hex\": \"00FF1200\"}, "
    "{\"name\": \"*buf\", \"type\": 10, \"text\": \"AB\"}]}\n";

// Numbers 1 and 2 are the calls with ids 3 and 4. Call 1 offers two buffers: entry 0 comes from
// its input record and entry 1 from its output record. Call 2 never returns, so it offers only the
// one noted when it entered.
TEST(QuorlProps, BufferChoosesWhichBufferTheLastSheetDumps) {
  const std::vector<std::string> first = {
      "  Buffer Contents",
      "    00000000:  2A 49 44 4E 3F 0A        *IDN?.",
      "    Contents of parameter:  [*buf] | *reply",
  };
  // "ACME,4200" and its line feed are ten bytes: eight on the first line and two on the second,
  // whose hex part is padded so that the characters stay in their column.
  const std::vector<std::string> second = {
      "  Buffer Contents",
      "    00000000:  41 43 4D 45 2C 34 32 30  ACME,420",
      "    00000008:  30 0A                    0.",
      "    Contents of parameter:  *buf | [*reply]",
  };
  const std::string capture = WriteTempFile("two-buffers.jsonl", kTwoBuffers);
  // Each entry of pages is one sheet in the order printed, so its index is the sheet number that
  // PageLines takes.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::vector<std::string>> pages;  // the Buffer page of each sheet
  };
  const std::vector<std::string> third = {
      "  Buffer Contents",
      "    00000000:  41 42                    AB",
      "    Contents of parameter:  [*buf]",
  };
  // clang-format off
  const Case cases[] = {
      {{"--buffer", "1", capture, "1"}, {second}},
      {{"--buffer", "0", capture, "1"}, {first}},
      // An entry that is not there leaves the choice as it was.
      {{"--buffer", "5", capture, "1"}, {first}},
      // Only the last sheet; showing a call again starts from its first
      // buffer.
      {{"--buffer", "1", capture, "1", "1"}, {first, second}},
      {{"--buffer", "1", capture, "1", "2"}, {first, third}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<std::string> args = {"props"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = RunQuorl(args);
    EXPECT_EQ(result.status, 0) << result.err;
    for (size_t sheet = 0; sheet < c.pages.size(); ++sheet)
      EXPECT_EQ(PageLines(result.out, "Buffer", static_cast<int>(sheet)), c.pages[sheet])
          << c.args[1] << " sheet " << sheet;
  }
}

// Button 3009 asks for help on an attribute and 3010 on an event. Call 8 names an attribute and
// call 16 an event, so each call enables just one of the two. A click on an enabled button leaves
// either a help request or a message; any other click leaves both lists empty.
TEST(QuorlProps, ClickingAHelpButtonAsksForHelpOrSaysThereIsNone) {
  const std::string none = "\"help\": [], \"messages\": []}";
  struct Case {
    std::vector<std::string> calls;
    std::string button;
    bool settings;
    std::vector<std::string> tails;  // of each sheet's JSON line
  };
  // The request carries the attribute's name as its data, not the number that the call was made
  // with.
  const std::string attributeHelp =
      "\"help\": [{\"file\": \"visa.chm\", \"action\": 3, \"window\": 0, "
      "\"data\": \"VI_ATTR_TMO_VALUE\"}], \"messages\": []}";
  const std::string eventHelp =
      "\"help\": [{\"file\": \"visa.chm\", \"action\": 3, \"window\": 0, "
      "\"data\": \"VI_EVENT_SERVICE_REQ\"}], \"messages\": []}";
  // The click had its effect, but without a help file it ends in a message instead of a request.
  const std::string noHelp =
      "\"help\": [], \"messages\": [\"No help is available for this message.\"]}";
  // clang-format off
  const Case cases[] = {
      {{"8"}, "3009", true, {attributeHelp}},
      // No help file without the settings.
      {{"8"}, "3009", false, {noHelp}},
      {{"16"}, "3010", true, {eventHelp}},
      // A disabled button cannot be clicked, nor one that is not there.
      {{"16"}, "3009", true, {none}},
      {{"8"}, "4242", true, {none}},
      // Only the last sheet is clicked on.
      {{"8", "16"}, "3010", true, {none, eventHelp}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<std::string> args = {"props", "--json", "--click", c.button, kExample};
    args.insert(args.end(), c.calls.begin(), c.calls.end());
    // The option goes last, after the call numbers, where it must still be taken as an option and
    // not as a call.
    if (c.settings) args.insert(args.end(), {"--registry", kSettings});
    const auto result = RunQuorl(args);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> tails;
    // One tail for each sheet, so a sheet too many or too few fails the comparison too.
    for (const std::string& line : Lines(result.out)) tails.push_back(HelpAndMessages(line));
    EXPECT_EQ(tails, c.tails) << c.calls.back() << " --click " << c.button;
  }
  // The text form, one line each.
  const auto text = RunQuorl({"props", kExample, "8", "--click", "3009"});
  const std::vector<std::string> lines = Lines(text.out);
  // The last three lines are taken by stepping back from the end, which needs at least three to be
  // there.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"", "Message: No help is available for this message.", ""}));
}

// The phase must be "in" or "out", as it is both written into the record and used to choose its
// values. An input holds one vi of 1, shown as 0x00000001 in the description; an output holds a
// status of 0. The id is 260 whatever the function, so the name in a description comes from the
// function given here.
std::string Record(int call, const char* phase, const char* function) {
  const bool out = phase[0] == 'o';
  return "{\"call\": " + std::to_string(call) + ", \"phase\": \"" + phase +
         "\", \"api\": 3, \"id\": 260, \"function\": \"" + function + "\"" +
         (out ? ", \"ret\": 0, \"values\": [{\"name\": \"status\", \"type\": 23, \"u32\": 0}]}\n"
              : ", \"values\": [{\"name\": \"vi\", \"type\": 33, \"u32\": 1}]}\n");
}

TEST(QuorlProps, CallsAreNumberedInInputOrderAndReadingStopsOnceTheNamedOnesReturned) {
  // Call 1 (id 7) holds call 2 (id 3); a bad line follows; call 3 never
  // returns.
  const std::string capture = kHeader + Record(7, "in", "viOpen") + Record(3, "in", "viClear") +
                              Record(3, "out", "viClear") + Record(7, "out", "viOpen") +
                              "{\"call\": 5}\n" + Record(9, "in", "viClose");
  struct Case {
    std::vector<std::string> calls;
    int status;
    std::vector<std::string> descriptions;  // the General page's, in turn
  };
  const std::string viClear = "  Description:  viClear (0x00000001)";
  // clang-format off
  const Case cases[] = {
      {{"2"}, 0, {viClear}},
      {{"2", "1"}, 0, {viClear, "  Description:  viOpen (0x00000001)"}},
      // Call 3 is after the bad line; it is shown as it was entered.
      {{"3"}, 1, {"  Description:  viClose (0x00000001)"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<std::string> args = {"props", "-"};
    args.insert(args.end(), c.calls.begin(), c.calls.end());
    const auto result = RunQuorl(args, capture);
    EXPECT_EQ(result.status, c.status) << result.err;
    // A message is expected exactly when the status is not 0, so a complaint about the bad line
    // fails the first two cases.
    EXPECT_EQ(result.err.empty(), c.status == 0) << result.err;
    for (size_t sheet = 0; sheet < c.descriptions.size(); ++sheet) {
      const std::vector<std::string> general =
          PageLines(result.out, "General", static_cast<int>(sheet));
      // Number, description, status and thread: the rows are indexed below, so the test stops if
      // one is missing.
      ASSERT_EQ(general.size(), 4u) << result.out;
      // Sheets come in the order the calls were named, so for "2" and "1" the first sheet is call
      // 2.
      EXPECT_EQ(general[0], "  Number:       " + c.calls[sheet]);
      EXPECT_EQ(general[1], c.descriptions[sheet]);
    }
  }
  // A call that has not returned has no status and no Output page.
  const auto open = RunQuorl({"props", "-", "3"}, capture);
  EXPECT_EQ(TabLines(open.out), std::vector<std::string>{"Tabs: [General] | Input"});
  // The row stays on the page with nothing after its label, and the blanks that would align a
  // value are trimmed.
  EXPECT_EQ(PageLines(open.out, "General")[2], "  Status:");
}

// ---- The text layout on a sheet built here ------------------------------

constexpr unsigned kTestPageId = 900;

// clang-format off
constexpr tDialogItem kTestItems[] = {
    // id  kind                      text      x   y    cx   cy  style
    {10, EControlKind::kListView,   nullptr,  5,  5,   200, 50, 0          },
    {11, EControlKind::kGroupBox,   "Dump",   5,  60,  200, 60, BS_GROUPBOX},
    {12, EControlKind::kListBox,    nullptr,  10, 70,  190, 30, 0          },
    // Level with each other, the combo box a little higher: one line.
    {14, EControlKind::kComboBox,   nullptr,  55, 103, 60,  40, 0          },
    {13, EControlKind::kStatic,     "Pick:",  10, 105, 40,  9,  0          },
    {15, EControlKind::kPushButton, "&Go",    5,  125, 40,  14, 0          },
    {16, EControlKind::kPushButton, "&Stop",  50, 125, 40,  14, WS_DISABLED},
    {17, EControlKind::kPushButton, "Hidden", 95, 125, 40,  14, 0          },
    {18, EControlKind::kStatic,     "Alone",  5,  142, 40,  9,  0          },
    // Empty, alone: takes no line.
    {19, EControlKind::kEdit,       nullptr,  5,  152, 40,  9,  0          },
};
// clang-format on

class TestPage : public CPropertyPage {
 public:
  // The template with this number is not among the host's own. PropsTextTest adds it to the
  // resource table, so the page can be used only in tests of that fixture.
  TestPage() : CPropertyPage(kTestPageId) {}
  // Gives the controls their contents, which the template cannot hold. The controls are found by
  // the ids in kTestItems and used without a check, so the two have to change together.
  BOOL OnInitDialog() override {
    CPropertyPage::OnInitDialog();
    tWindow* list = m_hWnd->FindChild(10);
    list->columns.push_back({"Name", 50, LVCFMT_LEFT});
    list->columns.push_back({"Value", 80, LVCFMT_LEFT});
    list->columns.push_back({"Note", 40, LVCFMT_LEFT});
    list->rows.push_back({"a", "1", "x"});
    // A row may hold fewer texts than there are columns.
    list->rows.push_back({"long name", "22"});
    m_hWnd->FindChild(12)->items = {"00: AA", "01: BB"};
    m_hWnd->FindChild(14)->items = {"one", "two"};
    // Selects "two", counting from 0. The list box above gets no selection, which JSON shows as
    // -1.
    m_hWnd->FindChild(14)->selection = 1;
    // Hidden but not removed: the text form leaves this button out, while JSON still writes it
    // with "visible" false.
    m_hWnd->FindChild(17)->visible = false;
    return TRUE;
  }
};

// A call that names three rows of the General page, the thread's not.
class ThreeRowCall : public nQuorlLog210::CZebCall {
 public:
  // The description has a line break in it to show that its second line is placed under the start
  // of the first. No status is set, so that row of the page has a label only.
  ThreeRowCall() {
    SetNumber(4);
    m_strDescription = "first line\r\nsecond line";
  }
  // Leaving "Thread" out is what makes the General page hide that row's label and value.
  void GetGeneralPageInfo(std::vector<std::string>& labels) const override {
    labels = {"Number", "Description", "Status"};
  }
};

// Installs a module whose resources are the host's strings and dialogs plus the test page, so that
// CGeneralPage and TestPage can be built on one sheet. The table and the module are members
// because they have to last as long as the test body uses its pages.
class PropsTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dialogs.assign(g_hostResources.dialogs,
                     g_hostResources.dialogs + g_hostResources.dialogCount);
    m_dialogs.push_back({kTestPageId, "Test", 244, 154, "MS Sans Serif", 8, WS_CHILD, kTestItems,
                         std::size(kTestItems)});
    // The table points into m_dialogs, so it is filled after the last template has been added:
    // another push_back could move the vector's storage and leave the pointer dangling.
    m_resources = {g_hostResources.strings, g_hostResources.stringCount, m_dialogs.data(),
                   m_dialogs.size()};
    m_module.resources = &m_resources;
    // Read before it is replaced, so that TearDown can put it back for the tests that follow.
    m_previous = AfxGetInstanceHandle();
    AfxSetAppInstance(&m_module);
  }
  // The call was a local of the test body and no longer exists at this point, so the current one
  // is reset to null. The earlier instance is put back while m_module is still alive.
  void TearDown() override {
    nQuorlLog210::IQuorlListCtrl::SetCurrentPropertyCall(nullptr);
    AfxSetAppInstance(m_previous);
  }

  // Owns the templates that m_resources points to; m_module points to m_resources in turn. Nothing
  // may be added to it once SetUp is done.
  std::vector<tDialogTemplate> m_dialogs;
  tResourceTable m_resources{};
  tModuleInstance m_module;
  HINSTANCE m_previous = nullptr;
};

// Puts a host page and the test page on one sheet and checks the text as a whole. It covers what
// the example's calls do not: a hidden button, a row shorter than its columns, a label alone on a
// line, an empty edit box and several kinds of help request.
TEST_F(PropsTextTest, LaysOutEveryKindOfControlInReadingOrder) {
  ThreeRowCall call;
  // Set before the pages are made and shown, as the General page takes its texts from the current
  // call.
  nQuorlLog210::IQuorlListCtrl::SetCurrentPropertyCall(&call);
  nQuorlLog210::CGeneralPage general;
  TestPage page;
  CPropertySheet sheet;
  sheet.AddPage(&general);
  sheet.AddPage(&page);
  sheet.SetTitle("Test Sheet");
  sheet.SetActivePage(1);
  sheet.Create();
  // Goes to General and back, so that both pages have been active before they are written out. The
  // sheet ends on page 1, the same as turn.active below.
  sheet.SetActivePage(0);
  sheet.SetActivePage(1);

  quorl::tSheetTurn turn;
  turn.number = 4;
  turn.active = 1;
  // Each entry is file, action, window and data. Actions 3, 1 and 2 come out as a keyword, a
  // context menu and help on a window; 9 has no wording of its own and is printed by number.
  turn.help = {
      {"help.chm", 3, 0,  "viRead"},
      {"",         1, 10, ""      },
      {"help.chm", 2, 12, ""      },
      {"",         9, 0,  ""      }
  };
  turn.messages = {"Nothing here."};
  // Reading order goes by position, not by the order of the template. The combo box at height 103
  // comes before its label at 105 in kTestItems, yet both share a line, with the label first
  // because it is further left, at 10 against 55. Controls inside the group box are indented by
  // two more blanks.
  const std::vector<std::string> expected = {
      "Call 4",
      "Title: Test Sheet",
      "Tabs: General | [Test]",
      "",
      "General",
      "  Number:       4",
      "  Description:  first line",
      "                second line",
      "  Status:",
      "",
      "Test",
      "  Name       Value  Note",
      "  a          1      x",
      "  long name  22",
      "  Dump",
      "    00: AA",
      "    01: BB",
      "    Pick:  one | [two]",
      "  <Go>  <Stop> (disabled)",
      "  Alone",
      "",
      "Help: keyword viRead in help.chm",
      "Help: context menu on window 10",
      "Help: help on window 12 in help.chm",
      "Help: action 9 on window 0",
      "Message: Nothing here.",
      "",
  };
  const std::string text = quorl::FormatPropsText(sheet, turn);
  EXPECT_EQ(Lines(text), expected);
  EXPECT_EQ(text.back(), '\n');

  // The General page hides the row the call names no label for.
  const tWindow* window = general.m_hWnd;
  // The lookups below go through this pointer, so the test stops if the General page has no
  // window.
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->FindChild(IDC_GENERAL_THREAD_LABEL)->visible);
  EXPECT_FALSE(window->FindChild(IDC_GENERAL_THREAD)->visible);
  // The pages are locals that were given to the sheet by address, so they are taken out again
  // before any of them is destroyed.
  sheet.RemovePage(&page);
  sheet.RemovePage(&general);
}

// Nothing is left out here: the hidden button and the empty edit box, which the text form skips,
// each have their object, in the template's order. A rectangle is the x, y, cx and cy of its row
// in kTestItems. The class is given as CPropertyPage, since TestPage declares no class name of its
// own.
TEST_F(PropsTextTest, JsonWritesEachControlWithItsStateAndEscapesTexts) {
  TestPage page;
  CPropertySheet sheet;
  sheet.AddPage(&page);
  sheet.SetTitle("Tab\there \"quoted\"");
  sheet.Create();
  quorl::tSheetTurn turn;
  turn.number = 4;
  turn.active = 0;
  turn.help = {
      {"help.chm", 1, 10, ""}
  };
  turn.messages = {"caf\xE9"};
  const std::string json = quorl::FormatPropsJson(sheet, turn);
  const std::string expected =
      "{\"n\": 4, \"title\": \"Tab\\u0009here \\\"quoted\\\"\", \"active\": 0, \"pages\": ["
      "{\"class\": \"CPropertyPage\", \"caption\": \"Test\", \"controls\": ["
      "{\"id\": 10, \"kind\": \"listview\", \"visible\": true, \"enabled\": true, \"text\": \"\", "
      "\"columns\": [{\"text\": \"Name\", \"width\": 50}, {\"text\": \"Value\", \"width\": 80}, "
      "{\"text\": \"Note\", \"width\": 40}], \"rows\": [[\"a\", \"1\", \"x\"], [\"long name\", "
      "\"22\"]], \"rect\": [5, 5, 200, 50]}, "
      "{\"id\": 11, \"kind\": \"groupbox\", \"visible\": true, \"enabled\": true, \"text\": "
      "\"Dump\", \"rect\": [5, 60, 200, 60]}, "
      "{\"id\": 12, \"kind\": \"listbox\", \"visible\": true, \"enabled\": true, \"text\": \"\", "
      "\"items\": [\"00: AA\", \"01: BB\"], \"selected\": -1, \"rect\": [10, 70, 190, 30]}, "
      "{\"id\": 14, \"kind\": \"combobox\", \"visible\": true, \"enabled\": true, \"text\": \"\", "
      "\"items\": [\"one\", \"two\"], \"selected\": 1, \"rect\": [55, 103, 60, 40]}, "
      "{\"id\": 13, \"kind\": \"static\", \"visible\": true, \"enabled\": true, \"text\": "
      "\"Pick:\", \"rect\": [10, 105, 40, 9]}, "
      "{\"id\": 15, \"kind\": \"button\", \"visible\": true, \"enabled\": true, \"text\": "
      "\"&Go\", \"rect\": [5, 125, 40, 14]}, "
      "{\"id\": 16, \"kind\": \"button\", \"visible\": true, \"enabled\": false, \"text\": "
      "\"&Stop\", \"rect\": [50, 125, 40, 14]}, "
      "{\"id\": 17, \"kind\": \"button\", \"visible\": false, \"enabled\": true, \"text\": "
      "\"Hidden\", \"rect\": [95, 125, 40, 14]}, "
      "{\"id\": 18, \"kind\": \"static\", \"visible\": true, \"enabled\": true, \"text\": "
      "\"Alone\", \"rect\": [5, 142, 40, 9]}, "
      "{\"id\": 19, \"kind\": \"edit\", \"visible\": true, \"enabled\": true, \"text\": \"\", "
      "\"rect\": [5, 152, 40, 9]}], \"size\": [244, 154], \"font\": {\"name\": \"MS Sans Serif\", "
      "\"points\": 8}}], "
      "\"help\": [{\"file\": \"help.chm\", \"action\": 1, \"window\": 10, \"data\": \"\"}], "
      "\"messages\": [\"caf\\u00E9\"]}";
  // Compared as a whole, which also shows that the result has no line feed at its end, unlike the
  // text form.
  EXPECT_EQ(json, expected);
  sheet.RemovePage(&page);
}

}  // namespace
