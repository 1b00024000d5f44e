/*
 * Checks the scrolling strip as plain state: tests build a ScrollingLayout, set fields such as
 * FocusedCol and ViewportX directly, call a method and compare the result. strip and windows keep
 * setup and comparison short. Most cases use a screen of 100 cells and half-width columns with gap
 * 1, so columns start at 0, 51, 102 and 153, and the expected viewports follow from those offsets.
 * The last test feeds in out-of-range indices and extreme offsets.
 */
#include "internal/layout/scrolling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kelvo::layout {
namespace {

// Window ids start at 1, one per column, so column i holds window i + 1. The focus stays on column
// 0, and a proportion of 0 means the default width of 0.55.
ScrollingLayout strip(int columns, double proportion, int gap) {
  ScrollingLayout s = NewScrollingLayout();
  s.Gap = gap;
  for (int i = 0; i < columns; ++i) {
    ScrollColumn c;
    c.WindowIDs = {i + 1};
    c.Proportion = proportion;
    s.Columns.push_back(c);
  }
  return s;
}

// Reduces a strip to its ids, so a test can compare order and grouping without widths or active
// indices.
std::vector<std::vector<int>> windows(const ScrollingLayout& s) {
  std::vector<std::vector<int>> out;
  for (const auto& c : s.Columns) out.push_back(c.WindowIDs);
  return out;
}

TEST(ScrollingTest, NewStrip) {
  ScrollingLayout s = NewScrollingLayout();
  EXPECT_EQ(s.DefaultWidth, 0.55);
  EXPECT_EQ(s.PresetWidths, (std::vector<double>{0.333, 0.5, 0.55, 0.667, 0.9, 1.0}));
  EXPECT_EQ(s.ZoomedCol, -1);
  EXPECT_TRUE(s.Columns.empty());
  EXPECT_EQ(s.FocusedCol, 0);
  EXPECT_EQ(s.ViewportX, 0);
  EXPECT_EQ(s.Gap, 0);
  EXPECT_EQ(s.TotalStripWidth(100), 0);
  EXPECT_EQ(s.GetFocusedWindowID(), -1);
}

// Three columns of 50 and two gaps make 152 cells. On a screen of 100 the viewport can therefore
// reach 52 at most, which is where 80 ends up.
TEST(ScrollingTest, ThreeHalfColumns) {
  ScrollingLayout s = strip(3, 0.5, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.resolveWidthAt(i, s.Columns[i], 100), 50);
  EXPECT_EQ(s.TotalStripWidth(100), 152);
  EXPECT_EQ(s.columnX(0, 100), 0);
  EXPECT_EQ(s.columnX(1, 100), 51);
  EXPECT_EQ(s.columnX(2, 100), 102);
  struct Case {
    int before, after;
  };
  for (Case c : {Case{-5, 0}, Case{0, 0}, Case{30, 30}, Case{52, 52}, Case{80, 52}}) {
    s.ViewportX = c.before;
    s.ClampViewport(100);
    EXPECT_EQ(s.ViewportX, c.after) << c.before;
  }
  ScrollingLayout narrow = strip(1, 0.5, 1);
  narrow.ViewportX = 9;
  narrow.ClampViewport(100);  // a strip narrower than the screen does not scroll
  EXPECT_EQ(narrow.ViewportX, 0);
}

// The column under test is never added to the strip: resolveWidthAt compares its index only with
// ZoomedCol. A zoomed value of 0 thus makes it the zoomed column, and -1 leaves it on the normal
// path.
TEST(ScrollingTest, ColumnWidths) {
  struct Case {
    const char* name;
    double proportion;
    int fixed;
    double default_width, max_proportion;
    int zoomed;
    double zoom;
    int sw, want;
  };
  const Case cases[] = {
      {"small proportion is 10", 0.05, 0, 0.55, 0, -1, 0, 100, 10},
      {"fixed width below 10", 0.5, 6, 0.55, 0, -1, 0, 100, 6},
      {"full proportion capped by default ceiling", 1.0, 0, 0.55, 0, -1, 0, 100, 90},
      {"fixed width capped", 0, 200, 0.55, 0, -1, 0, 100, 90},
      {"default width", 0, 0, 0.55, 0, -1, 0, 100, 55},
      {"negative proportion uses default", -1, 0, 0.3, 0, -1, 0, 100, 30},
      {"own ceiling", 0.8, 0, 0.55, 0.5, -1, 0, 100, 50},
      {"ceiling above 1 ignored", 1.0, 0, 0.55, 1.5, -1, 0, 100, 90},
      {"ceiling NaN ignored", 1.0, 0, 0.55, std::nan(""), -1, 0, 100, 90},
      {"ceiling 1", 1.0, 0, 0.55, 1, -1, 0, 100, 100},
      {"zoomed full", 0.5, 7, 0.55, 0, 0, 1.0, 100, 100},
      {"zoomed above screen", 0.5, 0, 0.55, 0, 0, 3.0, 100, 100},
      {"zoomed tiny", 0.5, 0, 0.55, 0, 0, 0.01, 100, 10},
      {"zoom 0 not zoomed", 0.5, 0, 0.55, 0, 0, 0, 100, 50},
      {"tiny screen keeps 10", 0.5, 0, 0.55, 0, -1, 0, 5, 10},
      {"NaN proportion uses default", std::nan(""), 0, 0.55, 0, -1, 0, 100, 55},
      {"huge proportion", 1e300, 0, 0.55, 0, -1, 0, 100, 90},
  };
  for (const Case& c : cases) {
    ScrollingLayout s = NewScrollingLayout();
    s.DefaultWidth = c.default_width;
    s.MaxProportion = c.max_proportion;
    s.ZoomedCol = c.zoomed;
    s.ZoomProportion = c.zoom;
    ScrollColumn col;
    col.Proportion = c.proportion;
    col.FixedWidth = c.fixed;
    EXPECT_EQ(s.resolveWidthAt(0, col, c.sw), c.want) << c.name;
  }
  ScrollingLayout s = NewScrollingLayout();
  // At 5 cells the minimum of 10 beats the ceiling; at 100 the default ceiling of 0.9 decides.
  EXPECT_EQ(s.MaxColumnWidth(5), 10);
  EXPECT_EQ(s.MaxColumnWidth(100), 90);
}

TEST(ScrollingTest, Reveal) {
  ScrollingLayout s = strip(3, 0.5, 1);
  // The column covers 102 to 151, so its right edge plus the margin asks for 152 + 4 - 100 = 56,
  // more than the strip allows.
  s.FocusedCol = 2;
  s.reveal(100, 4);  // would be 56; clamped to 52
  EXPECT_EQ(s.ViewportX, 52);

  // A fourth column makes the strip 203 long and moves the limit to 103, so the margins show up
  // unclamped.
  ScrollingLayout four = strip(4, 0.5, 1);
  four.FocusedCol = 2;
  four.ScrollToFocusedColumn(100);
  EXPECT_EQ(four.ViewportX, 56);  // four cells of margin to the right
  // The column starts at 51, left of the current viewport at 56, so the view goes back to 51 - 4.
  four.FocusedCol = 1;
  four.ScrollToFocusedColumn(100);
  EXPECT_EQ(four.ViewportX, 47);  // and to the left
  // 0 - 4 would be negative and is clamped to 0.
  four.FocusedCol = 0;
  four.ScrollToFocusedColumn(100);
  EXPECT_EQ(four.ViewportX, 0);

  // A column wider than the screen is shown from its right edge.
  ScrollingLayout wide = strip(2, 0, 0);
  // At 8 cells the columns keep their minimum of 10, so the second covers 10 to 19. Lining up its
  // right edge gives 20 - 8 = 12.
  wide.FocusedCol = 1;
  wide.reveal(8, 4);
  EXPECT_EQ(wide.ViewportX, 12);

  ScrollingLayout none = strip(2, 0.5, 1);
  // No such column exists, so the three scrolling calls must leave ViewportX untouched.
  none.FocusedCol = 5;
  none.ViewportX = 3;
  none.reveal(100, 4);
  none.ScrollToFocusedColumn(100);
  none.EnsureFocusedVisible(100);
  EXPECT_EQ(none.ViewportX, 3);
}

TEST(ScrollingTest, EnsureFocusedVisibleOnlyWhenWhollyHidden) {
  ScrollingLayout s = strip(4, 0.5, 1);
  s.FocusedCol = 1;   // cells 51 .. 100
  s.ViewportX = 100;  // shows cell 100 of it
  s.EnsureFocusedVisible(100);
  EXPECT_EQ(s.ViewportX, 100);
  // One cell further and the column is wholly hidden on the left. It is brought back without a
  // margin, at exactly 51.
  s.ViewportX = 101;
  s.EnsureFocusedVisible(100);
  EXPECT_EQ(s.ViewportX, 51);
  s.FocusedCol = 3;  // cells 153 .. 202
  s.ViewportX = 0;
  // The column starts beyond the right edge, so its end is aligned with the screen: 203 - 100 =
  // 103.
  s.EnsureFocusedVisible(100);
  EXPECT_EQ(s.ViewportX, 103);
  s.ViewportX = 60;  // cell 153 is not on screen (60 .. 159 is): partly visible
  // 153 is below 60 + 100, so the first seven cells of the column show and the view stays.
  s.EnsureFocusedVisible(100);
  EXPECT_EQ(s.ViewportX, 60);
}

TEST(ScrollingTest, ComputePositions) {
  ScrollingLayout s = strip(3, 0.5, 1);
  // Two windows share 21 rows with one gap: 10 rows each, at 1 and 12 because top is 1.
  s.Columns[0].WindowIDs = {1, 2};
  s.Columns[1].WindowIDs = {};  // an empty column still takes its width
  // Scrolling by 10 puts the first column at -10 and the third at 102 - 10 = 92; neither is cut to
  // the screen.
  s.ViewportX = 10;
  std::map<int, Rect> got = s.ComputePositions(100, 21, 1);
  EXPECT_EQ(got, (std::map<int, Rect>{
                     {1, {-10, 1, 50, 10}}, {2, {-10, 12, 50, 10}}, {3, {92, 1, 50, 21}}}));
}

// Follows both the insertion point and the focus, which moves to the new column whether it was
// inserted or appended.
TEST(ScrollingTest, AddColumn) {
  ScrollingLayout s = NewScrollingLayout();
  s.AddColumn(1);
  EXPECT_EQ(s.FocusedCol, 0);
  s.AddColumn(2);  // focused is the last: appended
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {2}}));
  EXPECT_EQ(s.FocusedCol, 1);
  s.FocusedCol = 0;
  s.AddColumn(3);  // after the focused one
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {3}, {2}}));
  EXPECT_EQ(s.FocusedCol, 1);
  s.FocusedCol = -4;  // not valid: appended
  s.AddColumn(4);
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {3}, {2}, {4}}));
  EXPECT_EQ(s.FocusedCol, 3);
  // A new column starts with no width of its own and its only window active.
  EXPECT_EQ(s.Columns[3], (ScrollColumn{{4}, 0, 0, 0}));
  EXPECT_TRUE(s.HasWindow(3));
  EXPECT_FALSE(s.HasWindow(9));
}

