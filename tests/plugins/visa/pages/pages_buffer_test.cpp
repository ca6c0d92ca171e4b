// The Buffer page: the buffers it offers and the dump of the chosen one.
#include <gtest/gtest.h>

#include "tests/plugins/visa/pages/pages_fixture.h"

namespace quorl_pages_test {
namespace {

TEST_F(PagesTest, BufferPageOffersTheBuffersAndDumpsTheChosenOne) {
  TracedCall move(TwoBuffers());
  Show(move);
  // The Buffer page comes last, behind the host's own page, which makes its index 3 here.
  ASSERT_EQ(PageClasses(), (tStrings{kHost, kIn, kOut, kBuf}));
  CPropertyPage* buffer = Activate(3);
  tWindow* combo = Item(buffer, 3005);
  tWindow* dump = Item(buffer, 3007);
  tWindow* group = Item(buffer, 3008);
  ASSERT_TRUE(combo && dump && group);
  // The window holds what is displayed, while this control object is what lets the test choose an
  // entry as a user would.
  CComboBox* choice = ControlOf<CComboBox>(buffer, 3005);
  ASSERT_NE(choice, nullptr);

  // One entry comes from the input record and one from the returned values. The pointer arguments
  // wbuf and rbuf are not offered, only the data behind them.
  EXPECT_EQ(combo->items, (tStrings{"*wbuf", "*rbuf"}));
  EXPECT_EQ(combo->selection, 0);
  EXPECT_EQ(group->text, "Buffer Contents");
  // Eight bytes to a line, with offsets in hexadecimal. The 20 bytes leave four for the last line,
  // which is padded so that its characters stay in their column.
  EXPECT_EQ(dump->items, (tStrings{"00000000:  41 42 43 44 45 46 47 48  ABCDEFGH",
                                   "00000008:  49 4A 4B 4C 4D 4E 4F 50  IJKLMNOP",
                                   "00000010:  51 52 53 54              QRST"}));
  EXPECT_EQ(dump->fontFace, "Courier New");
  EXPECT_EQ(dump->fontPointTenths, 90);
  EXPECT_GT(dump->redraws, 0);

  choice->SelectByUser(1);
  EXPECT_EQ(combo->selection, 1);
  EXPECT_EQ(combo->items, (tStrings{"*wbuf", "*rbuf"}));
  EXPECT_EQ(group->text, "Buffer Contents");
  EXPECT_EQ(dump->items, (tStrings{"00000000:  78 79 7A                 xyz"}));

  // Choosing the entry already shown, or none, reloads nothing.
  dump->items = {"untouched"};
  // A second sign of a reload besides the replaced lines: a wait cursor shown during either choice
  // would raise this count.
  const int shown = CWaitCursor::GetShownCount();
  choice->SelectByUser(1);
  choice->SelectByUser(-1);
  // Choosing nothing does not leave the box blank; the entry whose dump is on display stays
  // selected.
  EXPECT_EQ(combo->selection, 1);
  EXPECT_EQ(dump->items, (tStrings{"untouched"}));
  EXPECT_EQ(CWaitCursor::GetShownCount(), shown);

  // Shown for another call, on the last page now, the page starts at its
  // first buffer again.
  TracedCall read(PendingRead());
  Show(read);
  // A pending call has no Output page, so the same page object moves from index 3 to 2 and is used
  // again.
  ASSERT_EQ(m_sheet.GetPage(2), buffer);
  EXPECT_EQ(m_sheet.GetActiveIndex(), 2);
  // Looked up afresh, so the checks do not rely on windows found during the first call.
  combo = Item(buffer, 3005);
  dump = Item(buffer, 3007);
  group = Item(buffer, 3008);
  ASSERT_TRUE(combo && dump && group);
  EXPECT_EQ(combo->items, (tStrings{"*buf"}));
  EXPECT_EQ(combo->selection, 0);
  EXPECT_EQ(group->text, "Buffer Contents");
  EXPECT_EQ(dump->items, (tStrings{"00000000:  48 65 6C 6C 6F           Hello"}));
  EXPECT_EQ(dump->fontFace, "Courier New");
  EXPECT_EQ(dump->fontPointTenths, 90);
}

TEST_F(PagesTest, BufferPageHeadingSaysWhetherTheDumpIsWhole) {
  // 64 bytes of 100 captured: the first 32 and the last 32.
  std::vector<uint8_t> captured;
  // Byte values equal their offsets in the full 100 bytes: index 32 gives 68 (0x44) and index 63
  // gives 99 (0x63). The dump's offsets after the gap can thus be checked against its contents.
  for (int i = 0; i < 64; ++i) captured.push_back(static_cast<uint8_t>(i < 32 ? i : i + 36));
  struct Case {
    const char* what;
    Arg data;
    const char* heading;
    tStrings lines;
  };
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
    TracedCall call(UnknownFunctionBuffer(c.data));
    Show(call);
    // An empty buffer still brings up the page, with no dump lines. No Input page appears for an
    // unknown function, so the Buffer page is at index 1.
    ASSERT_EQ(PageClasses(), (tStrings{kHost, kBuf})) << c.what;
    CPropertyPage* buffer = Activate(1);
    EXPECT_EQ(Item(buffer, 3008)->text, c.heading) << c.what;
    EXPECT_EQ(Item(buffer, 3007)->items, c.lines) << c.what;
    // Leaves the host's page active, so that activating the Buffer page in the next round is a
    // change of page again.
    Activate(0);
  }
}

}  // namespace
}  // namespace quorl_pages_test
