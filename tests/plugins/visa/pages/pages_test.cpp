// The call's property pages on a host sheet: which pages a call gets, how
// they are reused from call to call, and what each page shows and does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/help_launcher.h"
#include "host/quorl_list_ctrl.h"
#include "host/quorl_logger_impl.h"
#include "host/quorl_utility.h"
#include "platform/afx_controls.h"
#include "platform/afx_property_sheet.h"
#include "platform/extension_module.h"
#include "platform/module_instance.h"
#include "platform/registry.h"
#include "platform/resource_chain.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/pages/visa_page_buffer.h"
#include "plugins/visa/pages/visa_page_input.h"
#include "plugins/visa/pages/visa_page_output.h"
#include "plugins/visa/res/plugin_resources.h"
#include "tests/support/read_call_values.h"
#include "tests/support/record_builder.h"
#include "tests/support/type_codes.h"

namespace {

using nQuorlLog210::CHelpLauncher;
using nQuorlLog210::CQuorlUtility;
using nQuorlLog210::CVISACall;
using nQuorlLog210::EQuorlApiType;
using nQuorlLog210::IQuorlListCtrl;
using nQuorlLog210::IQuorlLoggerImpl;

using tStrings = std::vector<std::string>;
using tRows = std::vector<tStrings>;
using tColumns = std::vector<std::pair<std::string, int>>;

using namespace quorl_test::type_codes;

// Settings of interface 3, the one Setup uses unless told otherwise. Tests write HelpFile and
// StatusIniFile under it before they show a call.
constexpr const char* kApi3Key = "Software\\Quorl\\Api\\3";

using quorl_test::Arg;
using quorl_test::Bytes;
using quorl_test::ReadInput;
using quorl_test::ReadOutput;
using quorl_test::U32;

// A call handed its records the way the host hands them over, with its
// description lines built as the host builds them (which notes buffers).
class TracedCall : public CVISACall {
 public:
  // The defaults describe a pending viRead on interface 3 without arguments, and the functions
  // below name just what differs. They use designated initializers, which must follow the order of
  // declaration, so moving a field here breaks them. The output list and returnIndex matter only
  // when returned is true.
  struct Setup {
    std::vector<Arg> input = {};
    bool returned = false;
    std::vector<Arg> output = {};
    // Position in output of the value that is the function's return value; -1 means the call has
    // none.
    int returnIndex = -1;
    int api = 3;
    // A value of -1 stands for a function the host could not identify.
    int functionId = 0x100;
    const char* functionName = "viRead";
  };

  // Runs the call through its life in order: the input record, its description lines, then the
  // output record and its lines. The formatting is not decoration, since it notes the buffers the
  // pages depend on. A setup that has not returned stops after the first half, which is how the
  // pending calls arise.
  explicit TracedCall(const Setup& setup) {
    IQuorlLoggerImpl input = Record(setup, setup.input, -1);
    bool accepted = false;
    ProcessLoggerInput(&input, accepted);
    FormatCallDescriptionInput();
    if (!setup.returned) return;
    IQuorlLoggerImpl output = Record(setup, setup.output, setup.returnIndex);
    // The record has to be marked as the output half before it is handed over for matching.
    output.SetOutputRecord(true);
    ProcessLoggerMatchingOutput(&output);
    FormatCallDescriptionOutput();
  }

 private:
  // Both halves of a call carry the same interface, function id and name; only the arguments and
  // the return index differ between them.
  static IQuorlLoggerImpl Record(const Setup& setup, const std::vector<Arg>& args,
                                 int returnIndex) {
    return quorl_test::BuildRecord({.api = setup.api,
                                    .functionId = setup.functionId,
                                    .functionName = setup.functionName,
                                    .returnIndex = returnIndex},
                                   args);
  }
};

// The calls the tests show. Their pages are named in each.

// Input, Output, Buffer.
TracedCall::Setup ReturnedRead() {
  // The status is the third value of ReadOutput, hence index 2. It appears on the Output page as
  // the return value and not as a row of the list.
  return {.input = ReadInput(), .returned = true, .output = ReadOutput(), .returnIndex = 2};
}

// Input, Buffer.
TracedCall::Setup PendingRead() {
  // With returned left false the output half is not processed, so no Output page is expected.
  return {.input = ReadInput()};
}

// Input.
TracedCall::Setup PendingClose() {
  return {.input = {U32("vi", kSession, 1)}, .functionName = "viClose"};
}

// Output alone: returned values only.
TracedCall::Setup OutputOnly() {
  // Without input arguments there is no Input page, and the return value alone is enough for an
  // Output page.
  return {.returned = true,
          .output = {U32("status", kStatus, 0xBFFF0015)},
          .returnIndex = 0,
          .functionName = "viClose"};
}

// Output: the host could not identify the function.
TracedCall::Setup UnknownFunction() {
  // The function name keeps its default here, yet the sheet's title is expected to be the bare
  // "Call Properties" and the argument gives no Input page: the id of -1 outweighs both.
  return {.input = {U32("vi", kSession, 1)},
          .returned = true,
          .output = {U32("status", kStatus, 0)},
          .returnIndex = 0,
          .functionId = -1};
}

// clang-format off
// Buffer: an unknown function's only argument is a buffer.
TracedCall::Setup UnknownFunctionBuffer(const Arg& data) {
  // The pointer comes first and the caller supplies the data behind it, named "*buf" in the tests.
  // There is no Input page, so Buffer lands at index 1.
  return {.input = {U32("buf", kPUInt8, 0x1000), data}, .functionId = -1};
}

// None: no arguments and no returned values.
TracedCall::Setup Flush() {
  // Even a returned call gets no page when both of its lists are empty.
  return {.returned = true, .functionName = "viFlush"};
}

// Input, Output, Buffer: data written by the call and data it read.
TracedCall::Setup TwoBuffers() {
  // The written data arrives with the input record, whereas "rbuf" is a bare pointer there and its
  // data comes with the output record. The Buffer page therefore has to gather from both. No
  // returnIndex is given, so there is no return value.
  return {.input = {U32("wbuf", kPUInt8, 0x1000), Bytes("*wbuf", kPUInt8, "ABCDEFGHIJKLMNOPQRST"),
                    U32("rbuf", kPUInt8, 0x2000)},
          .returned = true,
          .output = {Bytes("*rbuf", kPUInt8, "xyz")},
          .functionName = "viMove"};
}

// Input: an attribute or event type of an interface.
TracedCall::Setup Names(int api, const Arg& named) {
  // The api number is a parameter because the same identifier is treated differently by interface:
  // 3 shows the help buttons, 5 hides them.
  return {.input = {U32("vi", kSession, 1), named}, .api = api, .functionName = "viGetAttribute"};
}
// clang-format on

// The host's own general page and its title text live in the program's
// module; the plug-in's templates and strings in its own.
constexpr unsigned kGeneralTemplate = 100;
// clang-format off
constexpr tDialogTemplate kProgramDialogs[] = {
    {kGeneralTemplate, "General", 244, 154, "MS Sans Serif", 8, WS_CHILD | WS_DISABLED | WS_CAPTION, nullptr, 0},
};
// The sheet's titles begin with this text, as in "Call Properties: viRead". The resource table
// below repeats the sizes of both arrays as plain numbers, so adding an entry means raising its
// count as well.
constexpr tStringResource kProgramStrings[] = {
    {41190, "Call Properties"},
};
// clang-format on
const tResourceTable kProgramResources = {kProgramStrings, 1, kProgramDialogs, 1};

// A page of another library, counting its destruction.
class ForeignPage : public CPropertyPage {
 public:
  // Borrows the host's general template, since a page needs some dialog to be created from.
  explicit ForeignPage(int& destroyed) : CPropertyPage(kGeneralTemplate), m_destroyed(destroyed) {}
  // The base destructor is virtual, so a delete through a CPropertyPage pointer is counted too.
  ~ForeignPage() override { ++m_destroyed; }

