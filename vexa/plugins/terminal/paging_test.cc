/*
 * Fills a small terminal, prepends older rows and checks where they land, what the viewport shows
 * afterwards and what happens to output that arrives during the rebuild. Rows are read by absolute
 * number, 0 being the oldest held, so prepended rows shift the others up by their count. The
 * emulator is read under the terminal's lock, which is released again before the terminal is
 * called.
 */
#include <gtest/gtest.h>

#include "vexa/plugins/terminal/history.h"
#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

class Paging : public ViewTest {
 protected:
  // The plain text of absolute rows from..to.
  std::vector<std::string> rowsText(int from, int to) {
    auto lock = access::lock(*t);
    std::vector<std::string> out;
    for (const line& l : readLines(*access::emulator(*t), from, to)) out.push_back(l.vt);
    return out;
  }
  vt::Scrollbar bar() {
    auto lock = access::lock(*t);
    return access::emulator(*t)->Scrollbar();
  }
};

TEST(PrependCost, RowsCountedWithWrapping) {
  EXPECT_EQ(prependCost("ab\ncd", 80), 2592);
  // The closing break counts as the start of a third, empty row.
  EXPECT_EQ(prependCost("ab\ncd\n", 80), (8 * 80 + 8) * 2 * 3);
  // 81 letters at 80 columns: 81 / 80 + 1 = 2 rows.
  EXPECT_EQ(prependCost(std::string(81, 'x'), 80), (8 * 80 + 8) * 2 * 2);
  // With no columns the length is divided by 1, giving 3 + 1 = 4 rows, each costing (0 + 8) * 2 =
  // 16.
  EXPECT_EQ(prependCost("abc", 0), 16 * 4);
}

TEST_F(Paging, ThreeLinesGoAboveTheOldestRow) {
  open({}, 20, 4);
  for (int i = 0; i < 8; ++i) t->Feed("row" + std::to_string(i) + "\r\n");
  int held = t->HistoryRows();
  auto added = t->PrependHistory("old0\r\nold1\r\nold2\r\n");
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(*added, 3);
  EXPECT_EQ(t->HistoryRows(), held + 3);
  EXPECT_EQ(rowsText(0, 4), (std::vector<std::string>{"old0", "old1", "old2", "row0"}));
  auto lock = access::lock(*t);
  EXPECT_TRUE(access::emulator(*t)->AtBottom());
}

TEST_F(Paging, AScrolledUpViewKeepsItsRows) {
  open({}, 20, 4);
  for (int i = 0; i < 8; ++i) t->Feed("row" + std::to_string(i) + "\r\n");
  {
    auto lock = access::lock(*t);
    access::emulator(*t)->ScrollBy(-3);
  }
  uint64_t before = bar().Offset;
  auto added = t->PrependHistory("a\r\nb");  // the last line's break is added
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(*added, 2);
  // The offset grows by the rows added, so the same rows stay in view.
  EXPECT_EQ(bar().Offset, before + 2);
}

TEST_F(Paging, OutputAndAResizeDuringAPrependReachTheNewEmulatorOnce) {
  open({}, 20, 4);
  t->Feed("before\r\n");
  // The hook runs after the snapshot with the terminal's lock free, so these calls reach the old
  // emulator and are recorded for the new one.
  access::whilePrepending(*t, [&] {
    t->Feed("during1 ");
    t->Feed("during2\r\n");
    t->Resize(30, 5);
  });
  ASSERT_TRUE(t->PrependHistory("old\r\n").has_value());
  std::string text = t->Text();
  // Equal first and last positions mean that the replay did not write the text twice.
  EXPECT_EQ(text.find("during1 during2"), text.rfind("during1 during2"));
  EXPECT_LT(text.find("old"), text.find("before"));
  EXPECT_LT(text.find("before"), text.find("during1"));
  auto lock = access::lock(*t);
  EXPECT_EQ(access::emulator(*t)->Size(), (std::pair<int, int>{30, 5}));
}

TEST_F(Paging, AFullScreenProgramRefusesPaging) {
  open();
  t->Feed("x\r\n\x1b[?1049h");
  EXPECT_EQ(t->HistoryRows(), 0);
  auto added = t->PrependHistory("old\r\n");
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().Message(), "terminal: a full-screen program's screen shows");
  // Empty input is answered before the screen is looked at, so it gives 0 and no error.
  EXPECT_EQ(t->PrependHistory("").value_or(-1), 0);
}

TEST_F(Paging, NearTopOncePerPosition) {
  Options o;
  int told = 0;
  o.OnNearTop = [&] { ++told; };
  open(o, 20, 24);
  ui::Rect r = fit(20, 24);
  for (int i = 0; i < 60; ++i) t->Feed("r\r\n");
  view::frameInput in;
  v->sync(in);
  EXPECT_EQ(told, 0);
  {
    auto lock = access::lock(*t);
    // Offset 10 is less than the 24 rows of the screen, so it counts as near the top; the second
    // sync at the same offset stays silent.
    access::emulator(*t)->ScrollToRow(10);
  }
  v->sync(in);
  v->sync(in);
  EXPECT_EQ(told, 1);
  ASSERT_TRUE(t->PrependHistory("p1\r\np2\r\n").has_value());
  paint(r);
  v->sync(in);
  // The two older rows moved the offset from 10 to 12, a new position that is told again.
  EXPECT_EQ(told, 2);
}

}  // namespace
}  // namespace vexa::terminal
