#include "internal/layout/scrolling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kelvo::layout {
namespace {

ScrollingLayout strip(int columns, double proportion, int gap) {
  ScrollingLayout s = NewScrollingLayout();
  s.gap = gap;
  for (int i = 0; i < columns; ++i) {
    ScrollColumn c;
    c.window_ids = {i + 1};
    c.proportion = proportion;
    s.columns.push_back(c);
  }
  return s;
}

std::vector<std::vector<int>> windows(const ScrollingLayout& s) {
  std::vector<std::vector<int>> out;
  for (const auto& c : s.columns) out.push_back(c.window_ids);
  return out;
}

TEST(ScrollingTest, NewStrip) {
  ScrollingLayout s = NewScrollingLayout();
  EXPECT_EQ(s.default_width, 0.55);
  EXPECT_EQ(s.preset_widths, (std::vector<double>{0.333, 0.5, 0.55, 0.667, 0.9, 1.0}));
  EXPECT_EQ(s.zoomed_col, -1);
  EXPECT_TRUE(s.columns.empty());
  EXPECT_EQ(s.focused_col, 0);
  EXPECT_EQ(s.viewport_x, 0);
  EXPECT_EQ(s.gap, 0);
  EXPECT_EQ(s.TotalStripWidth(100), 0);
  EXPECT_EQ(s.GetFocusedWindowID(), -1);
}

TEST(ScrollingTest, ThreeHalfColumns) {
  ScrollingLayout s = strip(3, 0.5, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.resolveWidthAt(i, s.columns[i], 100), 50);
  EXPECT_EQ(s.TotalStripWidth(100), 152);
  EXPECT_EQ(s.columnX(0, 100), 0);
  EXPECT_EQ(s.columnX(1, 100), 51);
  EXPECT_EQ(s.columnX(2, 100), 102);
  struct Case {
    int before, after;
  };
  for (Case c : {Case{-5, 0}, Case{0, 0}, Case{30, 30}, Case{52, 52}, Case{80, 52}}) {
    s.viewport_x = c.before;
    s.ClampViewport(100);
    EXPECT_EQ(s.viewport_x, c.after) << c.before;
  }
  ScrollingLayout narrow = strip(1, 0.5, 1);
  narrow.viewport_x = 9;
  narrow.ClampViewport(100);  // a strip narrower than the screen does not scroll
  EXPECT_EQ(narrow.viewport_x, 0);
}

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
    s.default_width = c.default_width;
    s.max_proportion = c.max_proportion;
    s.zoomed_col = c.zoomed;
    s.zoom_proportion = c.zoom;
    ScrollColumn col;
    col.proportion = c.proportion;
    col.fixed_width = c.fixed;
    EXPECT_EQ(s.resolveWidthAt(0, col, c.sw), c.want) << c.name;
  }
  ScrollingLayout s = NewScrollingLayout();
  EXPECT_EQ(s.MaxColumnWidth(5), 10);
  EXPECT_EQ(s.MaxColumnWidth(100), 90);
}

TEST(ScrollingTest, Reveal) {
  ScrollingLayout s = strip(3, 0.5, 1);
  s.focused_col = 2;
  s.reveal(100, 4);  // would be 56; clamped to 52
  EXPECT_EQ(s.viewport_x, 52);

  ScrollingLayout four = strip(4, 0.5, 1);
  four.focused_col = 2;
  four.ScrollToFocusedColumn(100);
  EXPECT_EQ(four.viewport_x, 56);  // four cells of margin to the right
  four.focused_col = 1;
  four.ScrollToFocusedColumn(100);
  EXPECT_EQ(four.viewport_x, 47);  // and to the left
  four.focused_col = 0;
  four.ScrollToFocusedColumn(100);
  EXPECT_EQ(four.viewport_x, 0);

  // A column wider than the screen is shown from its right edge.
  ScrollingLayout wide = strip(2, 0, 0);
  wide.focused_col = 1;
  wide.reveal(8, 4);
  EXPECT_EQ(wide.viewport_x, 12);

  ScrollingLayout none = strip(2, 0.5, 1);
  none.focused_col = 5;
  none.viewport_x = 3;
  none.reveal(100, 4);
  none.ScrollToFocusedColumn(100);
  none.EnsureFocusedVisible(100);
  EXPECT_EQ(none.viewport_x, 3);
}