TEST(ScrollingTest, ConsumeAndExpel) {
  ScrollingLayout s = strip(3, 0, 0);
  // Window 2 was alone in its column, so that column disappears and 3 moves up next to the focused
  // one.
  s.ConsumeWindow();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1, 2}, {3}}));
  // The window taken over becomes the active one.
  EXPECT_EQ(s.Columns[0].Active, 1);
  s.FocusedCol = 1;  // the last column: nothing
  s.ConsumeWindow();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1, 2}, {3}}));

  // The next column's active window moves, and the column stays while it holds windows.
  ScrollingLayout t = strip(2, 0, 0);
  t.Columns[1].WindowIDs = {5, 6, 7};
  t.Columns[1].Active = 9;  // clamped to the last
  t.ConsumeWindow();
  EXPECT_EQ(windows(t), (std::vector<std::vector<int>>{{1, 7}, {5, 6}}));
  // Taking 7 away left Active at 2, past the end of the two remaining windows, so it was clamped
  // to 1.
  EXPECT_EQ(t.Columns[1].Active, 1);

  // An empty next column is left alone.
  ScrollingLayout e = strip(2, 0, 0);
  e.Columns[1].WindowIDs.clear();
  e.ConsumeWindow();
  // The empty column is not removed either: nothing was taken from it, so the strip stays as it
  // was.
  EXPECT_EQ(windows(e), (std::vector<std::vector<int>>{{1}, {}}));

  // Expel: a single window stays; otherwise the active one gets a column after this one.
  ScrollingLayout x = strip(2, 0, 0);
  x.ExpelWindow();
  EXPECT_EQ(windows(x), (std::vector<std::vector<int>>{{1}, {2}}));
  x.Columns[0].WindowIDs = {1, 8, 9};
  x.Columns[0].Active = 1;
  x.Columns[0].Proportion = 0.7;
  // Window 8 leaves from the middle. Active stays 1, which now points at 9, the window that moved
  // into its place.
  x.ExpelWindow();
  EXPECT_EQ(windows(x), (std::vector<std::vector<int>>{{1, 9}, {8}, {2}}));
  EXPECT_EQ(x.FocusedCol, 1);
  EXPECT_EQ(x.Columns[0].Active, 1);
  // The expelled window does not inherit the 0.7 of its old column; it starts at the default width
  // and is focused.
  EXPECT_EQ(x.Columns[1], (ScrollColumn{{8}, 0, 0, 0}));
  EXPECT_EQ(x.GetFocusedWindowID(), 8);
}

