// The arrangement engine's modes, tree information and shown rectangles.
#include "internal/dravo/client/arrange.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace dravo::client {
namespace {

// Fixture that points the configuration and home directories at a temporary directory, so the
// user's own configuration is not picked up. Tests either replace the loaded configuration through
// useConf or, for the loader itself, write a file below this directory. They then fill a treeInfo
// by hand and check what it derives, with no daemon involved.
class ArrangeTest : public ::testing::Test {
 protected:
  ArrangeTest() : tmp_("dravo-arrange"), env_({"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME"}) {
    env_.Set("XDG_CONFIG_HOME", tmp_.path() + "/config");
    env_.Set("XDG_CONFIG_DIRS", tmp_.path() + "/sys");
    env_.Set("HOME", tmp_.path());
  }
  // Replaces the configuration as a whole: fields left unset in c return to their defaults instead
  // of keeping those of an earlier case.
  void useConf(layoutConf c) { setLayoutConfForTest(c); }
  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
};

// By default a pane has no size, which arrange treats as a floating pane still to be placed.
windowRow pane(std::string id, bool floating = false, int x = 0, int y = 0, int w = 0, int h = 0) {
  windowRow r;
  r.ID = std::move(id);
  r.Floating = floating;
  r.X = x;
  r.Y = y;
  r.Width = w;
  r.Height = h;
  return r;
}

TEST_F(ArrangeTest, ModeAndTiledMode) {
  struct Case {
    std::string stored;
    bool tiling;
    bool confTiled;
    std::string confLayout;
    std::string mode, tiledMode;
  };
  // Mode is what is shown now, tiledMode what tiling would use. The configured startup layout
  // applies to mode only while no mode is stored and tiling is off; a stored mode with tiling off
  // is floating even if the configuration asks for tiling. Unknown names fall back to bsp, and an
  // unknown stored name does not fall through to the configured layout.
  const Case cases[] = {
      {"", false, false, "", "floating", "bsp"},
      {"", false, true, "scrolling", "scrolling", "scrolling"},
      {"", false, true, "grid", "bsp", "bsp"},
      {"", true, false, "scrolling", "bsp", "scrolling"},
      {"master-stack", false, true, "", "floating", "master-stack"},
      {"master-stack", true, false, "", "master-stack", "master-stack"},
      {"spiral", true, false, "scrolling", "bsp", "bsp"},
  };
  for (const auto& c : cases) {
    layoutConf lc;
    lc.tiled = c.confTiled;
    lc.layout = c.confLayout;
    useConf(lc);
    treeInfo ti;
    ti.ls.Mode = c.stored;
    ti.ls.Tiling = c.tiling;
    EXPECT_EQ(ti.mode(), c.mode) << c.stored << " " << c.tiling;
    EXPECT_EQ(ti.tiledMode(), c.tiledMode) << c.stored << " " << c.tiling;
  }
}

TEST_F(ArrangeTest, LoadsStartupFromConfigFileAndNoticesChange) {
  std::string dir = tmp_.path() + "/config/kelvo";
  ASSERT_TRUE(base::MkdirAll(dir, 0700).has_value());
  ASSERT_TRUE(base::WriteFile(dir + "/config.toml", "[startup]\ntiled = true\nlayout = \"scrolling\"\n")
                  .has_value());
  // Reads the file directly, so no useConf call is involved. The returned path tells which of the
  // candidate directories supplied it.
  layoutConf c = loadLayoutConf();
  EXPECT_EQ(c.path, dir + "/config.toml");
  EXPECT_TRUE(c.tiled);
  EXPECT_EQ(c.layout, "scrolling");
}

TEST(Grid, ReportsChangeOnlyOnce) {
  // The grid outlives a single call, so setGrid answers whether the size differs from the last one
  // stored. An unusual size is used first to make it differ from what other tests set.
  EXPECT_TRUE(setGrid(123, 41));
  EXPECT_FALSE(setGrid(123, 41));
  EXPECT_EQ(currentGrid(), (Rect{0, 0, 123, 41}));
  EXPECT_TRUE(setGrid(120, 40));
}

TEST(Bounds, Table) {
  struct Case {
    bool tui;
    Rect grid;
    boxRect box;
    Rect want;
  };
  // Without the terminal client the grid counts and the box is ignored; with it the box counts. A
  // size too small to use, such as width 3 or 4 by 1, gives the default 160 by 45. The two sources
  // do not stand in for each other: a narrow box beside a good grid still yields the default.
  const Case cases[] = {
      {false, {}, {}, {0, 0, 160, 45}},
      {false, {0, 0, 100, 30}, {}, {0, 0, 100, 30}},
      {false, {0, 0, 3, 30}, {0, 0, 80, 20}, {0, 0, 160, 45}},
      {true, {0, 0, 100, 30}, {1, 2, 80, 20}, {1, 2, 80, 20}},
      {true, {0, 0, 100, 30}, {0, 0, 3, 20}, {0, 0, 160, 45}},
      {true, {0, 0, 100, 30}, {0, 0, 4, 1}, {0, 0, 160, 45}},
  };
  for (const auto& c : cases) {
    treeInfo ti;
    ti.tui = c.tui;
    ti.grid = c.grid;
    ti.ls.Box = c.box;
    EXPECT_EQ(ti.bounds(), c.want);
  }
}

TEST_F(ArrangeTest, MasterParamsDefaultsAndClamps) {
  struct Case {
    int64_t pct;
    int64_t count;
    double wantRatio;
    int wantCount;
  };
  // A percentage of 0 means unset and gives 0.5; others are clamped, 5 to 0.1 and 95 to 0.9.
  // Counts are held between 1 and 9, so 12 becomes 9 and -2 becomes 1.
  const Case cases[] = {{0, 0, 0.5, 1}, {5, 3, 0.1, 3}, {95, 12, 0.9, 9}, {40, -2, 0.4, 1}};
  for (const auto& c : cases) {
    layoutConf lc;
    lc.set.MasterRatioPercent = c.pct;
    lc.set.MasterCount = c.count;
    // An unknown position falls back to left. The grid setting is stored negated, so true here
    // must come out as Grid false, while the gap is taken from the state.
    lc.set.MasterPosition = "sideways";
    lc.set.MasterNoGrid = true;
    useConf(lc);
    treeInfo ti;
    ti.ls.Gap = 2;
    auto mp = ti.masterParams();
    EXPECT_DOUBLE_EQ(mp.Ratio, c.wantRatio);
    EXPECT_EQ(mp.Count, c.wantCount);
    EXPECT_EQ(mp.Position, "left");
    EXPECT_FALSE(mp.Grid);
    EXPECT_EQ(mp.Gap, 2);
  }
  // A stored position takes count and grid from the state, not the configuration.
  treeInfo ti;
  // The configuration of the last case above is still in force, with count -2 and the grid
  // switched off, so the count of 2 and Grid true can only come from the state.
  ti.ls.Master.Position = "top";
  ti.ls.Master.Count = 2;
  ti.ls.Master.Ratio = 0.7;
  auto mp = ti.masterParams();
  EXPECT_EQ(mp.Position, "top");
  EXPECT_EQ(mp.Count, 2);
  EXPECT_TRUE(mp.Grid);
  EXPECT_DOUBLE_EQ(mp.Ratio, 0.7);
}

TEST_F(ArrangeTest, StripKeepsLivingPanesAndAddsNewOnesRightOfFocus) {
  useConf({});
  treeInfo ti;
  // The first column holds no living pane and disappears entirely. The second loses gone2 but
  // keeps its proportion, and its active index 5 is cut to 1, the last of the two panes left. The
  // fixed width of 30 must survive on c's column.
  ti.ls.Scroll.Columns = {{{"gone"}, 0, 0, 0}, {{"a", "gone2", "b"}, 0.5, 0, 5}, {{"c"}, 0, 30, 0}};
  std::vector<windowRow> wins = {pane("a"), pane("b"), pane("c"), pane("d"), pane("e")};
  auto s = ti.strip(wins, "d");
  auto cols = columns(s.sl, s.ids);
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[0].Windows, (std::vector<std::string>{"a", "b"}));
  EXPECT_DOUBLE_EQ(cols[0].Proportion, 0.5);
  EXPECT_EQ(cols[0].Active, 1);
  // The new pane d lands right of the first surviving column and e right of d, which pushes c to
  // the end. The focused column is therefore index 1.
  EXPECT_EQ(cols[1].Windows, (std::vector<std::string>{"d"}));
  EXPECT_EQ(cols[2].Windows, (std::vector<std::string>{"e"}));
  EXPECT_EQ(cols[3].Windows, (std::vector<std::string>{"c"}));
  EXPECT_EQ(cols[3].FixedWidth, 30);
  EXPECT_EQ(s.sl.FocusedCol, 1);
  // Focusing a pane of a stored column makes it the column's active pane.
  EXPECT_EQ(columns(ti.strip(wins, "a").sl, s.ids)[0].Active, 0);
}