TEST(ScrollingTest, EnsureFocusedVisibleOnlyWhenWhollyHidden) {
  ScrollingLayout s = strip(4, 0.5, 1);
  s.focused_col = 1;   // cells 51 .. 100
  s.viewport_x = 100;  // shows cell 100 of it
  s.EnsureFocusedVisible(100);
  EXPECT_EQ(s.viewport_x, 100);
  s.viewport_x = 101;
  s.EnsureFocusedVisible(100);
  EXPECT_EQ(s.viewport_x, 51);
  s.focused_col = 3;  // cells 153 .. 202
  s.viewport_x = 0;
  s.EnsureFocusedVisible(100);
  EXPECT_EQ(s.viewport_x, 103);
  s.viewport_x = 60;  // cell 153 is not on screen (60 .. 159 is): partly visible
  s.EnsureFocusedVisible(100);
  EXPECT_EQ(s.viewport_x, 60);
}

TEST(ScrollingTest, ComputePositions) {
  ScrollingLayout s = strip(3, 0.5, 1);
  s.columns[0].window_ids = {1, 2};
  s.columns[1].window_ids = {};  // an empty column still takes its width
  s.viewport_x = 10;
  std::map<int, Rect> got = s.ComputePositions(100, 21, 1);
  EXPECT_EQ(got, (std::map<int, Rect>{
                     {1, {-10, 1, 50, 10}}, {2, {-10, 12, 50, 10}}, {3, {92, 1, 50, 21}}}));
}

TEST(ScrollingTest, AddColumn) {
  ScrollingLayout s = NewScrollingLayout();
  s.AddColumn(1);
  EXPECT_EQ(s.focused_col, 0);
  s.AddColumn(2);  // focused is the last: appended
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {2}}));
  EXPECT_EQ(s.focused_col, 1);
  s.focused_col = 0;
  s.AddColumn(3);  // after the focused one
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {3}, {2}}));
  EXPECT_EQ(s.focused_col, 1);
  s.focused_col = -4;  // not valid: appended
  s.AddColumn(4);
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {3}, {2}, {4}}));
  EXPECT_EQ(s.focused_col, 3);
  EXPECT_EQ(s.columns[3], (ScrollColumn{{4}, 0, 0, 0}));
  EXPECT_TRUE(s.HasWindow(3));
  EXPECT_FALSE(s.HasWindow(9));
}

TEST(ScrollingTest, ConsumeAndExpel) {
  ScrollingLayout s = strip(3, 0, 0);
  s.ConsumeWindow();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1, 2}, {3}}));
  EXPECT_EQ(s.columns[0].active, 1);
  s.focused_col = 1;  // the last column: nothing
  s.ConsumeWindow();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1, 2}, {3}}));

  // The next column's active window moves, and the column stays while it holds windows.
  ScrollingLayout t = strip(2, 0, 0);
  t.columns[1].window_ids = {5, 6, 7};
  t.columns[1].active = 9;  // clamped to the last
  t.ConsumeWindow();
  EXPECT_EQ(windows(t), (std::vector<std::vector<int>>{{1, 7}, {5, 6}}));
  EXPECT_EQ(t.columns[1].active, 1);

  // An empty next column is left alone.
  ScrollingLayout e = strip(2, 0, 0);
  e.columns[1].window_ids.clear();
  e.ConsumeWindow();
  EXPECT_EQ(windows(e), (std::vector<std::vector<int>>{{1}, {}}));

  // Expel: a single window stays; otherwise the active one gets a column after this one.
  ScrollingLayout x = strip(2, 0, 0);
  x.ExpelWindow();
  EXPECT_EQ(windows(x), (std::vector<std::vector<int>>{{1}, {2}}));
  x.columns[0].window_ids = {1, 8, 9};
  x.columns[0].active = 1;
  x.columns[0].proportion = 0.7;
  x.ExpelWindow();
  EXPECT_EQ(windows(x), (std::vector<std::vector<int>>{{1, 9}, {8}, {2}}));
  EXPECT_EQ(x.focused_col, 1);
  EXPECT_EQ(x.columns[0].active, 1);
  EXPECT_EQ(x.columns[1], (ScrollColumn{{8}, 0, 0, 0}));
  EXPECT_EQ(x.GetFocusedWindowID(), 8);
}