 private:
  int& m_destroyed;
};

// A page of one of ours, counting its destruction; its run-time class is
// still its base's.
template <typename Page>
class CountedPage : public Page {
 public:
  // Page is built by its default constructor, because the plug-in's pages choose their own
  // templates.
  explicit CountedPage(int& destroyed) : m_destroyed(destroyed) {}
  ~CountedPage() override { ++m_destroyed; }

 private:
  int& m_destroyed;
};

// The plug-in linked into the program's framework, the host's sheet with
// its general page, and the host's records of help and messages.
class PagesTest : public ::testing::Test {
 protected:
  // The plug-in's resources are attached before its module is initialized and linked in, and the
  // program's instance is set before the sheet is made, so that both modules' dialogs and strings
  // can be found by the time pages are created.
  void SetUp() override {
    SetModuleResources(&m_plugin, &g_visaPluginResources);
    ASSERT_TRUE(AfxInitExtensionModule(m_extension, &m_plugin));
    // The pointer is not kept: as in MFC, the object links itself into the framework's list of
    // modules, and AfxTermExtensionModule removes it in TearDown.
    new CDynLinkLibrary(m_extension);
    SetModuleResources(&m_program, &kProgramResources);
    // The application instance is shared by the whole process, so the earlier one is remembered
    // and put back in TearDown.
    m_previousProgram = AfxGetInstanceHandle();
    AfxSetAppInstance(&m_program);
    Clear();
    m_sheet.AddPage(&m_general);
    // Created with the host's page already on it, so that page is at index 0 in every test.
    m_sheet.Create();
  }

  // By now the test body has ended and its TracedCall objects are gone. The current call is
  // therefore reset before the active page changes, or a page could load from a call that no
  // longer exists.
  void TearDown() override {
    // The host deletes the pages the plug-in left on its sheet, its own
    // page active so that no other is shown meanwhile.
    IQuorlListCtrl::SetCurrentPropertyCall(nullptr);
    m_sheet.SetActivePage(0);
    // Removing index 1 moves the later pages down, so the index stays fixed while the count falls.
    // Index 0 is m_general, a member of the fixture, which must not be deleted.
    while (m_sheet.GetPageCount() > 1) {
      CPropertyPage* page = m_sheet.GetPage(1);
      // The page leaves the sheet first, so the sheet holds no pointer to it when it is deleted.
      m_sheet.RemovePage(1);
      delete page;
    }
    Clear();
    AfxSetAppInstance(m_previousProgram);
    AfxTermExtensionModule(m_extension);
  }

  // Resets the state that outlives a single test: the registry, the status file name kept for
  // interface 3, and the recorded help requests and messages. It runs at both ends of a test, so
  // leftovers of an earlier one do not count.
  static void Clear() {
    RegClear();
    CVISACall::csApiStatusIniFiles[3].clear();
    CHelpLauncher::ClearRequests();
    CQuorlUtility::ClearShownMessages();
  }

  // What the host does when the user opens a call's properties.
  void Show(TracedCall& call) {
    // The pages load from the current call and not from an argument, and ShowProperties may load
    // the active page at once, so the call is made current first.
    IQuorlListCtrl::SetCurrentPropertyCall(&call);
    call.ShowProperties(&m_sheet);
  }

  // The names come from the run-time classes, so a CountedPage is listed under the name of the
  // page it derives from.
  tStrings PageClasses() const {
    tStrings names;
    for (int i = 0; i < m_sheet.GetPageCount(); ++i)
      names.emplace_back(m_sheet.GetPage(i)->GetRuntimeClass()->m_lpszClassName);
    return names;
  }

  // The index of the first page of the class, or -1.
  int IndexOf(const char* className) const {
    const tStrings names = PageClasses();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == className) return static_cast<int>(i);
    return -1;
  }

  // The page at the index, made active.
  CPropertyPage* Activate(int index) {
    // ASSERT_TRUE cannot be used in a function that returns a value, so a bad index is reported
    // and the test goes on.
    EXPECT_TRUE(m_sheet.SetActivePage(index));
    return m_sheet.GetPage(index);
  }

  // A page has no window until it is activated, so activate it before asking for a control. A
  // missing window or control is reported but still returned as null, and callers that read
  // through the result have to check it.
  static tWindow* Item(const CPropertyPage* page, int id) {
    tWindow* window = page ? page->GetSafeHwnd() : nullptr;
    tWindow* item = window ? window->FindChild(id) : nullptr;
    EXPECT_NE(item, nullptr) << id;
    return item;
  }

  // Control 3004 is the list on both the Input and the Output page; the Buffer page has none.
  // Without a list the result is empty, after Item has reported the failure.
  static tColumns Columns(const CPropertyPage* page) {
    tColumns columns;
    if (tWindow* list = Item(page, 3004))
      for (const tListColumn& column : list->columns)
        columns.emplace_back(column.heading, column.width);
    return columns;
  }

  // Returns a copy, so the rows stay comparable after the page has been reloaded or its window
  // replaced.
  static tRows Rows(const CPropertyPage* page) {
    tWindow* list = Item(page, 3004);
    return list ? list->rows : tRows();
  }

  // Item gives the bare window, while this finds the control object attached to it, which tests
  // need for clicks and choices. The cast yields null when the object is of another control class.
  template <typename Control>
  static Control* ControlOf(const CPropertyPage* page, int id) {
    Control* control = dynamic_cast<Control*>(CWnd::FromHandle(Item(page, id)));
    EXPECT_NE(control, nullptr) << id;
    return control;
  }

  tModuleInstance m_plugin;
  tModuleInstance m_program;
  AFX_EXTENSION_MODULE m_extension;
  HINSTANCE m_previousProgram = nullptr;
  // Declared before m_sheet, so the sheet is destroyed first, while the page it still holds
  // exists.
  CPropertyPage m_general{kGeneralTemplate};
  CPropertySheet m_sheet;
};

// Widths the list gives a column sized to its texts.
int TextWidth(const std::string& text) {
  // Asks the list's own measuring function, so the expected widths do not depend on fixed pixel
  // numbers.
  return CListCtrl::MeasureText(text);
}