TEST(ScrollingTest, CycleWidth) {
  ScrollingLayout s = strip(1, 0, 0);
  s.Columns[0].FixedWidth = 30;
  std::vector<double> seen;
  // From the default 0.55 the cycle climbs to 0.667 and 0.9. 1.0 is above the ceiling of 0.9 plus
  // 0.01, so the third step wraps to 0.333 and climbs again.
  for (int i = 0; i < 5; ++i) {
    s.CycleWidth();
    seen.push_back(s.Columns[0].Proportion);
  }
  EXPECT_EQ(seen, (std::vector<double>{0.667, 0.9, 0.333, 0.5, 0.55}));
  // The first step already dropped the fixed width of 30, which would otherwise override the
  // proportions.
  EXPECT_EQ(s.Columns[0].FixedWidth, 0);

  s.Columns[0].Proportion = 0.66;  // within 0.01 of 0.667
  s.CycleWidth();
  EXPECT_EQ(s.Columns[0].Proportion, 0.9);

  s.MaxProportion = 1;  // now 1.0 is reachable
  s.CycleWidth();
  EXPECT_EQ(s.Columns[0].Proportion, 1.0);

  s.PresetWidths = {0.95};  // above the ceiling: only as the first preset
  s.MaxProportion = 0;
  s.Columns[0].Proportion = 0.5;
  s.CycleWidth();
  EXPECT_EQ(s.Columns[0].Proportion, 0.95);

  // Without presets there is nothing to choose from, so the proportion stays as it is.
  s.PresetWidths.clear();
  s.CycleWidth();
  EXPECT_EQ(s.Columns[0].Proportion, 0.95);

  // Maximizing sets the ceiling itself: 0.9 by default, or MaxProportion once that is valid.
  s.MaximizeColumn();
  EXPECT_EQ(s.Columns[0].Proportion, 0.9);
  s.MaxProportion = 0.7;
  s.Columns[0].FixedWidth = 12;
  s.MaximizeColumn();
  EXPECT_EQ(s.Columns[0].Proportion, 0.7);
  EXPECT_EQ(s.Columns[0].FixedWidth, 0);
}