TEST(ScrollingTest, CycleWidth) {
  ScrollingLayout s = strip(1, 0, 0);
  s.columns[0].fixed_width = 30;
  std::vector<double> seen;
  for (int i = 0; i < 5; ++i) {
    s.CycleWidth();
    seen.push_back(s.columns[0].proportion);
  }
  EXPECT_EQ(seen, (std::vector<double>{0.667, 0.9, 0.333, 0.5, 0.55}));
  EXPECT_EQ(s.columns[0].fixed_width, 0);

  s.columns[0].proportion = 0.66;  // within 0.01 of 0.667
  s.CycleWidth();
  EXPECT_EQ(s.columns[0].proportion, 0.9);

  s.max_proportion = 1;  // now 1.0 is reachable
  s.CycleWidth();
  EXPECT_EQ(s.columns[0].proportion, 1.0);

  s.preset_widths = {0.95};  // above the ceiling: only as the first preset
  s.max_proportion = 0;
  s.columns[0].proportion = 0.5;
  s.CycleWidth();
  EXPECT_EQ(s.columns[0].proportion, 0.95);

  s.preset_widths.clear();
  s.CycleWidth();
  EXPECT_EQ(s.columns[0].proportion, 0.95);

  s.MaximizeColumn();
  EXPECT_EQ(s.columns[0].proportion, 0.9);
  s.max_proportion = 0.7;
  s.columns[0].fixed_width = 12;
  s.MaximizeColumn();
  EXPECT_EQ(s.columns[0].proportion, 0.7);
  EXPECT_EQ(s.columns[0].fixed_width, 0);
}

TEST(ScrollingTest, FocusAndMove) {
  ScrollingLayout s = strip(3, 0, 0);
  s.FocusLeft();
  EXPECT_EQ(s.focused_col, 0);
  s.FocusRight();
  s.FocusRight();
  s.FocusRight();
  EXPECT_EQ(s.focused_col, 2);
  s.MoveColumnRight();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {2}, {3}}));
  s.MoveColumnLeft();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {3}, {2}}));
  EXPECT_EQ(s.focused_col, 1);
  s.MoveColumnLeft();
  s.MoveColumnLeft();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{3}, {1}, {2}}));
  EXPECT_EQ(s.focused_col, 0);
  s.MoveColumnRight();
  EXPECT_EQ(windows(s), (std::vector<std::vector<int>>{{1}, {3}, {2}}));
  EXPECT_EQ(s.focused_col, 1);

  EXPECT_TRUE(s.FocusColumnContaining(2));
  EXPECT_EQ(s.focused_col, 2);
  s.columns[0].window_ids = {1, 4};
  EXPECT_TRUE(s.FocusColumnContaining(4));
  EXPECT_EQ(s.focused_col, 0);
  EXPECT_EQ(s.columns[0].active, 1);
  EXPECT_EQ(s.GetFocusedWindowID(), 4);
  EXPECT_FALSE(s.FocusColumnContaining(99));
  EXPECT_EQ(s.focused_col, 0);
}

// Stored strips may carry any numbers: every operation stays inside its lists.
TEST(ScrollingTest, OutOfRangeStateIsHarmless) {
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
  for (int focused : {-3, 2, 7, 1 << 30}) {
    for (int active : {-2, 5}) {
      for (const auto& op : ops) {
        ScrollingLayout s = strip(2, 0.5, 1);
        s.columns[1].window_ids = {2, 3};
        s.columns[0].active = active;
        s.columns[1].active = active;
        s.focused_col = focused;
        s.viewport_x = -1 << 30;
        s.gap = 1 << 29;
        op(s);
      }
    }
  }
  ScrollingLayout s = strip(2, 0.5, 1);
  s.focused_col = 1;
  s.columns[1].active = 8;
  EXPECT_EQ(s.GetFocusedWindowID(), 2);
  EXPECT_EQ(s.columns[1].active, 0);
  s.columns[1].window_ids.clear();
  EXPECT_EQ(s.GetFocusedWindowID(), -1);
  ScrollColumn c;
  c.active = -1;
  c.clampActive();
  EXPECT_EQ(c.active, 0);
}

}  // namespace
}  // namespace kelvo::layout