// The general page is a plain CPropertyPage, and so is a ForeignPage by its run-time class. The
// names alone cannot tell the two apart, which is why the tests also compare pointers and count
// destructions.
constexpr const char* kHost = "CPropertyPage";
constexpr const char* kIn = "CVISAPageInput";
constexpr const char* kOut = "CVISAPageOutput";
constexpr const char* kBuf = "CVISAPageBuffer";

// Checks the resources alone, without a call or a page. The items of each template are gathered
// into a vector in template order, so a control that is moved, restyled, added or reordered shows
// up as one mismatch.
TEST_F(PagesTest, TemplatesGiveEachPageItsCaptionAndControls) {
  struct Control {
    int id;
    EControlKind kind;
    std::string text;
    int x, y, cx, cy;
    DWORD style;
    bool operator==(const Control&) const = default;
  };
  using K = EControlKind;
  // Styles are compared for equality, so these sets have to be complete: one extra or absent flag
  // fails the control.
  constexpr DWORD kList = LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP;
  constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
  constexpr DWORD kDump = LBS_NOSEL | WS_BORDER | WS_VSCROLL | LBS_DISABLENOSCROLL;
  constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL;
  constexpr DWORD kLine = ES_READONLY | ES_AUTOHSCROLL;
  constexpr DWORD kText = ES_READONLY | ES_MULTILINE | WS_VSCROLL;
  struct Case {
    unsigned id;
    const char* caption;
    std::vector<Control> controls;
  };
  // clang-format off
  const Case cases[] = {
      {604, "Input", {
          {3004, K::kListView,   "",                       5,   10,  235, 105, kList      },
          {3009, K::kPushButton, "Help on &Attribute",     35,  125, 70,  14,  kButton    },
          {3010, K::kPushButton, "Help on &Event",         125, 125, 70,  14,  kButton    },
      }},
      {605, "Buffer", {
          {3008, K::kGroupBox,   "Buffer contents",        4,   5,   236, 140, BS_GROUPBOX},
          {3007, K::kListBox,    "",                       10,  17,  224, 105, kDump      },
          {3005, K::kComboBox,   "",                       84,  125, 107, 44,  kCombo     },
          {3006, K::kStatic,     "Contents of parameter:", 10,  127, 72,  10,  SS_LEFT    },
      }},
      {606, "Output", {
          {3004, K::kListView,   "",                       5,   10,  235, 80,  kList      },
          {3000, K::kStatic,     "Function Returned:",     5,   98,  61,  9,   SS_LEFT    },
          {3002, K::kEdit,       "",                       67,  98,  175, 12,  kLine      },
          {3001, K::kStatic,     "Status Description:",    5,   110, 61,  9,   SS_LEFT    },
          {3003, K::kEdit,       "",                       67,  110, 170, 40,  kText      },
      }},
  };
  // clang-format on
  for (const Case& c : cases) {
    const tDialogTemplate* dialog = AfxFindDialog(c.id);
    ASSERT_NE(dialog, nullptr) << c.id;
    EXPECT_STREQ(dialog->caption, c.caption);
    EXPECT_EQ(dialog->cx, 244);
    EXPECT_EQ(dialog->cy, 154);
    EXPECT_STREQ(dialog->fontFace, "MS Sans Serif");
    EXPECT_EQ(dialog->fontPoints, 8);
    EXPECT_EQ(dialog->style, WS_CHILD | WS_DISABLED | WS_CAPTION);
    std::vector<Control> controls;
    for (size_t i = 0; i < dialog->itemCount; ++i) {
      const tDialogItem& item = dialog->items[i];
      // The braces fill Control in its order of declaration, and a null text becomes an empty
      // string, since std::string cannot take a null pointer.
      controls.push_back({item.id, item.kind, item.text ? item.text : "", item.x, item.y, item.cx,
                          item.cy, item.style});
    }
    EXPECT_EQ(controls, c.controls) << c.caption;
  }
}

// Tries the combinations of arguments, returned values and buffers, and expects Input, Output and
// Buffer in that order whenever present. As the sheet is shared by the rows, it also shows that
// pages the new call does not need are gone.
TEST_F(PagesTest, PagesFollowTheCallsRecordsAndBuffers) {
  struct Case {
    const char* what;
    TracedCall::Setup setup;
    tStrings pages;
    const char* title;
  };
  // clang-format off
  const Case cases[] = {
      {"a read that returned",             ReturnedRead(),              {kHost, kIn, kOut, kBuf}, "Call Properties: viRead" },
      {"a read that has not returned",     PendingRead(),               {kHost, kIn, kBuf},       "Call Properties: viRead" },
      {"no buffers, not returned",         PendingClose(),              {kHost, kIn},             "Call Properties: viClose"},
      {"returned values only",             OutputOnly(),                {kHost, kOut},            "Call Properties: viClose"},
      {"an unknown function",              UnknownFunction(),           {kHost, kOut},            "Call Properties"         },
      {"an unknown function's buffer",     UnknownFunctionBuffer(Bytes("*buf", kPUInt8, "ab")),
                                                                        {kHost, kBuf},            "Call Properties"         },
      {"nothing but the host's page",      Flush(),                     {kHost},                  "Call Properties: viFlush"},
  };
  // clang-format on
  for (const Case& c : cases) {
    TracedCall call(c.setup);
    const int shown = CWaitCursor::GetShownCount();
    Show(call);
    EXPECT_EQ(PageClasses(), c.pages) << c.what;
    // Compares the object and not the class, as the host's page must stay in place through every
    // change.
    EXPECT_EQ(m_sheet.GetPage(0), &m_general) << c.what;
    EXPECT_EQ(m_sheet.GetTitle(), c.title) << c.what;
    // Asks for an increase and not a fixed number, since a page that loads during Show may add a
    // wait cursor of its own.
    EXPECT_GT(CWaitCursor::GetShownCount(), shown) << c.what;
    EXPECT_EQ(CWaitCursor::GetDepth(), 0) << c.what;
  }
}

// A null sheet is accepted: the wait cursor comes and goes once, and no page is made.
TEST_F(PagesTest, NoSheetOnlyShowsTheWaitCursor) {
  TracedCall call(ReturnedRead());
  const int shown = CWaitCursor::GetShownCount();
  call.ShowProperties(nullptr);
  EXPECT_EQ(CWaitCursor::GetShownCount(), shown + 1);
  EXPECT_EQ(CWaitCursor::GetDepth(), 0);
  EXPECT_EQ(m_sheet.GetPageCount(), 1);
}

