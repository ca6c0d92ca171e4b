// The pages' help: their buttons and context help on every control.
#include <gtest/gtest.h>

#include "tests/plugins/visa/pages/pages_fixture.h"

namespace quorl_pages_test {
namespace {

// The rows share one sheet, so the Input page has to work out both buttons again for each call.
// The api number decides whether they are visible, and the identifier's type and value decide
// which one is enabled: 0x3FFF001A passed as kAttribute enables 3009 alone, while 0x3FFF9999
// leaves both visible and disabled.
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
    // Item reports a missing control without ending the test, so this stops before a null pointer
    // is read below.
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

// The help file name goes into the registry before the click, because the request is expected to
// carry it beside the identifier's symbolic name.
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
  EXPECT_EQ(requests[0].window, nullptr);
  EXPECT_EQ(requests[0].keyword, "VI_ATTR_TMO_VALUE");
  EXPECT_EQ(requests[0].helpFile, "visa.chm");
  EXPECT_TRUE(CQuorlUtility::GetShownMessages().empty());

  // The call names no event type: the message instead of help.
  event->Click();
  // The event button is disabled for a call like this one, yet Click still reaches its handler,
  // and this part relies on that.
  EXPECT_EQ(CHelpLauncher::GetRequests().size(), 1u);
  const auto& messages = CQuorlUtility::GetShownMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].stringId, 43000u);
  EXPECT_EQ(messages[0].text, "No help is available for this message.");
  EXPECT_EQ(messages[0].style, 0x30u);

  // Without a current call a click does nothing.
  IQuorlListCtrl::SetCurrentPropertyCall(nullptr);
  // The page and its buttons are still alive here. The handlers look up the current call at the
  // moment of the click, so both counts stay at 1.
  attribute->Click();
  event->Click();
  EXPECT_EQ(CHelpLauncher::GetRequests().size(), 1u);
  EXPECT_EQ(CQuorlUtility::GetShownMessages().size(), 1u);
}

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
  // A returned read has all three pages at once, at the indexes 1 to 3 the rows name, so one Show
  // serves the whole table.
  Show(read);
  for (const Case& c : cases) {
    CPropertyPage* page = Activate(c.page);
    DWORD_PTR table = 0;
    for (const auto& [id, helpId] : c.pairs) {
      // Clearing for each control keeps requests[0] the answer to WM_CONTEXTMENU and requests[1]
      // the answer to WM_HELP; the menu item's WM_HELP must add no third.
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
    // The table is read as a flat run of DWORDs, a control id and then its help id, which is why
    // the walk moves on by two.
    const auto* entry = reinterpret_cast<const DWORD*>(table);
    // The size bound keeps the walk from running on if the ending pair is absent. For the Input
    // page it reads three pairs and leaves entry on the fourth, which must be zero.
    for (size_t i = 0; i < c.pairs.size() && (entry[0] || entry[1]); ++i, entry += 2)
      pairs.emplace_back(entry[0], entry[1]);
    EXPECT_EQ(pairs, c.pairs) << c.page;
    // The zero pair ends the table.
    EXPECT_EQ(entry[0], 0u);
    EXPECT_EQ(entry[1], 0u);
  }
}

}  // namespace
}  // namespace quorl_pages_test
