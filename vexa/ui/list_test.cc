/*
 * Drives virtual lists through a test window and checks which rows get built, where they stand and
 * what the list reports about itself. Most tests change the row count, a height, a size or a
 * scroll request, run a frame and then read the row tops and the ListState. Requests and data
 * changes take effect in the next frame, so the order of change, frame and check matters. Unless a
 * test sets something else, the view is 400 points high and 200 wide and holds 100 rows of 20. The
 * later tests read the accessibility tree, which also covers rows that are not built.
 */
#include "vexa/ui/list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "vexa/ui/anim_test.h"
#include "vexa/ui/list_test.h"

namespace vexa::ui {
namespace {

using testing::Flex;
using testing::listWindow;
using namespace std::chrono_literals;

TEST(UIList, BuildsTheViewAndTwoRowsEachSide) {
  listWindow w;
  w.n = 1000;
  w.frame();
  // No rows exist above row 0, so only the two extra rows below add to the 400 / 20 = 20 in view.
  EXPECT_EQ(w.s.frame.rows.size(), 22u) << "rows 0 to 19 fill 400 points, two more below";
  EXPECT_EQ(w.top(0), 0);
  EXPECT_EQ(w.top(19), 380);
  EXPECT_EQ(w.s.Visible(), (std::pair{0, 19}));
  EXPECT_FALSE(w.s.AtEnd());
  EXPECT_EQ(w.list()->contentH, 20000);
  EXPECT_EQ(w.list()->role, roleList);
  EXPECT_EQ(w.row(3)->role, roleListItem);
  EXPECT_EQ(listHeight(w.list()), 20000) << "the rows' height by the index";
}

TEST(UIList, AnEmptyListLaysOutItsOtherChildren) {
  listWindow w;
  w.n = 0;
  w.style = [&](Element e) { e.Children([&] { Flex(w.win.rt.publicCtx).Height(50); }); };
  // A leftover inset, as if the list had been scrolled within a row before it emptied; layout must
  // reset it.
  w.s.inset = 7;
  w.frame();
  EXPECT_EQ(w.s.Visible(), (std::pair{0, -1}));
  EXPECT_TRUE(w.s.AtEnd());
  EXPECT_EQ(w.s.inset, 0);
  ASSERT_NE(w.list()->first, nullptr);
  EXPECT_EQ(w.list()->first->h, 50) << "the empty-state child is laid out as usual";
  // The content height is at least that of the view, although the only child is 50 high.
  EXPECT_EQ(w.list()->contentH, 400);
}

TEST(UIList, AWidthChangeForgetsHeightsAndUnmeasuredRowsTakeTheMean) {
  listWindow w;
  w.n = 1000;
  w.content = [&](Context& c, int) { Flex(c).AspectRatio(10); };  // as high as a tenth of the width
  // A fixed height of 0 leaves the row's height to its content, which follows the width: 200 / 10
  // = 20, and later 300 / 10 = 30.
  w.height = [](int) { return 0.0f; };
  w.frame();
  EXPECT_NEAR(w.s.heights.estimate(), 20, 1e-9);
  // The last entry counts the measured rows. It equals the number of rows built here, and again
  // after the width change, so no old measurement is left to pull the mean away from 30.
  int measured = w.s.heights.pcount.back();
  EXPECT_EQ(measured, static_cast<int>(w.s.frame.rows.size()));
  w.width = 300;
  w.frame();
  EXPECT_NEAR(w.s.heights.estimate(), 30, 1e-9) << "every height measured at 200 is gone";
  EXPECT_EQ(w.s.heights.pcount.back(), static_cast<int>(w.s.frame.rows.size()));
  // Row 900 is far outside the view and has not been measured, so its height is the mean; 1000
  // such rows give the 30000 below.
  EXPECT_NEAR(w.s.heights.height(900), 30, 1e-9);
  EXPECT_NEAR(listHeight(w.list()), 30000, 1e-2);
}

// Items with ids; heights by id.
struct keyedList {
  listWindow w;
  std::vector<int> items;
  // Both lambdas hold this, so a keyedList must not be copied or moved once made.
  keyedList(int count) {
    for (int i = 0; i < count; i++) items.push_back(i);
    w.n = count;
    w.s.Key = [this](int i) { return RowKey(items[static_cast<size_t>(i)]); };
    // Heights run 10, 15, 20, 25 by item id and not by index, so a measurement left at the wrong
    // index after an insertion shows.
    w.height = [this](int i) { return 10.0f + static_cast<float>(items[static_cast<size_t>(i)] % 4) * 5; };
  }
  void insertFront(int count) {
    // Ids from 1000 up cannot clash with the original ones, which stay below 1000 in these tests.
    // Each goes to the very front, so the last one inserted ends up first.
    for (int k = 0; k < count; k++) items.insert(items.begin(), 1000 + k);
    w.n = static_cast<int>(items.size());
  }
  // Window tops by item id.
  std::map<int, float> byID() {
    std::map<int, float> out;
    for (auto [i, y] : w.tops()) out[items[static_cast<size_t>(i)]] = y;
    return out;
  }
};

TEST(UIList, RowsInsertedAboveLeaveTheScreenStillByKey) {
  keyedList k(200);
  k.w.frame();
  // Only records a request; the next frame carries it out, hence the frame before the check.
  k.w.s.ScrollTo(100);
  k.w.frame();
  ASSERT_EQ(k.w.top(100), 0);
  std::map<int, float> before = k.byID();
  k.insertFront(10);
  k.w.frame();
  EXPECT_EQ(k.w.top(110), 0) << "item 100 stays on top";
  std::map<int, float> after = k.byID();
  // Fifteen rows of 10 to 25 points add up to less than the view's 400, so the compared items are
  // on screen in both frames.
  for (int id = 100; id < 115; id++) EXPECT_EQ(after[id], before[id]) << "item " << id;
  // Item 100 is now at index 110 with height 10 (100 % 4 = 0), and item 101 at 111 with 15. Had
  // the heights stayed by index, 110 would hold the 20 of item 110.
  EXPECT_EQ(k.w.s.heights.height(110), 10) << "measured heights moved with their rows";
  EXPECT_EQ(k.w.s.heights.height(111), 15);
}

TEST(UIList, KeepOffsetKeepsTheIndexAndInset) {
  keyedList k(200);
  k.w.s.KeepOffset = true;
  k.w.frame();
  k.w.s.ScrollTo(100);
  k.w.frame();
  k.insertFront(10);
  k.w.frame();
  EXPECT_EQ(k.w.top(100), 0) << "index 100 stays on top";
  // Ten items went in front, so index 100 now shows the item that was at 90.
  EXPECT_EQ(k.items[100], 90) << "showing another item";
}

TEST(UIList, AKeyLostBeyondAThousandRowsDropsTheCurrentRow) {
  // The row moves from 500 to 1499 or to 2000. The two distances lie on either side of the search
  // limit; exactly 1000 is not tried.
  for (int inserted : {999, 1500}) {
    keyedList k(600);
    int selected = 500;
    // The list writes through this pointer, so the re-found index, or -1, appears in the local
    // variable.
    k.w.s.Selected = &selected;
    k.w.frame();
    k.w.frame();
    k.insertFront(inserted);
    k.w.frame();
    if (inserted == 999) EXPECT_EQ(selected, 1499) << "found 999 rows away";
    else EXPECT_EQ(selected, -1) << "1500 rows away is beyond the search";
  }
}

TEST(UIList, FollowsTheEndWithAndWithoutAGlide) {
  // Mode 0 has no animation, mode 1 glides, and mode 2 has the animation but reduced motion
  // switched on, which must act like mode 0.
  for (int mode = 0; mode < 3; mode++) {
    listWindow w;
    w.n = 100;
    w.s.FollowEnd = true;
    if (mode > 0) w.s.FollowAnimation = Animation{200ms, Linear};
    if (mode == 2) setReduceMotion(w.win, true);
    w.frame();
    ASSERT_EQ(w.top(99), 380);
    ASSERT_TRUE(w.s.AtEnd());
    w.n = 105;
    w.frame();
    if (mode != 1) {
      EXPECT_EQ(w.top(104), 380) << "jumps (mode " << mode << ")";
      EXPECT_FALSE(w.s.followLag.busy());
      EXPECT_EQ(w.s.followLag.value, 0);
      continue;
    }
    // Five new rows of 20 put the end 100 points lower. The glide begins with that whole distance
    // as lag, so the new last row is at 380 + 100.
    EXPECT_EQ(w.top(104), 480) << "the appended rows start below the end";
    EXPECT_EQ(w.top(99), 380) << "the old last row has not moved yet";
    EXPECT_TRUE(w.win.rt.animating);
    EXPECT_TRUE(w.s.followLag.busy());
    EXPECT_TRUE(w.s.AtEnd()) << "still at the end while gliding";
    w.win.clock.Advance(100ms);
    w.frame();
    // Half of the linear 200 ms has passed, so half of the 100 points is left: 380 + 50.
    EXPECT_NEAR(w.top(104), 430, 0.01);
    w.win.clock.Advance(100ms);
    w.frame();
    EXPECT_NEAR(w.top(104), 380, 0.01);
  }
}

TEST(UIList, OnePixelUpStopsFollowingAndHalfAPixelFromTheEndResumes) {
  listWindow w;
  w.n = 100;
  w.s.FollowEnd = true;
  w.frame();
  state* st = w.listState();
  // The end offset is 100 × 20 - 400 = 1600.
  ASSERT_EQ(st->scrollY, 1600);
  ASSERT_TRUE(w.win.rt.scrollBy(st, 0, -1));
  w.frame();
  EXPECT_FALSE(w.s.following);
  EXPECT_EQ(w.top(99), 381);
  w.n = 110;
  w.frame();
  EXPECT_EQ(w.top(99), 381) << "not following: appended rows stay below";
  // scrollBy takes a distance, hence the subtraction. With 110 rows the end is at 1800, so this
  // stops half a pixel short; the list then follows again and closes the gap, leaving the last row
  // at exactly 380.
  ASSERT_TRUE(w.win.rt.scrollBy(st, 0, 1799.5 - st->scrollY));
  w.frame();
  EXPECT_TRUE(w.s.following);
  EXPECT_EQ(w.top(109), 380);
  w.n = 111;
  w.frame();
  EXPECT_EQ(w.top(110), 380);
}

TEST(UIList, AThumbDragOverTwoViewportsJumpsByTheEstimates) {
  listWindow w;
  w.n = 1000;
  // The rows that differ from the first hundred are out of view at the start, so their height of
  // 40 is not yet known to the estimates.
  w.height = [](int i) { return i < 100 ? 20.0f : 40.0f; };
  w.frame();
  w.frame();
  state* st = w.listState();
  // Works out the vertical thumb from the current state, drags it by its middle and returns the
  // new offset. The geometry is computed anew for each drag because the thumb has moved since the
  // last one. No frame runs in here, so the rows have not been placed again yet.
  auto drag = [&](float by) {
    scrollGeometry g = scrollBars(Rect{st->x, st->y, st->w, st->h}, st->barInset, st->contentW, st->contentH,
                                  st->scrollX, st->scrollY, st->flags, st->barWidth > 0 ? st->barWidth : 6, false);
    float x = g.v.X + g.v.W / 2, y = g.v.Y + g.v.H / 2;
    w.win.press(x, y);
    w.win.move(x, y + by);
    w.win.release(x, y + by);
    return st->scrollY;
  };
  // A small move keeps the anchor row: the measured rows move by the offset.
  double at = drag(5);
  double moved = at;
  ASSERT_GT(moved, 0);
  // Under two views of 400, the distance up to which the anchor is kept.
  ASSERT_LT(moved, 800);
  w.frame();
  // Valid because an offset below 800 is still among the rows of 20: at 250, for example, row 12
  // would stand at 240 - 250 = -10.
  int r = static_cast<int>(moved / 20);
  EXPECT_NEAR(w.top(r), r * 20 - moved, 1e-3);
  // Far: the row at the new offset by the estimates, without walking the rows in between.
  double from = st->scrollY;
  at = drag(150);
  ASSERT_GT(at - from, 800);
  w.frame();
  auto [first, last] = w.s.Visible();
  // Rows are 20 or 40 high, so a mean estimate lies between them. Those two extremes bound the row
  // that can be at the offset.
  EXPECT_GE(first, static_cast<int>(at / 40)) << "rows 100 on are 40 high: the estimates put it further";
  EXPECT_LE(first, static_cast<int>(at / 20) + 1);
  EXPECT_LT(w.s.frame.rows.size(), 60u) << "a jump, not a walk from the old anchor";
  (void)last;
}

TEST(UIList, ScrollRequestsAlignUnderAPinnedHeader) {
  struct tc {
    const char* name;
    std::function<void(ListState&)> ask;
    int row;
    float top;
  };
  // With a header in every tenth row, header 30 or 40 is pinned over the top 20 points, which
  // leaves 20 to 400 for the target. Centred, a row of 20 starts at 210 - 10 = 200; at the end it
  // starts at 380. Row 5 already shows at 5 × 20 = 100 and must not move.
  const tc cases[] = {
      {"ScrollTo start", [](ListState& s) { s.ScrollTo(35); }, 35, 20},
      {"ScrollTo center", [](ListState& s) { s.ScrollTo(35, Center); }, 35, 200},
      {"ScrollTo end", [](ListState& s) { s.ScrollTo(35, End); }, 35, 380},
      {"into view from below", [](ListState& s) { s.ScrollIntoView(45); }, 45, 380},
      {"already visible", [](ListState& s) { s.ScrollIntoView(5); }, 5, 100},
  };
  for (const tc& c : cases) {
    // A new window for each case, so that every request starts from the unscrolled list.
    listWindow w;
    w.s.Header = [](int i) { return i % 10 == 0; };
    w.frame();
    c.ask(w.s);
    w.frame();
    EXPECT_EQ(w.top(c.row), c.top) << c.name;
  }
  // Rows above the view, and rows taller than the view, go under the pinned header.
  listWindow w;
  w.s.Header = [](int i) { return i % 10 == 0; };
  // Row 77 is taller than the 380 points below the pinned header. It cannot fit, so its top is
  // what gets shown.
  w.height = [](int i) { return i == 77 ? 500.0f : 20.0f; };
  w.frame();
  w.s.ScrollTo(60);
  w.frame();
  w.s.ScrollIntoView(55);
  w.frame();
  EXPECT_EQ(w.top(55), 20);
  w.s.ScrollIntoView(77);
  w.frame();
  EXPECT_EQ(w.top(77), 20);
}

TEST(UIList, TheStickyHeaderIsPushedUpByTheNext) {
  listWindow w;
  w.s.Header = [](int i) { return i % 10 == 0; };
  w.frame();
  state* st = w.listState();
  ASSERT_TRUE(w.win.rt.scrollBy(st, 0, 700));
  w.frame();
  EXPECT_EQ(w.top(35), 0);
  // Its natural place is 600 - 700 = -100, outside the two extra rows above the view, which are 33
  // and 34. It is built only because it heads the section of row 35.
  ASSERT_NE(w.row(30), nullptr) << "the section's header is built while scrolled away";
  EXPECT_EQ(w.top(30), 0) << "pinned at the top edge";
  EXPECT_TRUE(w.row(30)->flags & flagAbsolute) << "drawn over the rows";
  ASSERT_TRUE(w.win.rt.scrollBy(st, 0, 90));
  w.frame();
  EXPECT_EQ(w.top(40), 10);
  // At offset 790, header 40 stands at 800 - 790 = 10. Header 30 is 20 high and has to end there,
  // so it starts at -10.
  EXPECT_EQ(w.top(30), -10) << "pushed up by header 40";
  ASSERT_TRUE(w.win.rt.scrollBy(st, 0, 10));
  w.frame();
  EXPECT_EQ(w.top(40), 0);
  EXPECT_FALSE(w.row(40)->flags & flagAbsolute) << "at its natural place: not pinned";
}

TEST(UIList, RowsThatAllFitStandByTheMainAxisAlignment) {
  struct tc {
    Align justify;
    float first;  // top of row 0: five rows of 20 in 400 with 10 of padding each end
  };
  // Rows and padding take 5 × 20 + 2 × 10 = 120 of the 400, leaving 280: half of it gives 10 + 140
  // = 150, all of it 290. SpaceBetween acts like Start.
  const tc cases[] = {{Start, 10}, {Center, 150}, {End, 290}, {SpaceBetween, 10}};
  for (const tc& c : cases) {
    listWindow w;
    w.n = 5;
    w.style = [&](Element e) { e.PaddingY(10).Justify(c.justify); };
    w.frame();
    EXPECT_EQ(w.top(0), c.first) << "justify " << static_cast<int>(c.justify);
    // The rows stay packed whatever the alignment; only the block as a whole moves.
    EXPECT_EQ(w.top(4), c.first + 80);
    EXPECT_EQ(w.s.Visible(), (std::pair{0, 4}));
  }
}

TEST(UIList, AGridAsksForAnotherFrameWhenItsWidthHoldsAnotherColumnCount) {
  struct tc {
    float width;
    int cols;  // the count the grid was built with, columns at least 50 wide, 10 apart
    bool again;
  };
  // The count is (width + gap) / (minimum + gap), rounded down and at least 1. At 110 this is 120
  // / 60, exactly 2; at 40 it is 50 / 60, which would be 0.
  const tc cases[] = {
      {200, 3, false},  // (200 + 10) / 60 holds 3
      {200, 2, true},   // wider than when it was split
      {110, 2, false},
      {110, 3, true},   // narrower
      {40, 1, false},   // never fewer than one column
      {40, 2, true},
  };
  for (const tc& c : cases) {
    ListState s;
    testing::window win(
        [&](Context& ctx) {
          context& cx = ctx.runtime()->c;
          node* e = cx.newElement(kindBox);
          e->flags |= flagScrollY;
          Element::of(e).Width(c.width).Height(100);
          buildList(cx, e, e, &s, 20, [&ctx](int) { Flex(ctx).Height(20); }, listGrid);
          // Written by hand after buildList and before layout reads it, so that the count can be
          // made to disagree with the width.
          s.frame.gridFit = gridFitRecord{c.cols, 50, 10};
        },
        300, 200);
    win.frame();
    EXPECT_EQ(win.rt.animating, c.again) << c.width << " wide, built with " << c.cols;
    listRow* r0 = s.frame.built(0);
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(r0->e->role, roleNone) << "grid rows have no role of their own";
  }
  // A list of another kind ignores a grid record.
  ListState s;
  testing::window win(
      [&](Context& ctx) {
        context& cx = ctx.runtime()->c;
        node* e = cx.newElement(kindBox);
        e->flags |= flagScrollY;
        Element::of(e).Width(200).Height(100);
        buildList(cx, e, e, &s, 20, [&ctx](int) { Flex(ctx).Height(20); }, listPlain);
        // A width of 200 holds 3 such columns, not 2, so a grid would ask for another frame here.
        s.frame.gridFit = gridFitRecord{2, 50, 10};
      },
      300, 200);
  win.frame();
  EXPECT_FALSE(win.rt.animating);
}

// The public grid: its items in as many columns as the list's width holds, split again on
// the frame after the width changes.
TEST(UIList, AGridListSplitsItsItemsByItsWidth) {
  ListState s;
  float width = 200;
  uint64_t list = 0;
  std::map<int, uint64_t> items;
  testing::window win(
      [&](Context& ctx) {
        // Each build fills the map again, so it holds the ids of the latest split only.
        items.clear();
        list = GridList(ctx, &s, 7, 50, 10, [&](int i) { items[i] = Flex(ctx).Height(20).ID(); })
                   .Width(width)
                   .Height(150)
                   .ID();
      },
      300, 200);
  struct step {
    float width;
    int cols;  // columns at least 50 wide, 10 apart
  } steps[] = {{200, 3}, {110, 2}, {40, 1}, {200, 3}};
  for (const step& st : steps) {
    width = st.width;
    // The builder does not yet know the new width, so the first frame splits by an outdated count
    // and asks for another; the second frame gets it right and must not ask again, or the window
    // would never come to rest.
    win.frame();
    EXPECT_TRUE(win.rt.animating) << st.width << " wide: built with the count of the last width";
    win.frame();
    EXPECT_FALSE(win.rt.animating) << st.width << " wide";
    ASSERT_EQ(items.size(), 7u) << st.width << " wide";
    // The columns share what the gaps leave: (200 - 20) / 3 = 60, (110 - 10) / 2 = 50, and a
    // single column of 40, narrower than the minimum asked for.
    float colW = (st.width - 10 * static_cast<float>(st.cols - 1)) / static_cast<float>(st.cols);
    for (auto [i, id] : items) {
      const state* e = win.st(id);
      const state* l = win.st(list);
      EXPECT_NEAR(e->x - l->x, static_cast<float>(i % st.cols) * (colW + 10), 0.5) << st.width << " wide, item " << i;
      // Rows are 30 apart, 20 of cell and 10 of gap. With three columns item 4 is in column 1 of
      // row 1, at x 70 and y 30.
      EXPECT_NEAR(e->y - l->y, static_cast<float>(i / st.cols) * 30, 0.5) << st.width << " wide, item " << i;
      EXPECT_NEAR(e->w, colW, 0.5) << st.width << " wide, item " << i;
    }
  }
}

TEST(UIList, NoMoreThan4096RowsAPass) {
  listWindow w;
  w.n = 100000;
  // 4096 rows of 0.01 cover only about 41 of the 400 points, so it is the cap and not the view
  // that stops the filling.
  w.height = [](int) { return 0.01f; };
  w.frame();
  EXPECT_EQ(w.s.frame.rows.size(), 4096u) << "layout stops filling at the cap";
  w.frame();
  EXPECT_LE(w.s.frame.rows.size(), 4098u) << "the plan walks at most 4096 rows, two more";
}

TEST(UIList, VisibleReadInAFrameAsksForAnotherOnChange) {
  listWindow w;
  w.n = 1000;
  w.frame();
  // The result is dropped on purpose: the call itself marks the range as read. The scroll then
  // changes the range, so whoever used the old one needs another frame.
  w.s.Visible();
  w.s.ScrollTo(500);
  w.frame();
  EXPECT_TRUE(w.win.rt.animating);
  w.frame();
  EXPECT_FALSE(w.win.rt.animating) << "nothing read: no frame asked";
}

// The result points into t.Nodes, so it is valid only while that tree lives and has not been
// assigned again.
const platform::AccessNode* nodeOf(const platform::AccessTree& t, uint64_t id) {
  for (const auto& a : t.Nodes) {
    if (a.ID == id) return &a;
  }
  return nullptr;
}

TEST(UIList, AssistiveTechnologySeesRowsInTheSetTheSelectionAndTheCurrentRow) {
  listWindow w;
  int one = 5;
  w.s.Selected = &one;
  w.frame();
  w.focus();
  platform::AccessTree t = w.win.rt.accessTree();
  const platform::AccessNode* list = nodeOf(t, w.list()->id);
  const platform::AccessNode* row = nodeOf(t, w.row(5)->id);
  ASSERT_TRUE(list && row);
  EXPECT_EQ(list->SetSize, 100);
  // Masking both bits and comparing with one checks that the list is selectable and also that it
  // is not marked as multiple.
  EXPECT_EQ(list->States & (accessSelectable | accessMultiple), accessSelectable);
  // Positions count from 1, so row 5 is the sixth.
  EXPECT_EQ(row->PosInSet, 6);
  EXPECT_EQ(row->SetSize, 100);
  EXPECT_TRUE(row->States & accessChecked) << "the selected row";
  EXPECT_EQ(t.Focus, w.row(5)->id) << "focus on the list is reported on its selected row";

  Selection<int> many;
  // The single selection has to go first: while Selected is set, the current row comes from it and
  // not from the lead row.
  w.s.Selected = nullptr;
  w.s.Selection = &many;
  w.frame();
  w.clickRow(7);
  w.focus();
  t = w.win.rt.accessTree();
  EXPECT_EQ(nodeOf(t, w.list()->id)->States & accessMultiple, accessMultiple);
  EXPECT_EQ(t.Focus, w.row(7)->id) << "the lead row of a multiple selection";
  many.Clear();
  // The lead row is kept in the list state, apart from the selected keys, so both are cleared to
  // leave no current row.
  w.s.lead = -1;
  w.frame();
  EXPECT_EQ(w.win.rt.accessTree().Focus, w.list()->id) << "no current row: the list itself";
}

TEST(UIList, ScrollIntoViewOfARowAsksItsList) {
  listWindow w;
  w.frame();
  ASSERT_EQ(w.s.Visible(), (std::pair{0, 19}));
  ASSERT_NE(w.row(21), nullptr) << "a row built below the view";
  platform::SurfaceEvent ev;
  ev.Kind = surface::AccessAction;
  ev.ID = w.row(21)->id;
  ev.Action = doScrollIntoView;
  // The action only leaves a request of the nearest-edge kind with the list; the rows move in the
  // frame after it.
  w.win.send(ev);
  EXPECT_TRUE(w.s.req.set && w.s.req.near);
  EXPECT_EQ(w.s.req.row, 21);
  w.frame();
  EXPECT_EQ(w.s.Visible().second, 21);
}

// A builder styling the list's own row element places, selects, scrolls and names its rows as
// one that builds its row inside that element, margins included.
TEST(UIList, ARowStyledAsTheListsRowActsAsOneBuiltInside) {
  struct seen {
    std::vector<Rect> boxes;  // of the styled rows, by index
    int selected = -1;
    std::pair<int, int> visible;
    double content = 0;
    std::vector<std::tuple<int, std::string, int, platform::AccessStates, platform::AccessActions>> items;
  };
  // Runs the same steps with either form of row builder and collects what can be observed, so the
  // two results can be compared field by field.
  auto run = [](bool into) {
    listWindow w;
    w.into = into;
    // Top margins of 0, 1 and 2 in turn make the rows take unequal space, so a form that dropped
    // or doubled a margin would drift from the other.
    w.restyle = [](Element row, int i) { row.Margin(static_cast<float>(i % 3), 0, 2, 4); };
    int sel = -1;
    w.s.Selected = &sel;
    w.s.Label = [](int i) { return "row " + std::to_string(i); };
    w.frame();
    w.clickRow(3);
    w.s.ScrollIntoView(60);
    w.frame();
    seen out;
    out.selected = sel;
    out.visible = w.s.Visible();
    out.content = w.list()->contentH;
    for (const listRow& r : w.s.frame.rows) {
      // The styled box is the row element itself in one form and its first child in the other.
      const node* box = into ? r.e : r.e->first;
      // Boxes are stored by row index; rows that were not built keep an empty rectangle, the same
      // in both runs.
      if (static_cast<int>(out.boxes.size()) <= r.i) out.boxes.resize(static_cast<size_t>(r.i) + 1);
      out.boxes[static_cast<size_t>(r.i)] = Rect{box->x, box->y, box->w, box->h};
    }
    for (const auto& a : w.win.rt.accessTree().Nodes) {
      if (a.Role == roleListItem - 2) out.items.emplace_back(a.PosInSet, a.Label, a.SetSize, a.States, a.Actions);
    }
    return out;
  };
  const seen wrapped = run(false), styled = run(true);
  EXPECT_EQ(styled.selected, 3);
  EXPECT_EQ(styled.visible.second, 60) << "scrolled in from below";
  // All 100 rows, since a Label is set and unbuilt rows then have nodes too.
  EXPECT_EQ(styled.items.size(), 100u);
  EXPECT_EQ(styled.selected, wrapped.selected);
  EXPECT_EQ(styled.visible, wrapped.visible);
  EXPECT_EQ(styled.content, wrapped.content);
  EXPECT_EQ(styled.items, wrapped.items);
  ASSERT_EQ(styled.boxes.size(), wrapped.boxes.size());
  for (size_t i = 0; i < styled.boxes.size(); i++) {
    const Rect a = styled.boxes[i], b = wrapped.boxes[i];
    EXPECT_TRUE(a.X == b.X && a.Y == b.Y && a.W == b.W && a.H == b.H) << "row " << i;
  }
  EXPECT_EQ(styled.boxes[60].X, 4);
  EXPECT_EQ(styled.boxes[60].H, 20);
}

TEST(UIList, RowsNotBuiltAreStillNodesThatScrollThemselvesIn) {
  listWindow w;
  w.s.Label = [](int i) { return "row " + std::to_string(i); };
  w.frame();
  ASSERT_EQ(w.row(50), nullptr);
  platform::AccessTree t = w.win.rt.accessTree();
  const platform::AccessNode* list = nodeOf(t, w.list()->id);
  ASSERT_NE(list, nullptr);
  std::vector<const platform::AccessNode*> rows;
  for (const auto& a : t.Nodes) {
    // Parent is an index into Nodes, so the list's own index is worked out from its pointer.
    if (a.Role == roleListItem - 2 && a.Parent == static_cast<int>(list - t.Nodes.data())) rows.push_back(&a);
  }
  ASSERT_EQ(rows.size(), 100u) << "built and unbuilt, one each";
  for (size_t i = 0; i < rows.size(); i++) {
    EXPECT_EQ(rows[i]->PosInSet, static_cast<int>(i) + 1) << "in row order";
    EXPECT_EQ(rows[i]->Label, "row " + std::to_string(i));
  }
  const platform::AccessNode* far = rows[50];
  EXPECT_TRUE(far->States & accessOffScreen);
  EXPECT_TRUE(far->Actions & actScrollIntoView);
  EXPECT_FLOAT_EQ(static_cast<float>(far->Bounds.Y - list->Bounds.Y), 50 * 20.0f) << "placed by the height index";
  EXPECT_FALSE(rows[3]->States & accessOffScreen);

  platform::SurfaceEvent ev;
  ev.Kind = surface::AccessAction;
  // The row has no element yet; the id of its accessibility node is enough for the list to find it
  // and scroll to it.
  ev.ID = far->ID;
  ev.Action = doScrollIntoView;
  w.win.send(ev);
  w.frame();
  EXPECT_EQ(w.s.Visible().second, 50);

  w.s.Label = nullptr;
  w.frame();
  t = w.win.rt.accessTree();
  int seen = 0;
  for (const auto& a : t.Nodes) seen += a.Role == roleListItem - 2 ? 1 : 0;
  EXPECT_LT(seen, 100) << "without row texts only built rows are nodes";
}

TEST(UIList, TheHoverColourIsTakenWhenTheRowIsPainted) {
  listWindow w;
  int one = -1;
  w.s.Selected = &one;
  w.frame();
  node* r = w.row(3);
  Color built = r->bg;
  ASSERT_TRUE(r->more().styleFn);
  // Hover is set directly and no frame runs before the style function is called, so a changed
  // background can only come from that call and not from a new build.
  w.win.rt.hover = {r->id, w.list()->id};
  r->more().styleFn(r);
  EXPECT_EQ(r->bg, w.win.rt.defaultTheme().SurfaceHover);
  w.win.rt.hover.clear();
  r->more().styleFn(r);
  EXPECT_EQ(r->bg, built) << "a repaint after the pointer left shows the look of the build";
}

}  // namespace
}  // namespace vexa::ui