// Counts destructions to tell a deleted page from one that was only taken off the sheet. The close
// needs Output alone, so Input and Buffer end at 1 and Output stays at 0.
TEST_F(PagesTest, MovingToAnotherCallKeepsTheNeededPagesAndDestroysTheRest) {
  int inputs = 0, outputs = 0, buffers = 0;
  auto* input = new CountedPage<CVISAPageInput>(inputs);
  auto* output = new CountedPage<CVISAPageOutput>(outputs);
  auto* buffer = new CountedPage<CVISAPageBuffer>(buffers);
  m_sheet.AddPage(input);
  m_sheet.AddPage(output);
  m_sheet.AddPage(buffer);
  // Starts from false, so the later check can succeed only if Show sets the flag.
  output->m_bRefresh = false;

  TracedCall close(OutputOnly());
  Show(close);
  EXPECT_EQ(PageClasses(), (tStrings{kHost, kOut}));
  EXPECT_EQ(m_sheet.GetPage(1), output);
  EXPECT_EQ(inputs, 1);
  EXPECT_EQ(outputs, 0);
  EXPECT_EQ(buffers, 1);
  // Not shown yet: it rebuilds itself when it is.
  EXPECT_TRUE(output->m_bRefresh);
}

// Compares page pointers over three calls. The second needs the same pages as the first and must
// reuse them all, while the third keeps Output and moves it to index 1.
TEST_F(PagesTest, PagesMadeForOneCallServeTheNext) {
  TracedCall read(ReturnedRead());
  Show(read);
  ASSERT_EQ(m_sheet.GetPageCount(), 4);
  CPropertyPage* input = m_sheet.GetPage(1);
  CPropertyPage* output = m_sheet.GetPage(2);
  CPropertyPage* buffer = m_sheet.GetPage(3);

  TracedCall move(TwoBuffers());
  Show(move);
  EXPECT_EQ(m_sheet.GetPage(1), input);
  EXPECT_EQ(m_sheet.GetPage(2), output);
  EXPECT_EQ(m_sheet.GetPage(3), buffer);

  TracedCall close(OutputOnly());
  Show(close);
  EXPECT_EQ(PageClasses(), (tStrings{kHost, kOut}));
  EXPECT_EQ(m_sheet.GetPage(1), output);
}

TEST_F(PagesTest, ForeignPagesAfterTheHostsAreDestroyed) {
  // Another library's page under a name of ours is not taken for ours.
  static const CRuntimeClass impostorClass = {kIn, nullptr, nullptr};
  // Only the run-time class differs from ForeignPage: it bears the Input page's name but is
  // another object. It must be destroyed like the other foreign pages, so the plug-in has to
  // compare classes by identity.
  struct Impostor : ForeignPage {
    using ForeignPage::ForeignPage;
    const CRuntimeClass* GetRuntimeClass() const override { return &impostorClass; }
  };
  int foreign = 0, inputs = 0;
  // The added pages are mixed on purpose: the one Input page to keep stands behind two pages that
  // go and before two more, so removal has to cope with shifting indexes.
  m_sheet.AddPage(new ForeignPage(foreign));
  m_sheet.AddPage(new Impostor(foreign));
  m_sheet.AddPage(new CountedPage<CVISAPageInput>(inputs));
  m_sheet.AddPage(new CountedPage<CVISAPageInput>(inputs));
  m_sheet.AddPage(new ForeignPage(foreign));

  TracedCall close(PendingClose());
  Show(close);
  EXPECT_EQ(PageClasses(), (tStrings{kHost, kIn}));
  EXPECT_EQ(foreign, 3);
  // The first is kept; a second of the same class has no place.
  EXPECT_EQ(inputs, 1);
}

// The expected index is the old one if the new call still has that many pages, and otherwise the
// last. From index 3, a call with two pages gives 1 and a call with none of its own gives 0, the
// host's page.
TEST_F(PagesTest, TheActivePageStaysWhereItCanElseTheLastOne) {
  struct Case {
    int active;  // on the pages of a returned read
    TracedCall::Setup next;
    int expected;
    const char* page;
  };
  // clang-format off
  const Case cases[] = {
      {3, OutputOnly(),   1, kOut },
      {2, OutputOnly(),   1, kOut },
      {1, OutputOnly(),   1, kOut },
      {0, OutputOnly(),   0, kHost},
      {2, TwoBuffers(),   2, kOut },
      {3, TwoBuffers(),   3, kBuf },
      {3, PendingClose(), 1, kIn  },
      {3, Flush(),        0, kHost},
  };
  // clang-format on
  for (const Case& c : cases) {
    TracedCall read(ReturnedRead());
    Show(read);
    // Done before the next call is built, so the page has a window and is loaded from the read
    // when the next Show begins.
    Activate(c.active);
    TracedCall next(c.next);
    Show(next);
    EXPECT_EQ(m_sheet.GetActiveIndex(), c.expected) << c.active << " " << c.page;
    CPropertyPage* active = m_sheet.GetActivePage();
    ASSERT_NE(active, nullptr);
    EXPECT_STREQ(active->GetRuntimeClass()->m_lpszClassName, c.page);
    EXPECT_TRUE(active->HasWindow());
    EXPECT_TRUE(active->IsWindowVisible());
  }
}

// A page loads when its window is new or when m_bRefresh is set, and an ordinary return to it
// keeps what it has. The test changes the current call between the steps, so the rows reveal which
// call was read last.
TEST_F(PagesTest, InputPageIsBuiltWhenItsWindowIsNewAndKeptOnLaterActivations) {
  TracedCall read(ReturnedRead());
  Show(read);
  CPropertyPage* input = m_sheet.GetPage(1);
  // Being on the sheet does not create the window; the first activation does.
  EXPECT_FALSE(input->HasWindow());

  Activate(1);
  ASSERT_TRUE(input->HasWindow());
  // clang-format off
  const tRows readRows = {
      {"vi",         "0x00000001"},
      {"&buf",       "0x0012FF00"},
      {"count",      "5 (0x5)"   },
      {"&retCount",  "0x0012FE00"},
      {"&*retCount", "0 (0x0)"   },
  };
  // The values' column fits its widest value.
  const tColumns readColumns = {
      {"Parameter", 100                    },
      {"Value",     TextWidth("0x00000001")},
  };
  // clang-format on
  EXPECT_EQ(Rows(input), readRows);
  EXPECT_EQ(Columns(input), readColumns);
  EXPECT_TRUE(Item(input, 3004)->visible);
  EXPECT_NE(Item(input, 3004)->extendedStyle & LVS_EX_FULLROWSELECT, 0u);
  EXPECT_TRUE(input->IsWindowEnabled());

  // A later activation exchanges data but does not reload from the call.
  TracedCall attribute(Names(3, U32("attr", kAttribute, 0x3FFF001A)));
  Activate(0);
  // Made current without a Show, so nothing tells the page that the call changed, and it must keep
  // the rows of the read.
  IQuorlListCtrl::SetCurrentPropertyCall(&attribute);
  const int shown = CWaitCursor::GetShownCount();
  Activate(1);
  EXPECT_EQ(Rows(input), readRows);
  EXPECT_EQ(Columns(input), readColumns);
  // Loading a page shows a wait cursor, so an unchanged count confirms that no load took place,
  // even one that gave equal rows.
  EXPECT_EQ(CWaitCursor::GetShownCount(), shown);

  // Shown for another call: the same page, a new window, its columns set
  // up again and the other call's rows.
  Show(attribute);
  ASSERT_EQ(m_sheet.GetPage(1), input);
  EXPECT_EQ(m_sheet.GetActiveIndex(), 1);
  // clang-format off
  const tRows attributeRows = {
      {"vi",   "0x00000001"                     },
      {"attr", "0x3FFF001A (VI_ATTR_TMO_VALUE)"},
  };
  // The value column is measured again for the new rows and grows to fit the longer text with the
  // symbolic name.
  const tColumns attributeColumns = {
      {"Parameter", 100                                        },
      {"Value",     TextWidth("0x3FFF001A (VI_ATTR_TMO_VALUE)")},
  };
  // clang-format on
  EXPECT_EQ(Rows(input), attributeRows);
  EXPECT_EQ(Columns(input), attributeColumns);
  EXPECT_NE(Item(input, 3004)->extendedStyle & LVS_EX_FULLROWSELECT, 0u);

  // A refresh asked for while the window lives reloads the rows in place.
  Activate(0);
  // The window is kept this time, so this checks the flag by itself: the columns must shrink back
  // and not be added twice.
  static_cast<CVISAPageInput*>(input)->m_bRefresh = true;
  IQuorlListCtrl::SetCurrentPropertyCall(&read);
  Activate(1);
  EXPECT_EQ(Rows(input), readRows);
  EXPECT_EQ(Columns(input), readColumns);
}

