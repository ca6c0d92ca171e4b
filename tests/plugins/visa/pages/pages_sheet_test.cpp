// Which pages a call gets on the host's sheet, how they are reused from
// call to call, and when a page is built and loaded.
#include <gtest/gtest.h>

#include "tests/plugins/visa/pages/pages_fixture.h"

namespace quorl_pages_test {
namespace {

// No call or page is needed here: the templates are found through the module resources the fixture
// registers. Each dialog's items are copied into Control values, so one vector comparison checks
// ids, kinds, texts, places, styles and also the order of the controls.
TEST_F(PagesTest, TemplatesGiveEachPageItsCaptionAndControls) {
  struct Control {
    int id;
    EControlKind kind;
    std::string text;
    int x, y, cx, cy;
    DWORD style;
    // The defaulted comparison covers every member, so a field added to Control is checked as soon
    // as the tables fill it in.
    bool operator==(const Control&) const = default;
  };
  using K = EControlKind;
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
      // A template item may have a null text, and a std::string cannot be made from a null
      // pointer, so it is compared as an empty one.
      controls.push_back({item.id, item.kind, item.text ? item.text : "", item.x, item.y, item.cx,
                          item.cy, item.style});
    }
    EXPECT_EQ(controls, c.controls) << c.caption;
  }
}

// The rows follow one another on the same sheet, so each call also inherits the pages of the row
// before. The pending close, for example, must lose the Buffer page that the pending read left
// there.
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
    // Taken after the call is built, so the difference counts what Show does. The depth of 0
    // afterwards shows that each wait cursor was also taken down.
    const int shown = CWaitCursor::GetShownCount();
    Show(call);
    EXPECT_EQ(PageClasses(), c.pages) << c.what;
    EXPECT_EQ(m_sheet.GetPage(0), &m_general) << c.what;
    EXPECT_EQ(m_sheet.GetTitle(), c.title) << c.what;
    EXPECT_GT(CWaitCursor::GetShownCount(), shown) << c.what;
    EXPECT_EQ(CWaitCursor::GetDepth(), 0) << c.what;
  }
}

// Without a sheet there is nothing to fill, but the wait cursor is still shown exactly once and
// restored, and the fixture's sheet keeps just the host's page.
TEST_F(PagesTest, NoSheetOnlyShowsTheWaitCursor) {
  TracedCall call(ReturnedRead());
  const int shown = CWaitCursor::GetShownCount();
  call.ShowProperties(nullptr);
  EXPECT_EQ(CWaitCursor::GetShownCount(), shown + 1);
  EXPECT_EQ(CWaitCursor::GetDepth(), 0);
  EXPECT_EQ(m_sheet.GetPageCount(), 1);
}

// The pages are put on the sheet before any call is shown, to see which of them ShowProperties
// takes over. A call with returned values only needs Output, so the other two must be deleted, not
// merely removed.
TEST_F(PagesTest, MovingToAnotherCallKeepsTheNeededPagesAndDestroysTheRest) {
  int inputs = 0, outputs = 0, buffers = 0;
  auto* input = new CountedPage<CVISAPageInput>(inputs);
  auto* output = new CountedPage<CVISAPageOutput>(outputs);
  auto* buffer = new CountedPage<CVISAPageBuffer>(buffers);
  m_sheet.AddPage(input);
  m_sheet.AddPage(output);
  m_sheet.AddPage(buffer);
  // Cleared by hand, so that finding it true at the end proves Show asked for the refresh.
  output->m_bRefresh = false;

  TracedCall close(OutputOnly());
  Show(close);
  EXPECT_EQ(PageClasses(), (tStrings{kHost, kOut}));
  // The same object moves from index 2 to index 1; a new page of the same class would fail here.
  EXPECT_EQ(m_sheet.GetPage(1), output);
  EXPECT_EQ(inputs, 1);
  EXPECT_EQ(outputs, 0);
  EXPECT_EQ(buffers, 1);
  // Not shown yet: it rebuilds itself when it is.
  EXPECT_TRUE(output->m_bRefresh);
}

// Both the read and the move need all three pages, so the pointers must stay equal. The close then
// drops Input and Buffer, and the Output page slides from index 2 to index 1.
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
  // It inherits the counting destructor, and its run-time class has the name of the Input page but
  // another address. A plug-in that matched pages by name would keep it, and foreign would end at
  // 2.
  struct Impostor : ForeignPage {
    using ForeignPage::ForeignPage;
    const CRuntimeClass* GetRuntimeClass() const override { return &impostorClass; }
  };
  int foreign = 0, inputs = 0;
  // The sheet now holds the host's page, two foreign ones, two Input pages and a last foreign one.
  // The pending close needs Input alone, so four of the five added pages have to go.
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