// Focus and moves stop at both ends of the strip instead of wrapping, and a moved column keeps the
// focus.
TEST(ScrollingTest, FocusAndMove) {
  ScrollingLayout s = strip(3, 0, 0);
  s.FocusLeft();
  EXPECT_EQ(s.FocusedCol, 0);
  s.FocusRight();
  s.FocusRight();
  s.FocusRight();
  EXPECT_EQ(s.FocusedCol, 2);
  s.MoveColumnRight();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {2}, {3}}));
  s.MoveColumnLeft();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {3}, {2}}));
  EXPECT_EQ(s.FocusedCol, 1);
  s.MoveColumnLeft();
  s.MoveColumnLeft();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{3}, {1}, {2}}));
  EXPECT_EQ(s.FocusedCol, 0);
  s.MoveColumnRight();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {3}, {2}}));
  EXPECT_EQ(s.FocusedCol, 1);

  EXPECT_TRUE(s.FocusColumnContaining(2));
  EXPECT_EQ(s.FocusedCol, 2);
  s.Columns[0].WindowIDs = {1, 4};
  // Window 4 is second in its column, so both the focused column and that column's Active must
  // change to reach it.
  EXPECT_TRUE(s.FocusColumnContaining(4));
  EXPECT_EQ(s.FocusedCol, 0);
  EXPECT_EQ(s.Columns[0].Active, 1);
  EXPECT_EQ(s.GetFocusedWindowID(), 4);
  // An unknown id reports false and leaves the focus where it was.
  EXPECT_FALSE(s.FocusColumnContaining(99));
  EXPECT_EQ(s.FocusedCol, 0);
}

