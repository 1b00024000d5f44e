/*
 * Builds small grids in a test window, runs a frame and compares the resulting boxes with numbers
 * worked out by hand, in tables where a rule has several cases. gridWindow joins the parts: one
 * callback sets up the grid, another adds children, and after a frame at() gives a child's box
 * relative to the grid. Boxes can be read only after a frame has filled in the ids. One test calls
 * sizeTracks directly on a scratch of its own, another asks for intrinsic widths while the tree is
 * built, and the last looks at the window's shared scratch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vexa/ui/grid.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/layout.h"

namespace vexa::ui {
namespace {

using testing::Flex;
using testing::Text;
using testing::window;

// The kinds are written as bare numbers and must match trackAuto, trackFixed and trackFraction in
// grid.cc, which are private to that file.
constexpr Track fixed(float v) { return Track{1, v}; }
constexpr Track autoTrack() { return Track{0, 0}; }
constexpr Track fraction(float v) { return Track{2, v}; }

// A grid at the window's top left holding what fill builds; boxes are read relative to it.
struct gridWindow {
  std::function<void(Element)> setGrid = [](Element) {};
  // Has no default, unlike setGrid, so it must be set before the first frame: calling an empty
  // std::function throws.
  std::function<void(Context&, std::vector<Element>&)> fill;
  std::vector<uint64_t> ids;
  uint64_t grid = 0;
  float width;
  // Declared last, so the members its callback uses are constructed before it and destroyed after
  // it.
  window win;

  // The callback holds this, so a gridWindow must stay where it was made and not be copied or
  // moved.
  explicit gridWindow(float w = 800)
      : width(w), win([this](Context& ctx) {
          // The callback may run for more than one frame; clearing keeps ids[i] the i-th child of
          // the latest build.
          ids.clear();
          Element g = Flex(ctx).Grid().Width(width);
          setGrid(g);
          grid = g.ID();
          std::vector<Element> kids;
          g.Children([&] { fill(ctx, kids); });
          for (Element k : kids) ids.push_back(k.ID());
        }, 1000, 800) {}

  // Both boxes come from the window's state, so subtracting the grid's corner makes the result
  // independent of where the grid sits.
  Rect at(size_t i) {
    const state* s = win.st(ids[i]);
    const state* g = win.st(grid);
    return Rect{s->x - g->x, s->y - g->y, s->w, s->h};
  }
  Rect gridBox() {
    const state* g = win.st(grid);
    return Rect{g->x, g->y, g->w, g->h};
  }
};

// Cells of a grid of 100-point columns and 20-point rows, read back from the boxes.
struct cell {
  int col, row, span;
  bool operator==(const cell&) const = default;
};

std::string show(const std::vector<cell>& cs) {
  std::string s;
  for (const cell& c : cs) s += "(" + std::to_string(c.col) + "," + std::to_string(c.row) + "," + std::to_string(c.span) + ")";
  return s;
}

TEST(UIGrid, PlacementTable) {
  using setter = std::function<void(Element)>;
  auto autoItem = [](Element) {};
  auto colSpan = [](int n) { return [n](Element e) { e.ColumnSpan(n); }; };
  auto colStart = [](int n) { return [n](Element e) { e.ColumnStart(n); }; };
  struct Case {
    const char* what;
    int columns;
    std::vector<setter> items;
    std::vector<cell> want;
  };
  const Case cases[] = {
      {"seven automatic items on three columns", 3, {autoItem, autoItem, autoItem, autoItem, autoItem, autoItem, autoItem},
       {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {0, 2, 1}}},
      {"a span that does not fit the row moves down; the cursor never goes back", 3,
       {autoItem, colSpan(2), autoItem, colStart(1), autoItem},
       {{0, 0, 1}, {1, 0, 2}, {0, 1, 1}, {0, 2, 1}, {1, 2, 1}}},
      {"a negative span reaches the last explicit column", 4, {[](Element e) { e.ColumnStart(2).ColumnSpan(-1); }},
       {{1, 0, 3}}},
      {"explicit row and column are marked first, without collision test", 1,
       {[](Element e) { e.RowStart(2); }, [](Element e) { e.RowStart(2).ColumnStart(1); }, autoItem},
       {{0, 1, 1}, {0, 1, 1}, {0, 0, 1}}},
      {"an item with a column but no row takes the first free row from the cursor", 2,
       {[](Element e) { e.ColumnStart(2); }, [](Element e) { e.ColumnStart(2); }, [](Element e) { e.ColumnStart(1); }},
       {{1, 0, 1}, {1, 1, 1}, {0, 2, 1}}},
  };
  // The children have no width and stretch over their columns, so the box width shows the span.
  for (const Case& c : cases) {
    gridWindow t;
    t.setGrid = [&](Element g) { g.ColumnTracks(std::vector<Track>(static_cast<size_t>(c.columns), fixed(100))).Justify(Start); };
    t.fill = [&](Context& ctx, std::vector<Element>& kids) {
      for (const setter& s : c.items) {
        Element e = Flex(ctx).Height(20);
        s(e);
        kids.push_back(e);
      }
    };
    t.win.frame();
    std::vector<cell> got;
    for (size_t i = 0; i < c.items.size(); i++) {
      Rect r = t.at(i);
      // Dividing by the track size turns a box back into a cell: X 100, Y 20, W 200 is column 1,
      // row 1, span 2. This works only if no row above is empty, since an automatic row without
      // items has no height and would shift those below.
      got.push_back(cell{static_cast<int>(r.X / 100), static_cast<int>(r.Y / 20), static_cast<int>(r.W / 100)});
    }
    EXPECT_EQ(got, c.want) << c.what << ": got " << show(got);
  }
}

TEST(UIGrid, StartsAndSpansPastTheExplicitTracks) {
  gridWindow t;
  // Start matters here because it keeps automatic tracks from stretching. Without it the 570
  // points left, 800 - 200 - 30, would go to the two added columns at 285 each, and the first item
  // would begin at 485 and not at 200.
  t.setGrid = [](Element g) { g.ColumnTracks({fixed(100), fixed(100)}).Justify(Start); };
  t.fill = [](Context& ctx, std::vector<Element>& kids) {
    kids.push_back(Flex(ctx).ColumnStart(4).Size(30, 20));
    kids.push_back(Flex(ctx).Size(10, 20));
  };
  t.win.frame();
  EXPECT_EQ(t.at(0), (Rect{200, 0, 30, 20})) << "four columns, the two added auto: the empty third is 0 wide";
  EXPECT_EQ(t.at(1).X, 0) << "the automatic item starts the first row";
  EXPECT_EQ(t.gridBox().W, 800);

  gridWindow none;
  // No tracks are given, so there is one automatic column. It stretches to the full 800 points,
  // and each child fills a row of its own.
  none.setGrid = [](Element g) { g.Gap(0); };
  none.fill = [](Context& ctx, std::vector<Element>& kids) {
    kids.push_back(Flex(ctx).ColumnSpan(-1).Height(20));
    kids.push_back(Flex(ctx).Height(20));
  };
  none.win.frame();
  EXPECT_EQ(none.at(0), (Rect{0, 0, 800, 20})) << "without column tracks a negative span spans one column";
  EXPECT_EQ(none.at(1), (Rect{0, 20, 800, 20}));
}

TEST(UIGrid, TrackSizingTable) {
  struct Case {
    const char* what;
    std::vector<Track> cols;
    float cw, gap;
    std::function<void(Context&, std::vector<Element>&)> fill;
    // One entry per child, not per track, so a case with a spanning child lists fewer values than
    // it has columns.
    std::vector<float> lefts, widths;
  };
  // A wrapping row of two 50-point boxes 20 apart: min-content 50, max-content 120.
  auto flexible = [](Context& ctx) {
    Element r = Flex(ctx).Row().Wrap().GapX(20).Height(10);
    r.Children([&] {
      Flex(ctx).Size(50, 10);
      Flex(ctx).Size(50, 10);
    });
    return r;
  };
  const Case cases[] = {
      {"fixed, auto by content, fraction takes the rest", {fixed(100), autoTrack(), fraction(1)}, 500, 10,
       [&](Context& ctx, std::vector<Element>& kids) {
         kids.push_back(Flex(ctx).Height(10));
         kids.push_back(flexible(ctx));
         // The fraction gets 500 less two gaps of 10, the fixed 100 and the automatic track at its
         // limit of 120, which is 260.
         kids.push_back(Flex(ctx).Height(10));
       },
       {0, 110, 240}, {100, 120, 260}},
      {"two equal fractions", {fraction(1), fraction(1)}, 300, 0,
       [](Context& ctx, std::vector<Element>& kids) {
         kids.push_back(Flex(ctx).Height(10));
         kids.push_back(Flex(ctx).Height(10));
       },
       {0, 150}, {150, 150}},
      {"a fraction total below 1 leaves room empty", {fraction(0.5f)}, 100, 0,
       [](Context& ctx, std::vector<Element>& kids) { kids.push_back(Flex(ctx).Height(10)); }, {0}, {50}},
      {"auto tracks grow to their limits, then the rest is shared", {autoTrack(), autoTrack()}, 300, 0,
       [&](Context& ctx, std::vector<Element>& kids) {
         kids.push_back(flexible(ctx));
         // The first track grows from 50 to its limit of 120 and the second is already at 40. The
         // remaining 140 is split evenly, giving 190 and 110; the second child keeps its own 40
         // points and only its position shows the first track's width.
         kids.push_back(Flex(ctx).Width(40).Height(10));
       },
       {0, 190}, {190, 40}},
      {"a spanning item grows the auto tracks it spans", {fixed(30), autoTrack(), autoTrack()}, 400, 10,
       [](Context& ctx, std::vector<Element>& kids) {
         kids.push_back(Flex(ctx).ColumnSpan(3).Width(130).Height(10));
       },
       {0}, {130}},
  };
  for (const Case& c : cases) {
    gridWindow t(c.cw);
    t.setGrid = [&](Element g) { g.ColumnTracks(c.cols).GapX(c.gap); };
    t.fill = c.fill;
    t.win.frame();
    for (size_t i = 0; i < c.lefts.size(); i++) {
      EXPECT_FLOAT_EQ(t.at(i).X, c.lefts[i]) << c.what << " item " << i;
      EXPECT_FLOAT_EQ(t.at(i).W, c.widths[i]) << c.what << " item " << i;
    }
  }
}

TEST(UIGrid, SizeTracksSharesASpanOverItsAutoTracks) {
  gridScratch s;
  s.cs.push_back(contrib{0, 3, 130, 200});
  // Room for two lists of three: sizes at 0 to 2 and limits at 3 to 5, matching the last two
  // arguments below.
  s.f.assign(6, 0);
  sizeTracks(s, {fixed(30), autoTrack(), autoTrack()}, 3, unbounded, 10, 0, 1, false, false, 0, 3);
  // Base sizes grow by (130 - 30 - 20) / 2 = 40; limits to 40 + (200 - 50) / 2 = 115, and
  // max-content sizing takes the limits.
  EXPECT_FLOAT_EQ(s.f[1], 115);
  EXPECT_FLOAT_EQ(s.f[2], 115);
  // The same scratch can be used again because sizeTracks resets sizes and limits before it reads
  // them. The avail of 0 plays no part, as min-content returns before free space is looked at.
  sizeTracks(s, {fixed(30), autoTrack(), autoTrack()}, 3, 0, 10, 0, 1, true, false, 0, 3);
  EXPECT_FLOAT_EQ(s.f[1], 40) << "min-content keeps the base size";
  EXPECT_FLOAT_EQ(s.f[4], 115);
}

TEST(UIGrid, IntrinsicWidthOfFractionColumns) {
  // Starting at -1, a value no width takes, makes the test fail if the callback does not run.
  float maxW = -1, minW = -1;
  window win([&](Context& ctx) {
    Element g = Flex(ctx).Grid().Columns(2).GapX(8);
    g.Children([&] {
      Flex(ctx).Size(80, 10);
      Flex(ctx).Size(120, 10);
    });
    // The widths are asked for after Children has added both boxes, since an earlier call would
    // measure an empty grid.
    node* n = g.resolve();
    maxW = intrinsic(n, true);
    minW = intrinsic(n, false);
  });
  win.frame();
  EXPECT_EQ(maxW, 248) << "each fraction column is as wide as the widest share: 2 x 120 plus the gap";
  EXPECT_EQ(minW, 8) << "fraction columns ask nothing for min-content";
}

TEST(UIGrid, DistributionOfColumnsTable) {
  struct Case {
    // Left edges of the two columns. The tracks use 100 of 200 points, so 100 are free:
    // SpaceAround gives each track 50, half of it in front, which puts the columns at 25 and at 25
    // + 50 + 50 = 125.
    Align justify;
    float x0, x1;
  };
  const Case cases[] = {
      {Center, 50, 100}, {SpaceBetween, 0, 150}, {SpaceAround, 25, 125}, {SpaceEvenly, 200.0f / 6, 200 - 200.0f / 6 - 50},
      {End, 100, 150},   {Start, 0, 50},
  };
  for (const Case& c : cases) {
    gridWindow t(200);
    t.setGrid = [&](Element g) { g.ColumnTracks({fixed(50), fixed(50)}).Justify(c.justify); };
    t.fill = [](Context& ctx, std::vector<Element>& kids) {
      kids.push_back(Flex(ctx).Height(10));
      kids.push_back(Flex(ctx).Height(10));
    };
    t.win.frame();
    // A tolerance is used because SpaceEvenly divides 100 by 3, which a float cannot hold exactly.
    EXPECT_NEAR(t.at(0).X, c.x0, 0.01) << "justify " << int(c.justify);
    EXPECT_NEAR(t.at(1).X, c.x1, 0.01) << "justify " << int(c.justify);
  }
}

TEST(UIGrid, AlignmentInTheAreaTable) {
  struct Case {
    const char* what;
    std::function<void(Element)> set;
    // In the margin cases the fourth argument is the left margin and the second the right: 15 and
    // 5 in a 100-point column leave a width of 80 starting at 15.
    float x, w;
  };
  const Case cases[] = {
      {"stretch keeps a given width at the start", [](Element e) { e.Width(40); }, 0, 40},
      {"centre", [](Element e) { e.Width(40).JustifySelf(Center); }, 30, 40},
      {"end", [](Element e) { e.Width(40).JustifySelf(End); }, 60, 40},
      {"both margins automatic centre", [](Element e) { e.Width(40).Margin(0, Auto, 0, Auto); }, 30, 40},
      {"an automatic start margin pushes to the end", [](Element e) { e.Width(40).Margin(0, 0, 0, Auto); }, 60, 40},
      {"no width stretches", [](Element) {}, 0, 100},
      {"a percentage of the area", [](Element e) { e.WidthPercent(50); }, 0, 50},
      {"margins are kept inside the area", [](Element e) { e.Margin(0, 5, 0, 15); }, 15, 80},
  };
  for (const Case& c : cases) {
    gridWindow t(100);
    // The only column is as wide as the grid, so no space is left to distribute and an offset can
    // come only from alignment inside the area.
    t.setGrid = [](Element g) { g.ColumnTracks({fixed(100)}); };
    t.fill = [&](Context& ctx, std::vector<Element>& kids) {
      Element e = Flex(ctx).Height(10);
      c.set(e);
      kids.push_back(e);
    };
    t.win.frame();
    EXPECT_FLOAT_EQ(t.at(0).X, c.x) << c.what;
    EXPECT_FLOAT_EQ(t.at(0).W, c.w) << c.what;
  }

  // In a 100-point column 50 percent and 50 points look the same; a 200-point column tells them
  // apart.
  gridWindow wide(200);
  wide.setGrid = [](Element g) { g.ColumnTracks({fixed(200)}); };
  wide.fill = [](Context& ctx, std::vector<Element>& kids) { kids.push_back(Flex(ctx).WidthPercent(50).Height(10)); };
  wide.win.frame();
  EXPECT_EQ(wide.at(0).W, 100) << "50 % of a 200-point column";

  gridWindow rows(100);
  // The row is fixed at 60 so that the 20-point child has 40 points to move in. AlignItems acts on
  // the vertical axis only, so the child still stretches to the full width.
  rows.setGrid = [](Element g) { g.ColumnTracks({fixed(100)}).RowTracks({fixed(60)}).AlignItems(End); };
  rows.fill = [](Context& ctx, std::vector<Element>& kids) { kids.push_back(Flex(ctx).Height(20)); };
  rows.win.frame();
  EXPECT_EQ(rows.at(0), (Rect{0, 40, 100, 20})) << "block-axis end alignment in a 60-point row";
}

TEST(UIGrid, RightToLeftMirrorsColumns) {
  gridWindow t(200);
  t.setGrid = [](Element g) { g.ColumnTracks({fixed(100), fixed(100)}).Direction(RightToLeft); };
  t.fill = [](Context& ctx, std::vector<Element>& kids) {
    kids.push_back(Flex(ctx).Width(100).Height(10));
    // Before mirroring, this item sits at 100, the start of column 1; mirrored in the 200-point
    // grid it lands at 200 - 100 - 30 = 70.
    kids.push_back(Flex(ctx).Width(30).Height(10));
  };
  t.win.frame();
  EXPECT_EQ(t.at(0).X, 100) << "column 0 is on the right";
  EXPECT_EQ(t.at(1).X, 70) << "a narrow item starts at its column's right edge";
}

TEST(UIGrid, BaselineAlignedItemsShareTheRowsBaseline) {
  node* big = nullptr;
  node* small = nullptr;
  uint64_t grid = 0;
  window win([&](Context& ctx) {
    Element g = Flex(ctx).Grid().ColumnTracks({fixed(100), fixed(100)}).AlignItems(Baseline);
    grid = g.ID();
    g.Children([&] {
      big = Text(ctx, "A").FontSize(20).resolve();
      // The bottom margin makes the smaller text the one that sets the row's height, so moving it
      // down to the shared baseline has to make the row taller.
      small = Text(ctx, "B").FontSize(12).Margin(0, 0, 20, 0).resolve();
    });
  });
  win.frame();
  auto baseline = [](node* n) { return n->y + n->tl->Lines[0].Baseline; };
  EXPECT_FLOAT_EQ(baseline(big), baseline(small));
  // Neither text has a top margin, so the difference between their line baselines is exactly how
  // far the smaller one must move.
  float shift = big->tl->Lines[0].Baseline - small->tl->Lines[0].Baseline;
  EXPECT_GT(shift, 0);
  EXPECT_FLOAT_EQ(small->y - big->y, shift) << "the smaller text moves down";
  // Without alignment the row would be the small text with its margin: 15 + 20.
  EXPECT_FLOAT_EQ(win.st(grid)->h, 35 + shift) << "the row grows by the difference";
}

TEST(UIGrid, NestedGridsKeepTheScratchBalanced) {
  window win([&](Context& ctx) {
    Element outer = Flex(ctx).Grid().Columns(2);
    outer.Children([&] {
      // The inner grids are measured while the outer one still holds positions in the same lists,
      // so an inner call that left entries behind would show up in the checks after the frame.
      for (int i = 0; i < 4; i++) {
        Flex(ctx).Grid().ColumnTracks({autoTrack(), fraction(1)}).Children([&] {
          for (int j = 0; j < 6; j++) Text(ctx, "cell text");
        });
      }
    });
  });
  win.frame();
  EXPECT_TRUE(win.rt.grid.items.empty());
  EXPECT_TRUE(win.rt.grid.f.empty());
  EXPECT_TRUE(win.rt.grid.cs.empty());
  EXPECT_TRUE(win.rt.grid.occ.empty());
}

}  // namespace
}  // namespace vexa::ui