// What is kept is the index, not the page: with Input active at 1, a call that has Output alone
// leaves index 1 active, now holding Output. An index past the end falls back to the last page, so
// 3 becomes 1 for the pending close and 0 for the flush.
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
    Activate(c.active);
    TracedCall next(c.next);
    Show(next);
    EXPECT_EQ(m_sheet.GetActiveIndex(), c.expected) << c.active << " " << c.page;
    CPropertyPage* active = m_sheet.GetActivePage();
    ASSERT_NE(active, nullptr);
    EXPECT_STREQ(active->GetRuntimeClass()->m_lpszClassName, c.page);
    // Being active in the sheet's books is not enough; Show must leave the page with a visible
    // window of its own.
    EXPECT_TRUE(active->HasWindow());
    EXPECT_TRUE(active->IsWindowVisible());
  }
}

// Follows one page object through its first activation, a plain second activation, a Show for
// another call, and a refresh requested by hand. Rows and columns tell which call was loaded, and
// the wait cursor count tells whether a load took place.
TEST_F(PagesTest, InputPageIsBuiltWhenItsWindowIsNewAndKeptOnLaterActivations) {
  TracedCall read(ReturnedRead());
  Show(read);
  CPropertyPage* input = m_sheet.GetPage(1);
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
  // Changes the current call without a Show. A page that reloaded here would list the attribute
  // call's two rows in place of the five of the read.
  IQuorlListCtrl::SetCurrentPropertyCall(&attribute);
  const int shown = CWaitCursor::GetShownCount();
  Activate(1);
  EXPECT_EQ(Rows(input), readRows);
  EXPECT_EQ(Columns(input), readColumns);
  EXPECT_EQ(CWaitCursor::GetShownCount(), shown);

  // Shown for another call: the same page, a new window, its columns set
  // up again and the other call's rows.
  Show(attribute);
  // This call has the Input page alone besides the host's, so index 1 stays active and the page is
  // rebuilt by Show itself.
  ASSERT_EQ(m_sheet.GetPage(1), input);
  EXPECT_EQ(m_sheet.GetActiveIndex(), 1);
  // clang-format off
  const tRows attributeRows = {
      {"vi",   "0x00000001"                     },
      {"attr", "0x3FFF001A (VI_ATTR_TMO_VALUE)"},
  };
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
  // The host's page is active at this point, so the flag waits until the next activation, which
  // then loads from whichever call is current.
  static_cast<CVISAPageInput*>(input)->m_bRefresh = true;
  IQuorlListCtrl::SetCurrentPropertyCall(&read);
  Activate(1);
  EXPECT_EQ(Rows(input), readRows);
  EXPECT_EQ(Columns(input), readColumns);
}

// Input is active before the move and, as both calls have four pages, stays active after it.
// Output and Buffer are reused but must get no window until someone turns to them.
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
  for (int i = 2; i < m_sheet.GetPageCount(); ++i)
    EXPECT_FALSE(m_sheet.GetPage(i)->HasWindow()) << i;
}

TEST_F(PagesTest, ListsWithoutRowsAreHiddenAndShownAgainWithRows) {
  // An argument without a name gives no row.
  TracedCall unnamed({.input = {U32("", kUInt32, 1)}});
  // The call still gets an Input page for its argument although the list stays empty, so index 1
  // is valid.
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
  // Output was active at index 2 and is the last page at index 1 now, so it is active and has a
  // window without a call to Activate.
  Show(close);
  ASSERT_EQ(m_sheet.GetPage(1), output);
  EXPECT_FALSE(Item(output, 3004)->visible);
  // The two columns are set up even though the list is hidden.
  EXPECT_EQ(Columns(output).size(), 2u);

  // Index 1 stays active and holds Input again, so Output has to be activated before its list can
  // be read.
  Show(read);
  ASSERT_EQ(m_sheet.GetPage(2), output);
  Activate(2);
  EXPECT_TRUE(Item(output, 3004)->visible);
  EXPECT_EQ(Rows(output), (tRows{
                              {"*retCount", "6 (0x6)"}
  }));
}

}  // namespace
}  // namespace quorl_pages_test