// Both calls have four pages and Input stays active at index 1. If Show activated other pages on
// its way, they would load as well and the count would rise by more than 2.
TEST_F(PagesTest, OnlyThePageFinallyActiveIsLoaded) {
  TracedCall read(ReturnedRead());
  Show(read);
  Activate(1);
  TracedCall move(TwoBuffers());
  const int shown = CWaitCursor::GetShownCount();
  Show(move);
  // The sheet's own wait cursor and the Input page's load, no other page's.
  EXPECT_EQ(CWaitCursor::GetShownCount(), shown + 2);
  EXPECT_EQ(m_sheet.GetActiveIndex(), 1);
  // Starts behind the host's page and the active Input page, leaving Output and Buffer.
  for (int i = 2; i < m_sheet.GetPageCount(); ++i)
    EXPECT_FALSE(m_sheet.GetPage(i)->HasWindow()) << i;
}

// The Output page goes from having a row to having none and back, so hiding the list must not be
// permanent. The Input page covers a list that is empty from the start.
TEST_F(PagesTest, ListsWithoutRowsAreHiddenAndShownAgainWithRows) {
  // An argument without a name gives no row.
  TracedCall unnamed({.input = {U32("", kUInt32, 1)}});
  Show(unnamed);
  CPropertyPage* input = Activate(1);
  EXPECT_FALSE(Item(input, 3004)->visible);
  EXPECT_EQ(Rows(input), tRows());

  TracedCall read(ReturnedRead());
  Show(read);
  CPropertyPage* output = Activate(2);
  ASSERT_STREQ(output->GetRuntimeClass()->m_lpszClassName, kOut);
  EXPECT_TRUE(Item(output, 3004)->visible);

  TracedCall close(OutputOnly());
  // The Output page was active at 2, and the new call's last page is at 1, so Output stays active
  // in a new window and can be read without Activate.
  Show(close);
  ASSERT_EQ(m_sheet.GetPage(1), output);
  EXPECT_FALSE(Item(output, 3004)->visible);
  EXPECT_EQ(Columns(output).size(), 2u);

  Show(read);
  // The Input page took index 1 again and is the active one, so Output has no fresh window until
  // the next line.
  ASSERT_EQ(m_sheet.GetPage(2), output);
  Activate(2);
  EXPECT_TRUE(Item(output, 3004)->visible);
  EXPECT_EQ(Rows(output), (tRows{
                              {"*retCount", "6 (0x6)"}
  }));
}

// Visibility follows the interface, and enabling follows the argument. An event type enables 3010
// alone, an attribute 3009 alone, and an attribute without a known name neither of them.
TEST_F(PagesTest, HelpButtonsFollowTheCallsInterfaceAndIdentifier) {
  struct Case {
    const char* what;
    TracedCall::Setup setup;
    bool attributeShown, attributeEnabled, eventShown, eventEnabled;
  };
  // clang-format off
  const Case cases[] = {
      {"a known attribute",    Names(3, U32("attr", kAttribute, 0x3FFF001A)),  true,  true,  true,  false},
      {"an unknown attribute", Names(3, U32("attr", kAttribute, 0x3FFF9999)),  true,  false, true,  false},
      {"a known event type",   Names(3, U32("event", kEventType, 0x3FFF200B)), true,  false, true,  true },
      {"another interface",    Names(5, U32("attr", kAttribute, 0x3FFF001A)),  false, false, false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    TracedCall call(c.setup);
    Show(call);
    CPropertyPage* input = Activate(1);
    const tWindow* attribute = Item(input, 3009);
    const tWindow* event = Item(input, 3010);
    ASSERT_TRUE(attribute && event);
    EXPECT_EQ(attribute->visible, c.attributeShown) << c.what;
    EXPECT_EQ(event->visible, c.eventShown) << c.what;
    // Whether a hidden button is enabled does not matter.
    if (c.attributeShown) {
      EXPECT_EQ(attribute->enabled, c.attributeEnabled) << c.what;
    }
    if (c.eventShown) {
      EXPECT_EQ(event->enabled, c.eventEnabled) << c.what;
    }
  }
}

// Covers the three outcomes of a click: a help request by keyword, a message when the call has
// nothing to look up, and silence when there is no current call. The counts are checked after each
// step, so an extra request or message is noticed.
TEST_F(PagesTest, HelpButtonsAskTheCurrentCallForHelp) {
  ASSERT_TRUE(RegSetStringValue(HKEY_CURRENT_USER, kApi3Key, "HelpFile", "visa.chm"));
  TracedCall call(Names(3, U32("attr", kAttribute, 0x3FFF001A)));
  Show(call);
  CPropertyPage* input = Activate(1);
  CButton* attribute = ControlOf<CButton>(input, 3009);
  CButton* event = ControlOf<CButton>(input, 3010);
  ASSERT_TRUE(attribute && event);

  attribute->Click();
  const auto& requests = CHelpLauncher::GetRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].action, 3u);
  // Help by keyword belongs to no control, unlike the context help requests, which carry the
  // control's window.
  EXPECT_EQ(requests[0].window, nullptr);
  // The keyword is the symbolic name found for 0x3FFF001A, not the number.
  EXPECT_EQ(requests[0].keyword, "VI_ATTR_TMO_VALUE");
  EXPECT_EQ(requests[0].helpFile, "visa.chm");
  EXPECT_TRUE(CQuorlUtility::GetShownMessages().empty());

  // The call names no event type: the message instead of help.
  event->Click();
  EXPECT_EQ(CHelpLauncher::GetRequests().size(), 1u);
  const auto& messages = CQuorlUtility::GetShownMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].stringId, 43000u);
  EXPECT_EQ(messages[0].text, "No help is available for this message.");
  EXPECT_EQ(messages[0].style, 0x30u);

  // Without a current call a click does nothing.
  IQuorlListCtrl::SetCurrentPropertyCall(nullptr);
  attribute->Click();
  event->Click();
  EXPECT_EQ(CHelpLauncher::GetRequests().size(), 1u);
  EXPECT_EQ(CQuorlUtility::GetShownMessages().size(), 1u);
}