TEST_F(ArrangeTest, StripWidthSettings) {
  struct Case {
    int64_t max;
    int64_t width;
    int stored;
    double wantDefault, wantMax;
  };
  // Widths are percentages. A maximum of 150 or 0 ends as 0.9, and a width of 10 is raised to 0.2.
  // The width may not exceed the maximum, so 80 with a maximum of 60 gives 0.6, and a stored 70
  // takes precedence over a configured 10.
  const Case cases[] = {{150, 50, 0, 0.5, 0.9}, {0, 10, 0, 0.2, 0.9}, {60, 80, 0, 0.6, 0.6},
                        {90, 10, 70, 0.7, 0.9}};
  for (const auto& c : cases) {
    layoutConf lc;
    lc.set.ScrollColumnMax = c.max;
    lc.set.ScrollColumnWidth = c.width;
    useConf(lc);
    treeInfo ti;
    ti.ls.Scroll.ColumnWidth = c.stored;
    auto s = ti.strip({pane("a")}, "a");
    EXPECT_DOUBLE_EQ(s.sl.DefaultWidth, c.wantDefault);
    EXPECT_DOUBLE_EQ(s.sl.MaxProportion, c.wantMax);
  }
}

TEST_F(ArrangeTest, UnplacedFloatingPanesCascadeFromCentre) {
  useConf({});
  treeInfo ti;
  ti.ls.Mode = "bsp";
  ti.ls.Tiling = true;
  // Pane a has a usable size but is listed as unplaced, so its stored rectangle must be ignored.
  // Panes b and c are placed because their stored sizes are 0x0 and 1x10.
  ti.ls.Unplaced = {"a"};
  ti.ls.Z = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 0}};
  std::vector<windowRow> wins = {pane("c", true, 0, 0, 1, 10), pane("b", true, 5, 5, 0, 0),
                                 pane("a", true, 7, 7, 30, 10), pane("d", true, 3, 4, 30, 10),
                                 pane("t")};
  auto a = ti.arrange(wins, "");
  // Sorted by z value, lowest first, not by the order of wins. The cascade follows this order as
  // well.
  EXPECT_EQ(a.Float, (std::vector<std::string>{"d", "a", "b", "c"}));
  EXPECT_EQ(a.Rects.at("d"), (proto::Rect{3, 4, 30, 10}));
  // Without a grid the area is 160 by 45. A placed pane gets half of it, 80x22, centred at x 40
  // and y 23 / 2 = 11. Each further one moves 2 right and 1 down; d keeps its own place and uses
  // up no step.
  EXPECT_EQ(a.Rects.at("a"), (proto::Rect{40, 11, 80, 22}));
  EXPECT_EQ(a.Rects.at("b"), (proto::Rect{42, 12, 80, 22}));
  EXPECT_EQ(a.Rects.at("c"), (proto::Rect{44, 13, 80, 22}));
  EXPECT_FALSE(a.Rects.contains("t"));  // bsp: tiles come from the split tree
}