// Stored strips may carry any numbers: every operation stays inside its lists.
TEST(ScrollingTest, OutOfRangeStateIsHarmless) {
  // Return values are dropped on purpose: the loop below has no expectations, only that each call
  // comes back without reaching outside a list.
  const std::vector<std::function<void(ScrollingLayout&)>> ops = {
      [](ScrollingLayout& s) { s.ConsumeWindow(); },
      [](ScrollingLayout& s) { s.ExpelWindow(); },
      [](ScrollingLayout& s) { s.CycleWidth(); },
      [](ScrollingLayout& s) { s.MaximizeColumn(); },
      [](ScrollingLayout& s) { s.MoveColumnLeft(); },
      [](ScrollingLayout& s) { s.MoveColumnRight(); },
      [](ScrollingLayout& s) { s.FocusLeft(); },
      [](ScrollingLayout& s) { s.FocusRight(); },
      [](ScrollingLayout& s) { s.GetFocusedWindowID(); },
      [](ScrollingLayout& s) { s.EnsureFocusedVisible(80); },
      [](ScrollingLayout& s) { s.ScrollToFocusedColumn(80); },
      [](ScrollingLayout& s) { s.ComputePositions(80, 20, 0); },
      [](ScrollingLayout& s) { s.AddColumn(9); },
  };
  // With two columns, 2 is the first index past the end, -3 is negative, and the others lie far
  // out.
  for (int focused : {-3, 2, 7, 1 << 30}) {
    for (int Active : {-2, 5}) {
      for (const auto& op : ops) {
        // Built anew for each operation, so that one cannot repair the state before the next one
        // runs.
        ScrollingLayout s = strip(2, 0.5, 1);
        s.Columns[1].WindowIDs = {2, 3};
        s.Columns[0].Active = Active;
        s.Columns[1].Active = Active;
        s.FocusedCol = focused;
        s.ViewportX = -1 << 30;
        // Gaps and offsets this large make the sums of positions worth doing in 64 bits before
        // they are narrowed to int.
        s.Gap = 1 << 29;
        op(s);
      }
    }
  }
  ScrollingLayout s = strip(2, 0.5, 1);
  s.FocusedCol = 1;
  s.Columns[1].Active = 8;
  EXPECT_EQ(s.GetFocusedWindowID(), 2);
  // The lookup also repairs the stored index: 8 became 0 because the column holds one window.
  EXPECT_EQ(s.Columns[1].Active, 0);
  s.Columns[1].WindowIDs.clear();
  // An emptied column has no window to name even though the focus itself is valid.
  EXPECT_EQ(s.GetFocusedWindowID(), -1);
  ScrollColumn c;
  c.Active = -1;
  c.clampActive();
  EXPECT_EQ(c.Active, 0);
}

}  // namespace
}  // namespace kelvo::layout