// Sends each control of a page the context menu message and two help messages, and expects one
// request from each of the first two. The data of those requests is the address of the page's help
// table, which is then read back and compared whole.
TEST_F(PagesTest, ContextHelpOnEveryControlOfEveryPage) {
  using tPairs = std::vector<std::pair<DWORD, DWORD>>;
  struct Case {
    int page;
    tPairs pairs;  // the page's help table, in its order
  };
  // clang-format off
  const Case cases[] = {
      {1, {{3004, 0x10BBC}, {3009, 0x10BC1}, {3010, 0x10BC2}}                                  },
      {2, {{3000, 0x10BB8}, {3001, 0x10BB9}, {3002, 0x10BBA}, {3003, 0x10BBB}, {3004, 0x10BBC}}},
      {3, {{3005, 0x10BBD}, {3006, 0x10BBE}, {3007, 0x10BBF}, {3008, 0x10BC0}}                 },
  };
  // clang-format on
  TracedCall read(ReturnedRead());
  Show(read);
  for (const Case& c : cases) {
    CPropertyPage* page = Activate(c.page);
    DWORD_PTR table = 0;
    for (const auto& [id, helpId] : c.pairs) {
      // Without this the requests of earlier controls would add up and the indexes below would
      // point at the wrong ones.
      CHelpLauncher::ClearRequests();
      tWindow* item = Item(page, static_cast<int>(id));
      ASSERT_NE(item, nullptr);
      page->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(item), 0);
      HELPINFO info{HELPINFO_WINDOW, static_cast<int>(id), item};
      EXPECT_EQ(page->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), TRUE);
      // Help on a menu item is not the page's, but it is handled.
      HELPINFO menu{HELPINFO_MENUITEM, static_cast<int>(id), item};
      EXPECT_EQ(page->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&menu)), TRUE);
      const auto& requests = CHelpLauncher::GetRequests();
      ASSERT_EQ(requests.size(), 2u) << id;
      EXPECT_EQ(requests[0].window, CWnd::FromHandle(item)) << id;
      EXPECT_EQ(requests[0].action, 1u);
      EXPECT_EQ(requests[1].window, CWnd::FromHandle(item)) << id;
      EXPECT_EQ(requests[1].action, 2u);
      // One table per page, for all its controls.
      if (!table) table = requests[0].data;
      EXPECT_EQ(requests[0].data, table) << id;
      EXPECT_EQ(requests[1].data, table) << id;
    }
    ASSERT_NE(table, 0u);
    tPairs pairs;
    const auto* entry = reinterpret_cast<const DWORD*>(table);
    // Stops at the zero pair or after the expected number of pairs, so a table that is too short
    // fails the comparison and one that is too long fails the check for the zero pair.
    for (size_t i = 0; i < c.pairs.size() && (entry[0] || entry[1]); ++i, entry += 2)
      pairs.emplace_back(entry[0], entry[1]);
    EXPECT_EQ(pairs, c.pairs) << c.page;
    // The zero pair ends the table.
    EXPECT_EQ(entry[0], 0u);
    EXPECT_EQ(entry[1], 0u);
  }
}

// Status descriptions come from the interface's status-description file.
class OutputPageTest : public PagesTest {
 protected:
  // The base runs first because its Clear resets the registry; written earlier, the StatusIniFile
  // value would be lost.
  void SetUp() override {
    PagesTest::SetUp();
    m_file = ::testing::TempDir() + "pages_test_status.ini";
    std::ofstream ini(m_file);
    // The key is the status in hexadecimal without the 0x prefix. This is the one status
    // described, so others show what happens without an entry.
    ini << "[English]\n"
           "3FFF0006=The number of bytes read is equal to the input count.\n";
    // Closed here so that the text is on disk before a page asks for it.
    ini.close();
    ASSERT_TRUE(RegSetStringValue(HKEY_CURRENT_USER, kApi3Key, "StatusIniFile", m_file));
  }
  // The pages go first and the file after them, so the file exists for as long as a page could
  // read it.
  void TearDown() override {
    PagesTest::TearDown();
    std::remove(m_file.c_str());
  }

  std::string m_file;
};

// Each row checks the list and the two pairs of label and text. The list depends on the values
// other than the return value, the first pair on a return value, and the second on a description
// for it, so any of them may be absent alone.
TEST_F(OutputPageTest, ReturnedValuesReturnValueAndDescription) {
  // A label or text is shown when it has a text.
  struct Case {
    const char* what;
    TracedCall::Setup setup;
    tRows rows;
    const char* returnedLabel;
    const char* returned;
    const char* descriptionLabel;
    const char* description;
  };
  // The template spells this label "Function Returned:", so a match shows that the page sets the
  // text itself.
  constexpr const char* kReturned = "Function returned:";
  constexpr const char* kDescribed = "Status description:";
  constexpr const char* kMaxCount = "The number of bytes read is equal to the input count.";
  // clang-format off
  const TracedCall::Setup statusOnly = {.input = {U32("count", kUInt32, 5)},
                                        .returned = true,
                                        .output = {U32("status", kStatus, 0x3FFF0006)},
                                        .returnIndex = 0};
  // Leaves returnIndex at -1, so the page has a row but no return value, and both labels and both
  // texts must be empty and hidden.
  const TracedCall::Setup noStatus = {.input = {U32("retCount", kPUInt32, 0x10), U32("*retCount", kUInt32, 0)},
                                      .returned = true,
                                      .output = {U32("*retCount", kUInt32, 6)}};
  const Case cases[] = {
      {"a count, a described status", ReturnedRead(), {{"*retCount", "6 (0x6)"}}, kReturned, "0x3FFF0006 (VI_SUCCESS_MAX_CNT)", kDescribed, kMaxCount},
      {"the return value alone",      statusOnly,     {},                         kReturned, "0x3FFF0006 (VI_SUCCESS_MAX_CNT)", kDescribed, kMaxCount},
      {"a status not described",      OutputOnly(),   {},                         kReturned, "0xBFFF0015 (VI_ERROR_TMO)",       "",         ""       },
      {"no return value",             noStatus,       {{"*retCount", "6 (0x6)"}}, "",        "",                                "",         ""       },
  };
  // clang-format on
  for (const Case& c : cases) {
    TracedCall call(c.setup);
    Show(call);
    const int index = IndexOf(kOut);
    // Greater than 0 rules out both the -1 of a page not found and the host's own place.
    ASSERT_GT(index, 0) << c.what;
    CPropertyPage* output = Activate(index);
    EXPECT_EQ(Rows(output), c.rows) << c.what;
    EXPECT_EQ(Item(output, 3004)->visible, !c.rows.empty()) << c.what;
    const std::pair<int, const char*> texts[] = {
        {3000, c.returnedLabel   },
        {3002, c.returned        },
        {3001, c.descriptionLabel},
        {3003, c.description     },
    };
    for (const auto& [id, text] : texts) {
      const tWindow* item = Item(output, id);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->text, text) << c.what << ", " << id;
      // An empty expected text also means a hidden control, so one table describes both.
      EXPECT_EQ(item->visible, text[0] != '\0') << c.what << ", " << id;
    }
    // Goes back to the host's page, so that the next call is shown with that page active and
    // Output is loaded by its own activation.
    Activate(0);
  }
}