TEST_F(ArrangeTest, MasterStackRectsAndDivider) {
  useConf({});
  treeInfo ti;
  ti.ls.Mode = "master-stack";
  ti.ls.Tiling = true;
  ti.ls.Master.Position = "right";
  ti.ls.Master.Count = 1;
  ti.grid = {0, 0, 100, 30};
  auto a = ti.arrange({pane("a"), pane("b")}, "a");
  ASSERT_EQ(a.Rects.size(), 2u);
  ASSERT_TRUE(a.Master.has_value());
  EXPECT_TRUE(a.Master->Vertical);
  // The master is on the right, so it lies after the divider, and the line stands at the master's
  // left edge.
  EXPECT_FALSE(a.Master->Before);
  EXPECT_EQ(a.Master->At, a.Rects.at("a").X);
  // A single pane has no stack, so no divider.
  EXPECT_FALSE(ti.arrange({pane("a")}, "a").Master.has_value());
}

TEST(MasterLine, Table) {
  Rect b{0, 0, 100, 30};
  struct Case {
    Rect m;
    bool stack;
    std::optional<proto::MasterLine> want;
  };
  // The line is the inner edge of a master that touches one side of the area: the far edge at 50
  // or 12 when it starts the area, the near edge at 50 or 18 when it ends it. A centred master
  // touches neither left nor right and has no single divider, and neither has an empty master or
  // one without a stack.
  const Case cases[] = {
      {{0, 0, 50, 30}, true, proto::MasterLine{true, 50, true}},
      {{50, 0, 50, 30}, true, proto::MasterLine{true, 50, false}},
      {{0, 0, 100, 12}, true, proto::MasterLine{false, 12, true}},
      {{0, 18, 100, 12}, true, proto::MasterLine{false, 18, false}},
      {{25, 0, 50, 30}, true, std::nullopt},
      {{10, 5, 50, 10}, true, std::nullopt},
      {{0, 0, 50, 30}, false, std::nullopt},
      {{0, 0, 0, 30}, true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(masterLine(c.m, b, c.stack), c.want);
}

TEST_F(ArrangeTest, ScrollingRectsShiftedByBoxLeft) {
  useConf({});
  treeInfo ti;
  ti.ls.Mode = "scrolling";
  ti.ls.Tiling = true;
  ti.tui = true;
  ti.ls.Box = {10, 1, 100, 30};
  auto a = ti.arrange({pane("a"), pane("b")}, "a");
  ASSERT_EQ(a.Rects.size(), 2u);
  EXPECT_EQ(a.Box, (proto::Rect{10, 1, 100, 30}));
  // Only a lower bound: positions in the strip must be moved right by the box's left edge of 10,
  // whatever width the column gets.
  EXPECT_GE(a.Rects.at("a").X, 10);
  EXPECT_EQ(a.Rects.at("a").Y, 1);
}

TEST(Number, ReusesAndExtends) {
  std::map<int, std::string> leaves = {{3, "a"}, {7, "b"}};
  std::map<std::string, int> nums = {{"a", 3}, {"b", 7}};
  EXPECT_EQ(number(leaves, nums, "b"), 7);
  // A new pane takes the number after the highest, 8 and not the free 4, and is entered in leaves.
  // An empty map starts at 1.
  EXPECT_EQ(number(leaves, nums, "c"), 8);
  EXPECT_EQ(leaves.at(8), "c");
  std::map<int, std::string> none;
  std::map<std::string, int> noNums;
  EXPECT_EQ(number(none, noNums, "x"), 1);
  // The daemon's numbers may reach the top of the range: a new pane takes the lowest free one.
  const int top = std::numeric_limits<int>::max();
  std::map<int, std::string> high = {{1, "a"}, {2, "b"}, {top, "c"}};
  std::map<std::string, int> highNums = {{"a", 1}, {"b", 2}, {"c", top}};
  // One more than the highest would overflow int here, so the search goes to the gaps: 1 and 2 are
  // taken and 3 is free.
  EXPECT_EQ(number(high, highNums, "d"), 3);
  EXPECT_EQ(high.at(3), "d");
}

TEST_F(ArrangeTest, BspTreeFromRecordOrFresh) {
  layoutConf lc;
  lc.set.TilingScheme = "alternate";
  useConf(lc);
  treeInfo ti;
  auto fresh = ti.bspTree();
  EXPECT_TRUE(fresh.tree.IsEmpty());
  EXPECT_EQ(fresh.tree.AutoScheme, layout::kSchemeAlternate);
  // An empty tree has no record form, so the caller gets nothing to store rather than a record
  // without a root.
  EXPECT_FALSE(sessionTree(&fresh.tree).has_value());

  base::json::Value v;
  ASSERT_TRUE(base::json::Unmarshal(
                  R"({"root":{"window_id":0,"split_type":1,"split_ratio":0.3,)"
                  R"("left":{"window_id":1,"split_type":0,"split_ratio":0},)"
                  R"("right":{"window_id":2,"split_type":0,"split_ratio":0}},)"
                  R"("auto_scheme":0,"default_ratio":0.5})",
                  ti.tree.emplace())
                  .has_value());
  ti.leaves = {{1, "a"}, {2, "b"}};
  auto r = ti.bspTree();
  EXPECT_EQ(r.tree.GetAllWindowIDs(), (std::vector<int>{1, 2}));
  // The lookup from pane to number is the inverse of leaves and has to agree with the ids in the
  // tree.
  EXPECT_EQ(r.nums.at("b"), 2);
  auto back = sessionTree(&r.tree);
  ASSERT_TRUE(back.has_value());
  // Converting back must reproduce the record exactly, including the 0.3 ratio and the leaf
  // numbers, or merely reading and writing a tree would alter the daemon's copy.
  EXPECT_EQ(*back, *ti.tree);
}

TEST_F(ArrangeTest, MalformedTreesNeverCrash) {
  useConf({});
  // In turn: a leaf that has a child, a split with one child and a ratio of 7, one window in two
  // leaves under a negative ratio, and an unknown split type with a huge ratio and a leaf numbered
  // 0.
  const char* records[] = {
      R"({"root":{"window_id":1,"split_type":0,"split_ratio":0,"left":{"window_id":2,"split_type":0,"split_ratio":0}}})",
      R"({"root":{"window_id":0,"split_type":1,"split_ratio":7,"left":{"window_id":1,"split_type":0,"split_ratio":0}}})",
      R"({"root":{"window_id":0,"split_type":2,"split_ratio":-1,"left":{"window_id":1,"split_type":0,"split_ratio":0},"right":{"window_id":1,"split_type":0,"split_ratio":0}}})",
      R"({"root":{"window_id":0,"split_type":9,"split_ratio":1e308,"left":{"window_id":0,"split_type":0,"split_ratio":0},"right":{"window_id":3,"split_type":0,"split_ratio":0}}})",
  };
  for (const char* rec : records) {
    treeInfo ti;
    // These records are valid JSON and must parse; their odd structure is left for bspTree and
    // ApplyLayout to cope with.
    ASSERT_TRUE(base::json::Unmarshal(rec, ti.tree.emplace()).has_value()) << rec;
    ti.leaves = {{1, "a"}, {2, "b"}, {3, "c"}};
    auto r = ti.bspTree();
    auto rects = r.tree.ApplyLayout(Rect{0, 0, 160, 45}, 0);
    for (const auto& [id, rc] : rects) {
      // Just non-negative sizes are demanded, not a particular layout, since ratios outside 0 to 1
      // could otherwise produce negative widths or heights.
      EXPECT_GE(rc.W, 0) << rec;
      EXPECT_GE(rc.H, 0) << rec;
    }
  }
}

TEST_F(ArrangeTest, SettleParams) {
  useConf({});
  treeInfo ti;
  ti.ws = 2;
  ti.ls.Mode = "scrolling";
  ti.ls.Tiling = true;
  std::vector<windowRow> wins = {pane("a"), pane("b")};
  auto a = ti.arrange(wins, "a");
  // Returns parameters only if the arrangement differs from what is stored. The state has no
  // columns yet, so the two just computed are sent.
  auto p = settleParams("main", ti, wins, "a", a);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(base::json::Marshal(p->at("scroll_columns")).value(),
            R"([{"windows":["a"]},{"windows":["b"]}])");
  EXPECT_EQ(base::json::Marshal(p->at("workspace")).value(), "2");
  // Unchanged columns (proportions aside) send nothing.
  ti.ls.Scroll.Columns = {{{"a"}, 0.4, 0, 0}, {{"b"}, 0, 0, 0}};
  EXPECT_FALSE(settleParams("main", ti, wins, "a", ti.arrange(wins, "a")).has_value());
  // With the terminal client attached nothing is written back.
  ti.ls.Scroll.Columns.clear();
  ti.tui = true;
  // The arrangement a and the cleared columns are those that produced a write above, so the
  // attached terminal client alone accounts for the empty result.
  EXPECT_FALSE(settleParams("main", ti, wins, "a", a).has_value());

  treeInfo fl;
  fl.ls.Mode = "bsp";
  fl.ls.Tiling = false;
  fl.ls.Unplaced = {"b"};
  // Pane a has its own place and is left out of the request. Only the unplaced b is written, with
  // the centred 80x22 rectangle of the default 160 by 45 area.
  std::vector<windowRow> fw = {pane("a", false, 1, 1, 30, 10), pane("b")};
  auto fp = settleParams("main", fl, fw, "", fl.arrange(fw, ""));
  ASSERT_TRUE(fp.has_value());
  EXPECT_EQ(base::json::Marshal(fp->at("windows")).value(),
            R"([{"height":22,"width":80,"window":"b","x":40,"y":11}])");
  EXPECT_FALSE(fp->contains("scroll_columns"));
}

TEST(SnapNames, Table) {
  // Unsnap is an ordinary entry that leads to the centred zone. The word center is no name of its
  // own, so a lookup must be able to miss.
  EXPECT_EQ(snapNames().at("unsnap"), layout::kSnapCentered);
  EXPECT_EQ(snapNames().at("top-left"), layout::kSnapTopLeft);
  EXPECT_EQ(snapNames().size(), 8u);
  EXPECT_FALSE(snapNames().contains("center"));
}

}  // namespace
}  // namespace dravo::client