// Names paired by the rule itself, one value against every argument: what
// the pages show of many values must be what it gives.
std::string CountText(uint32_t value) {
  // The longest result, "4294967295 (0xFFFFFFFF)", takes 23 characters and the ending zero, so 32
  // are enough. A value of 6 gives "6 (0x6)".
  char text[32];
  std::snprintf(text, sizeof text, "%u (0x%X)", value, value);
  return text;
}

// Many values whose names pair in every way the rule knows: the output's
// "*" and the argument's name, the same name, an argument of the value's
// own type (a buffer) before or after one of another type, and names that
// pair with nothing.
struct tManyValues {
  std::vector<std::string> names;  // the storage the Args' names point into
  TracedCall::Setup setup;
};

const tManyValues& ManyValues() {
  // Built on the first use and kept until the program ends, so the name pointers inside the setup
  // stay valid for whoever uses it.
  static const tManyValues many = [] {
    constexpr int kGroups = 2000;
    tManyValues made;
    // The Args keep pointers into these strings. If the vector grew, short strings, whose
    // characters may lie inside the string object, would move and leave the pointers dangling.
    // Five groups use 13 names, so 2000 groups need 5200 of the 20000 places reserved.
    made.names.reserve(10 * kGroups);
    auto name = [&](std::string text) { return made.names.emplace_back(std::move(text)).c_str(); };
    std::vector<Arg>& input = made.setup.input;
    std::vector<Arg>& output = made.setup.output;
    for (uint32_t k = 0; k < kGroups; ++k) {
      const std::string id = std::to_string(k);
      // The group number is part of the name and is also the value, so a row paired with the wrong
      // group shows both a wrong name and a wrong number.
      switch (k % 5) {
        // Gives one row: "a0" matches "*a0" without its star, and the types differ.
        case 0:  // "*a" of a count returned through "a"
          input.push_back(U32(name("a" + id), kPUInt32, k));
          output.push_back(U32(name("*a" + id), kUInt32, k));
          break;
        // Gives two equal rows for k = 1, as both "*b1" and "b1" match the output "*b1" and
        // neither is of its type.
        case 1:  // through "b" and "*b" alike
          input.push_back(U32(name("*b" + id), kPUInt32, k));
          input.push_back(U32(name("b" + id), kPUInt32, k));
          output.push_back(U32(name("*b" + id), kUInt32, k));
          break;
        // Gives one row: the first "c2" adds it, and the second has the output's own type and ends
        // the search.
        case 2:  // under its own name, then a buffer of its type ends the pairing
          input.push_back(U32(name("c" + id), kPUInt32, k));
          input.push_back(U32(name("c" + id), kUInt32, k));
          input.push_back(U32(name("*c" + id), kPUInt32, k));
          output.push_back(U32(name("c" + id), kUInt32, k));
          break;
        case 3:  // a buffer first: no row
          input.push_back(U32(name("*d" + id), kUInt32, k));
          input.push_back(U32(name("d" + id), kPUInt32, k));
          output.push_back(U32(name("*d" + id), kUInt32, k));
          break;
        default:  // no argument of its name
          output.push_back(U32(name("*e" + id), kUInt32, k));
          break;
      }
    }
    // Added last, so its index is the size less one and the expected rows can leave it out by
    // stopping one short.
    output.push_back(U32("status", kStatus, 0));
    made.setup.returned = true;
    made.setup.returnIndex = static_cast<int>(output.size()) - 1;
    // The names must not be copied on the way out: moving a vector hands over its storage and
    // keeps the pointers valid, while a copy would leave them pointing into the old strings.
    return made;
  }();
  return many;
}

// Works out the expected rows with plain nested loops and compares them with what the pages list.
// This guards a faster way of pairing in the pages: whatever they do inside, the order, repeats
// and early stops must come out the same.
TEST_F(PagesTest, ManyValuesAreListedAsTheirNamesPairOneByOne) {
  const TracedCall::Setup& setup = ManyValues().setup;
  // The rule has a direction: "a" matches "*a", but "*a" does not match "a". The argument's name
  // goes first and the name it is tested against second.
  auto matches = [](const char* a, const char* b) {
    return std::strcmp(a, b) == 0 || (b[0] == '*' && std::strcmp(a, b + 1) == 0);
  };
  auto returned = [&](const char* name) {
    for (const Arg& o : setup.output)
      if (matches(name, o.name)) return true;
    return false;
  };
  auto value = [](const Arg& arg) {
    uint32_t read = 0;
    // Puts the value together from its lowest byte up, so bytes 06 00 00 00 give 6 whatever the
    // byte order of the machine.
    for (size_t i = 0; i < 4; ++i) read |= uint32_t{arg.bytes[i]} << (8 * i);
    return CountText(read);
  };
  tRows outputRows;
  // Leaves out the last output, the status, which is the return value and gets no row.
  for (size_t o = 0; o + 1 < setup.output.size(); ++o) {
    for (const Arg& i : setup.input) {
      if (!matches(i.name, setup.output[o].name)) continue;
      // An argument of the value's own type ends the search for that value, but rows already added
      // by earlier arguments remain. With continue in its place, the "*d" groups would wrongly
      // gain a row.
      if (i.type == setup.output[o].type) break;
      outputRows.push_back({setup.output[o].name, value(setup.output[o])});
    }
  }
  // The Input page's values are the arguments' own: the pairing names them.
  tStrings inputNames;
  for (size_t at = 0; at < setup.input.size(); ++at) {
    const Arg& i = setup.input[at];
    // Looks at the next argument: a pointer followed by its data, such as "c2" before "*c2", is
    // shown as "&c2".
    const bool pair = at + 1 < setup.input.size() && matches(i.name, setup.input[at + 1].name);
    const bool behind = at >= 1 && matches(setup.input[at - 1].name, i.name);
    std::string row = i.name;
    // The "&" takes precedence over the "*". In group 1 both arguments are returned, giving "&*b1"
    // and "&b1", while "*c2" in group 2 is neither paired nor returned and keeps its name.
    if (pair || (i.name[0] != '&' && returned(i.name)))
      row = "&" + row;
    else if (behind && i.name[0] != '*')
      row = "*" + row;
    inputNames.push_back(row);
  }
  // Guards against a comparison of nearly empty lists. The data gives 1600 rows: four from every
  // five groups.
  ASSERT_GT(outputRows.size(), 1000u);

  TracedCall call(setup);
  Show(call);
  // Each page is activated before its rows are read, as its list is filled only once it has a
  // window.
  EXPECT_EQ(Rows(Activate(IndexOf(kOut))), outputRows);
  tStrings shownNames;
  for (const tStrings& row : Rows(Activate(IndexOf(kIn)))) shownNames.push_back(row.at(0));
  EXPECT_EQ(shownNames, inputNames);
}

// The move has one buffer from each record, so the list of choices shows that both are gathered,
// input first. Later steps cover a choice by the user, choices that must change nothing, and the
// same page object shown for another call.
TEST_F(PagesTest, BufferPageOffersTheBuffersAndDumpsTheChosenOne) {
  TracedCall move(TwoBuffers());
  Show(move);
  ASSERT_EQ(PageClasses(), (tStrings{kHost, kIn, kOut, kBuf}));
  CPropertyPage* buffer = Activate(3);
  tWindow* combo = Item(buffer, 3005);
  tWindow* dump = Item(buffer, 3007);
  tWindow* group = Item(buffer, 3008);
  ASSERT_TRUE(combo && dump && group);
  CComboBox* choice = ControlOf<CComboBox>(buffer, 3005);
  ASSERT_NE(choice, nullptr);

  EXPECT_EQ(combo->items, (tStrings{"*wbuf", "*rbuf"}));
  EXPECT_EQ(combo->selection, 0);
  // The template says "Buffer contents" with a small c, so this text was set by the page.
  EXPECT_EQ(group->text, "Buffer Contents");
  // Twenty bytes give lines at the offsets 0, 8 and 16 (0x10). The last line has four bytes and is
  // padded so that its text stays in the same column.
  EXPECT_EQ(dump->items, (tStrings{"00000000:  41 42 43 44 45 46 47 48  ABCDEFGH",
                                   "00000008:  49 4A 4B 4C 4D 4E 4F 50  IJKLMNOP",
                                   "00000010:  51 52 53 54              QRST"}));
  EXPECT_EQ(dump->fontFace, "Courier New");
  EXPECT_EQ(dump->fontPointTenths, 90);
  EXPECT_GT(dump->redraws, 0);

  // Acts as the user would, so the page is notified. The choices must stay as they are and only
  // the dump change.
  choice->SelectByUser(1);
  EXPECT_EQ(combo->selection, 1);
  EXPECT_EQ(combo->items, (tStrings{"*wbuf", "*rbuf"}));
  EXPECT_EQ(group->text, "Buffer Contents");
  EXPECT_EQ(dump->items, (tStrings{"00000000:  78 79 7A                 xyz"}));

  // Choosing the entry already shown, or none, reloads nothing.
  dump->items = {"untouched"};
  const int shown = CWaitCursor::GetShownCount();
  choice->SelectByUser(1);
  choice->SelectByUser(-1);
  EXPECT_EQ(combo->selection, 1);
  EXPECT_EQ(dump->items, (tStrings{"untouched"}));
  EXPECT_EQ(CWaitCursor::GetShownCount(), shown);

  // Shown for another call, on the last page now, the page starts at its
  // first buffer again.
  TracedCall read(PendingRead());
  // The pending read has three pages, so index 3 no longer exists and the last one, the Buffer
  // page, becomes active at 2 without a call to Activate.
  Show(read);
  ASSERT_EQ(m_sheet.GetPage(2), buffer);
  EXPECT_EQ(m_sheet.GetActiveIndex(), 2);
  // The page has a new window for the new call, so the controls are looked up again; the earlier
  // pointers belong to the old window.
  combo = Item(buffer, 3005);
  dump = Item(buffer, 3007);
  group = Item(buffer, 3008);
  ASSERT_TRUE(combo && dump && group);
  EXPECT_EQ(combo->items, (tStrings{"*buf"}));
  // The second buffer was chosen before, and that choice must not carry over to a call that has
  // only one.
  EXPECT_EQ(combo->selection, 0);
  EXPECT_EQ(group->text, "Buffer Contents");
  EXPECT_EQ(dump->items, (tStrings{"00000000:  48 65 6C 6C 6F           Hello"}));
  EXPECT_EQ(dump->fontFace, "Courier New");
  EXPECT_EQ(dump->fontPointTenths, 90);
}

// The heading has three forms: plain for a complete buffer, marked as abbreviated when the middle
// was left out, and empty when there are no bytes.
TEST_F(PagesTest, BufferPageHeadingSaysWhetherTheDumpIsWhole) {
  // 64 bytes of 100 captured: the first 32 and the last 32.
  std::vector<uint8_t> captured;
  // Each byte equals its offset in the full buffer. The first 32 are 0 to 31, and from i = 32 on
  // the value is i + 36, so the tail runs from 68 (0x44) to 99 (0x63).
  for (int i = 0; i < 64; ++i) captured.push_back(static_cast<uint8_t>(i < 32 ? i : i + 36));
  struct Case {
    const char* what;
    Arg data;
    const char* heading;
    tStrings lines;
  };
  // Holds 64 bytes but gives 100 as the full length, so the dump must break after 0x1F and resume
  // at 100 - 32 = 68, the 00000044 line. The offsets after the break are those of the full buffer,
  // not of the captured bytes.
  const Arg middleLeftOut{"*buf", kPUInt8, captured, true, 100};
  // clang-format off
  const Case cases[] = {
      {"the middle left out", middleLeftOut,                          "Buffer Contents (Abbreviated)", {
          "00000000:  00 01 02 03 04 05 06 07  ........",
          "00000008:  08 09 0A 0B 0C 0D 0E 0F  ........",
          "00000010:  10 11 12 13 14 15 16 17  ........",
          "00000018:  18 19 1A 1B 1C 1D 1E 1F  ........",
          "--------------------------------------------",
          "00000044:  44 45 46 47 48 49 4A 4B  DEFGHIJK",
          "0000004C:  4C 4D 4E 4F 50 51 52 53  LMNOPQRS",
          "00000054:  54 55 56 57 58 59 5A 5B  TUVWXYZ[",
          "0000005C:  5C 5D 5E 5F 60 61 62 63  \\]^_`abc",
      }},
      {"an empty buffer",     Bytes("*buf", kPUInt8, ""),             "",                              {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The unknown function keeps the Input page away, so Buffer is the only page besides the
    // host's and is at index 1. An empty buffer still gets its page.
    TracedCall call(UnknownFunctionBuffer(c.data));
    Show(call);
    ASSERT_EQ(PageClasses(), (tStrings{kHost, kBuf})) << c.what;
    CPropertyPage* buffer = Activate(1);
    EXPECT_EQ(Item(buffer, 3008)->text, c.heading) << c.what;
    EXPECT_EQ(Item(buffer, 3007)->items, c.lines) << c.what;
    // Returns to the host's page, so the next row's buffer is loaded by its own activation and not
    // during Show.
    Activate(0);
  }
}

}  // namespace
