/*
 * Checks the tiling tree by building small trees through inserts, or stored records through JSON
 * text, and comparing window order, rectangles, ratios and records with values worked out by hand.
 * Structural tests end in expectSound, which walks the tree and holds it against the window map,
 * while twoWide, parse, chain and chainSplits supply the inputs. Stored records travel from JSON
 * text into SerializedBSPTree and through Deserialize, whose list of repairs tells whether
 * anything had to be changed. The tests build their own trees and share only the process-wide node
 * counter, so node numbers are compared with one another and not with fixed values.
 */
#include "internal/layout/bsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "base/json.h"

namespace kelvo::layout {
namespace {

// Every inner node has two children that point back at it; the map holds exactly the leaves.
void expectSound(const BSPTree& t) {
  // The walk uses its own stack because it also runs on chains thousands of levels deep. A failed
  // ASSERT leaves only this helper, which must return void for that, and the calling test goes on.
  std::set<int> leaves;
  std::vector<const TileNode*> stack;
  if (t.Root) {
    // A node promoted to Root by a removal must lose its old parent pointer, or it would point at
    // a freed node.
    EXPECT_EQ(t.Root->Parent, nullptr);
    stack.push_back(t.Root.get());
  }
  while (!stack.empty()) {
    const TileNode* n = stack.back();
    stack.pop_back();
    if (n->IsLeaf()) {
      EXPECT_EQ(n->Left, nullptr);
      EXPECT_EQ(n->Right, nullptr);
      EXPECT_TRUE(leaves.insert(n->WindowID).second) << "window twice: " << n->WindowID;
      auto it = t.WindowToNode.find(n->WindowID);
      ASSERT_NE(it, t.WindowToNode.end());
      // The map must point at this very node; a leaf with the same window elsewhere would not do.
      EXPECT_EQ(it->second, n);
      continue;
    }
    ASSERT_NE(n->Left, nullptr);
    ASSERT_NE(n->Right, nullptr);
    EXPECT_EQ(n->Left->Parent, n);
    EXPECT_EQ(n->Right->Parent, n);
    // Both bounds are strict, and a ratio that is not a number fails them too, since its
    // comparisons are false.
    EXPECT_GT(n->SplitRatio, 0);
    EXPECT_LT(n->SplitRatio, 1);
    stack.push_back(n->Left.get());
    stack.push_back(n->Right.get());
  }
  // Each leaf was found in the map and no window came twice, so equal sizes rule out map entries
  // left behind by removed windows.
  EXPECT_EQ(leaves.size(), t.WindowToNode.size());
}

// A text that does not parse fails the test but still returns the record as far as it was filled:
// a function with a return value cannot use ASSERT.
SerializedBSPTree parse(std::string_view text) {
  SerializedBSPTree s;
  auto st = base::json::Unmarshal(text, s);
  EXPECT_TRUE(st.has_value()) << text;
  return s;
}

// Window 1 becomes the root leaf, then splitting it vertically puts it on the left and window 2 on
// the right. In the 160 x 45 area without a gap each gets 80 columns.
BSPTree twoWide(int gap = 0) {
  BSPTree t = NewBSPTree();
  t.InsertWindow(1, 0, kSplitNone, {0, 0, 160, 45}, gap, 0.5);
  t.InsertWindow(2, 1, kSplitVertical, {0, 0, 160, 45}, gap, 0.5);
  return t;
}

TEST(BSPTest, EmptyTreeAndFirstWindow) {
  BSPTree t = NewBSPTree();
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_EQ(t.AutoScheme, kSchemeSpiral);
  EXPECT_EQ(t.DefaultRatio, 0.5);
  // An empty tree still answers with a direction, so a caller can show one before the first window
  // exists.
  EXPECT_EQ(t.NextSplitDirection(1, {0, 0, 100, 10}, 0), "V");
  EXPECT_TRUE(t.ApplyLayout({0, 0, 10, 10}, 1).empty());
  // The focused window 0 does not exist and the gap is 1, yet neither matters: the first window
  // becomes the root and gets the whole area.
  t.InsertWindow(7, 0, kSplitNone, {2, 3, 50, 20}, 1, 0.5);
  ASSERT_NE(t.Root, nullptr);
  EXPECT_TRUE(t.Root->IsLeaf());
  EXPECT_EQ(t.Root->WindowID, 7);
  EXPECT_EQ(t.ApplyLayout({2, 3, 50, 20}, 1), (std::map<int, Rect>{{7, {2, 3, 50, 20}}}));
  expectSound(t);
}

TEST(BSPTest, InsertingPresentWindowChangesNothing) {
  for (int dir : {kSplitNone, kSplitVertical, kSplitHorizontal}) {
    BSPTree t = twoWide();
    // The stored form holds shape, splits, ratios and settings but no node numbers, so comparing
    // it shows changes to the layout only.
    const SerializedBSPTree before = t.Serialize();
    t.InsertWindow(2, 1, dir, {0, 0, 160, 45}, 0, 0.3);
    t.InsertWindowWithPreselection(1, 2, kPreselectUp, {0, 0, 160, 45}, 0);
    t.AddWindow(1, 2, kPreselectNone, {0, 0, 160, 45}, 0);
    EXPECT_EQ(t.Serialize(), before);
  }
}

TEST(BSPTest, ChildBoundsExamples) {
  struct Case {
    Rect r;
    int split;
    double ratio;
    int gap;
    Rect left, right;
  };
  // The first child is cut from the full length, gap included, and rounded down: 160 * 0.5 gives
  // 80, the second starts at 80 + 1 and keeps 160 - 80 - 1 = 79. In a width of 3 with gap 1, ratio
  // 0.01 computes to 0 and 0.99 to 2; both become 1, so that each side keeps a cell. A height of
  // 41 gives 20, and the odd row goes to the second child.
  const Case cases[] = {
      {{0, 0, 160, 45}, kSplitVertical, 0.5, 1, {0, 0, 80, 45}, {81, 0, 79, 45}},
      {{0, 0, 160, 45}, kSplitVertical, 0.5, 0, {0, 0, 80, 45}, {80, 0, 80, 45}},
      {{10, 0, 3, 5}, kSplitVertical, 0.01, 1, {10, 0, 1, 5}, {12, 0, 1, 5}},
      {{10, 0, 3, 5}, kSplitVertical, 0.99, 1, {10, 0, 1, 5}, {12, 0, 1, 5}},
      {{0, 5, 80, 41}, kSplitHorizontal, 0.5, 1, {0, 5, 80, 20}, {0, 26, 80, 20}},
      {{0, 5, 80, 41}, 9, 0.5, 0, {0, 5, 80, 20}, {0, 25, 80, 21}},  // unknown: along height
      {{0, 0, 10, 4}, kSplitVertical, 0.5, -1, {0, 0, 5, 4}, {4, 0, 6, 4}},  // no clamp
  };
  for (const Case& c : cases) {
    auto [l, r] = childBounds(c.r, c.split, c.ratio, c.gap);
    EXPECT_EQ(l, c.left) << c.r.W << " " << c.ratio;
    EXPECT_EQ(r, c.right) << c.r.W << " " << c.ratio;
  }
}

TEST(BSPTest, LayoutThroughTreeWithGap) {
  BSPTree t = twoWide(1);
  // The tree stores ratios and no rectangles, so one tree can be laid out with a gap or without,
  // whatever gap it was built with.
  EXPECT_EQ(t.ApplyLayout({0, 0, 160, 45}, 1),
            (std::map<int, Rect>{{1, {0, 0, 80, 45}}, {2, {81, 0, 79, 45}}}));
  EXPECT_EQ(t.ApplyLayout({0, 0, 160, 45}, 0),
            (std::map<int, Rect>{{1, {0, 0, 80, 45}}, {2, {80, 0, 80, 45}}}));
}

// A width of one cell cannot hold two windows and a gap. The insert still succeeds and both
// windows share the cell, so no window is missing from the result.
TEST(BSPTest, DegenerateLeafSizeIsOneAndKeptInView) {
  BSPTree t = NewBSPTree();
  t.InsertWindow(1, 0, kSplitNone, {0, 0, 1, 10}, 1, 0.5);
  t.InsertWindow(2, 1, kSplitVertical, {0, 0, 1, 10}, 1, 0.5);
  // The right child computes to width -1 at x 2: raised to 1 and moved inside the area.
  EXPECT_EQ(t.ApplyLayout({0, 0, 1, 10}, 1),
            (std::map<int, Rect>{{1, {0, 0, 1, 10}}, {2, {0, 0, 1, 10}}}));
}

TEST(BSPTest, IntoView) {
  struct Case {
    Rect r, region, want;
  };
  // The rectangle is moved, never resized. At x 95 a width of 10 ends at 105, so it shifts back to
  // 90. A width of 200 in a region of 100 would need x -97 to end at the right edge, and there the
  // left edge wins. In the last case X + W does not fit in an int, so the arithmetic has to avoid
  // that sum.
  const Case cases[] = {
      {{5, 5, 10, 10}, {0, 0, 100, 50}, {5, 5, 10, 10}},
      {{95, 45, 10, 10}, {0, 0, 100, 50}, {90, 40, 10, 10}},
      {{-5, -5, 10, 10}, {0, 0, 100, 50}, {0, 0, 10, 10}},
      {{50, 10, 200, 80}, {3, 4, 100, 50}, {3, 4, 200, 80}},  // larger: left/top edge
      {{std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max(), 1},
       {0, 0, 10, 10},
       {0, 0, std::numeric_limits<int>::max(), 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(IntoView(c.r, c.region), c.want);
}

// Window 99 is not in the tree, which makes each call use its own fallback leaf. InsertWindow
// splits window 1, so 3 lands between 1 and 2; AddWindow splits window 2, so 3 comes last.
TEST(BSPTest, UnknownFocusSplitsLeftmostForInsertRightmostForAddAndMissing) {
  const Rect area{0, 0, 200, 40};
  {
    BSPTree t = twoWide();
    t.InsertWindow(3, 99, kSplitNone, area, 0, 0.5);
    EXPECT_EQ(t.GetAllWindowIDs(), (std::vector<int>{1, 3, 2}));
  }
  {
    BSPTree t = twoWide();
    t.AddWindow(3, 99, kPreselectNone, area, 0);
    EXPECT_EQ(t.GetAllWindowIDs(), (std::vector<int>{1, 2, 3}));
    // The order 1, 2, 3 would also come from splitting the root as a whole; the sibling proves
    // that the leaf of window 2 was split.
    EXPECT_EQ(t.WindowToNode.at(3)->Sibling()->WindowID, 2);
  }
  {
    BSPTree t = twoWide();
    // Windows 1 and 2 are present and skipped, 3 splits the last leaf, and 4 then splits 3. The
    // result is true only when something was inserted, as the second call shows.
    EXPECT_TRUE(t.InsertMissing({1, 3, 2, 4}, area, 0));
    EXPECT_EQ(t.GetAllWindowIDs(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(t.WindowToNode.at(4)->Sibling()->WindowID, 3);
    EXPECT_FALSE(t.InsertMissing({1, 2}, area, 0));
    expectSound(t);
  }
}

TEST(BSPTest, RatioFallbacks) {
  struct Case {
    double given, default_ratio, want;
  };
  // The given ratio is used when it lies strictly between 0 and 1, otherwise the tree's default
  // under the same condition, otherwise 0.5. So 0 with default 0.4 gives 0.4, and 0 with default 1
  // gives 0.5.
  const Case cases[] = {
      {0.3, 0.5, 0.3}, {0, 0.4, 0.4}, {1, 0.4, 0.4},   {-2, 0.4, 0.4},
      {0, 0, 0.5},     {0, 1, 0.5},   {NAN, 0.6, 0.6}, {0, NAN, 0.5},
  };
  for (const Case& c : cases) {
    BSPTree t = NewBSPTree();
    t.DefaultRatio = c.default_ratio;
    t.InsertWindow(1, 0, kSplitNone, {0, 0, 100, 40}, 0, 0.5);
    t.InsertWindow(2, 1, kSplitVertical, {0, 0, 100, 40}, 0, c.given);
    EXPECT_EQ(t.Root->SplitRatio, c.want) << c.given << " " << c.default_ratio;
  }
}

TEST(BSPTest, Preselection) {
  struct Case {
    int pre;
    int split;
    std::vector<int> order;
  };
  // Left and up make the new window 2 the first child, right and down the second.
  const Case cases[] = {
      {kPreselectLeft, kSplitVertical, {2, 1}},
      {kPreselectRight, kSplitVertical, {1, 2}},
      {kPreselectUp, kSplitHorizontal, {2, 1}},
      {kPreselectDown, kSplitHorizontal, {1, 2}},
  };
  for (const Case& c : cases) {
    BSPTree t = NewBSPTree();
    // AddWindow takes no ratio, so the tree's default applies. It is the share of the first child,
    // whichever window that is: with a preselection to the left the new window gets the 0.3.
    t.DefaultRatio = 0.3;
    t.InsertWindow(1, 0, kSplitNone, {0, 0, 100, 40}, 0, 0.5);
    t.AddWindow(2, 1, c.pre, {0, 0, 100, 40}, 0);
    EXPECT_EQ(t.Root->SplitType, c.split);
    EXPECT_EQ(t.Root->SplitRatio, 0.3);
    EXPECT_EQ(t.GetAllWindowIDs(), c.order);
  }
  // No preselection and values outside the known directions both mean that no split was chosen.
  EXPECT_EQ(split(0), (PreselectionSplit{kSplitNone, false}));
  EXPECT_EQ(split(5), (PreselectionSplit{kSplitNone, false}));
  EXPECT_EQ(split(-1), (PreselectionSplit{kSplitNone, false}));
}

TEST(BSPTest, ParseAutoScheme) {
  EXPECT_EQ(ParseAutoScheme("spiral"), kSchemeSpiral);
  EXPECT_EQ(ParseAutoScheme("alternate"), kSchemeAlternate);
  EXPECT_EQ(ParseAutoScheme("smart_split"), kSchemeSmartSplit);
  EXPECT_EQ(ParseAutoScheme("longest_side"), kSchemeLongestSide);
  // Names match by exact case. Unknown and empty names give the longest side, although a new tree
  // starts out with the spiral.
  EXPECT_EQ(ParseAutoScheme("Spiral"), kSchemeLongestSide);
  EXPECT_EQ(ParseAutoScheme(""), kSchemeLongestSide);
}

// The split types of the inner nodes along the chain of InsertMissing, root first.
std::vector<int> chainSplits(int scheme, Rect area, int windows) {
  // InsertMissing splits the last leaf each time, so the tree leans right and following Right
  // meets each inner node. N windows give N - 1 splits.
  BSPTree t = NewBSPTree();
  t.AutoScheme = scheme;
  std::vector<int> ids;
  for (int i = 1; i <= windows; ++i) ids.push_back(i);
  t.InsertMissing(ids, area, 0);
  std::vector<int> out;
  for (const TileNode* n = t.Root.get(); n != nullptr && !n->IsLeaf(); n = n->Right.get()) {
    out.push_back(n->SplitType);
  }
  return out;
}

TEST(BSPTest, AutoSchemes) {
  const int V = kSplitVertical, H = kSplitHorizontal;
  // Spiral in a wide area: by depth, even vertical; in a tall one the other way round.
  EXPECT_EQ(chainSplits(kSchemeSpiral, {0, 0, 200, 40}, 4), (std::vector<int>{V, H, V}));
  // An area of 100 x 60 counts as tall here although its width is the larger number, so the spiral
  // starts horizontally.
  EXPECT_EQ(chainSplits(kSchemeSpiral, {0, 0, 100, 60}, 4), (std::vector<int>{H, V, H}));
  // Alternate goes by depth alone: even a narrow 10 x 40 area starts vertically. An unknown scheme
  // regards neither shape nor depth and stays vertical, unlike the longest side, which would
  // divide the height here.
  EXPECT_EQ(chainSplits(kSchemeAlternate, {0, 0, 10, 40}, 4), (std::vector<int>{V, H, V}));
  EXPECT_EQ(chainSplits(77, {0, 0, 10, 40}, 3), (std::vector<int>{V, V}));

  struct Case {
    int scheme;
    Rect area;
    int want;
  };
  // The longest side compares the width with twice the height: 80 x 40 is just wide enough for a
  // vertical split, 79 x 40 is not. Smart split decides by shape at the extremes and by the parity
  // of the depth in between.
  const Case root_cases[] = {
      {kSchemeLongestSide, {0, 0, 80, 40}, V}, {kSchemeLongestSide, {0, 0, 79, 40}, H},
      {kSchemeSmartSplit, {0, 0, 200, 40}, V}, {kSchemeSmartSplit, {0, 0, 60, 40}, H},
      {kSchemeSmartSplit, {0, 0, 120, 40}, V},  // depth 0: even
      {kSchemeSmartSplit, {0, 0, 160, 40}, V},  // W = 4H is not above 4H
  };
  for (const Case& c : root_cases) {
    BSPTree t = NewBSPTree();
    t.AutoScheme = c.scheme;
    t.InsertWindow(1, 0, kSplitNone, c.area, 0, 0.5);
    // The call only computes a split and leaves the tree as it is. The root is at depth 0, so the
    // parity rule gives vertical.
    EXPECT_EQ(t.determineAutoSplit(t.Root.get(), c.area, 0), c.want) << c.area.W;
  }
  // Smart split of a 120 x 40 child at depth 1 goes by parity: horizontal.
  BSPTree t = NewBSPTree();
  t.AutoScheme = kSchemeSmartSplit;
  const Rect area{0, 0, 240, 40};
  t.InsertWindow(1, 0, kSplitNone, area, 0, 0.5);
  t.InsertWindow(2, 1, kSplitVertical, area, 0, 0.5);
  EXPECT_EQ(t.nodeBounds(t.WindowToNode.at(2), area, 0), (Rect{120, 0, 120, 40}));
  // The same 120 x 40 gave vertical at depth 0 above; only the odd depth turns it horizontal.
  EXPECT_EQ(t.determineAutoSplit(t.WindowToNode.at(2), area, 0), H);
  EXPECT_EQ(t.NextSplitDirection(2, area, 0), "H");
  EXPECT_EQ(t.NextSplitDirection(99, area, 0), "H");  // the last window
  // Longest side uses the target's own rectangle.
  t.AutoScheme = kSchemeLongestSide;
  // In the 240-wide area window 1 is 120 x 40, and 120 is at least 2 * 40, so vertical. In an area
  // of 100 it is 50 x 40 and gets horizontal, although the whole 100 x 40 area would give
  // vertical.
  EXPECT_EQ(t.NextSplitDirection(1, area, 0), "V");
  EXPECT_EQ(t.NextSplitDirection(1, {0, 0, 100, 40}, 0), "H");
}

TEST(BSPTest, NodeBoundsNotFound) {
  BSPTree a = twoWide();
  BSPTree b = twoWide();
  EXPECT_FALSE(a.nodeBounds(nullptr, {0, 0, 10, 10}, 0).has_value());
  // The search goes by node, not by window: the other tree also has a window 1, but its node is
  // not part of this tree.
  EXPECT_FALSE(a.nodeBounds(b.WindowToNode.at(1), {0, 0, 10, 10}, 0).has_value());
  EXPECT_EQ(a.nodeBounds(a.WindowToNode.at(1), {0, 0, 160, 45}, 0), (Rect{0, 0, 80, 45}));
  EXPECT_EQ(a.nodeBounds(a.Root.get(), {0, 0, 160, 45}, 0), (Rect{0, 0, 160, 45}));
}

TEST(BSPTest, RemoveWindow) {
  BSPTree t = NewBSPTree();
  t.InsertWindow(1, 0, kSplitNone, {0, 0, 10, 10}, 0, 0.5);
  // Removing an unknown window changes nothing; removing the last one must empty both the root and
  // the map.
  t.RemoveWindow(5);
  EXPECT_FALSE(t.IsEmpty());
  t.RemoveWindow(1);
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_TRUE(t.WindowToNode.empty());

  BSPTree two = twoWide();
  two.RemoveWindow(1);
  ASSERT_NE(two.Root, nullptr);
  EXPECT_EQ(two.Root->WindowID, 2);
  EXPECT_EQ(two.Root->Parent, nullptr);
  expectSound(two);

  // The sibling's subtree keeps its ratios when it moves up.
  BSPTree three = NewBSPTree();
  const Rect area{0, 0, 200, 40};
  // The inserts nest to the right: 1 beside a node of ratio 0.25, which holds 2 and a node of
  // ratio 0.7 with 3 and 4. Without window 1 the 0.25 node takes the root's place and the 0.7 node
  // stays its right child.
  three.InsertWindow(1, 0, kSplitNone, area, 0, 0.5);
  three.InsertWindow(2, 1, kSplitVertical, area, 0, 0.5);
  three.InsertWindow(3, 2, kSplitHorizontal, area, 0, 0.25);
  three.InsertWindow(4, 3, kSplitVertical, area, 0, 0.7);
  three.RemoveWindow(1);
  EXPECT_EQ(three.Root->SplitRatio, 0.25);
  EXPECT_EQ(three.Root->Right->SplitRatio, 0.7);
  expectSound(three);
}

TEST(BSPTest, PruneTo) {
  BSPTree t = twoWide();
  // The list says what may stay, not what must exist: window 3 is not added. The result tells
  // whether a window was removed, so pruning an empty tree to nothing gives false.
  EXPECT_FALSE(t.PruneTo({1, 2, 3}));
  EXPECT_TRUE(t.PruneTo({2}));
  EXPECT_EQ(t.GetAllWindowIDs(), (std::vector<int>{2}));
  EXPECT_TRUE(t.PruneTo({}));
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_FALSE(t.PruneTo({}));
}

TEST(BSPTest, SwapRotateEqualize) {
  BSPTree t = twoWide();
  t.Root->SplitRatio = 0.3;
  // Windows trade places while splits and ratios stay where they are. The left slot keeps its 0.3,
  // so window 2 now gets 30 of 100 columns. An unknown partner leaves everything alone.
  t.SwapWindows(1, 2);
  t.SwapWindows(1, 99);
  EXPECT_EQ(t.GetAllWindowIDs(), (std::vector<int>{2, 1}));
  EXPECT_EQ(t.Root->SplitRatio, 0.3);
  expectSound(t);
  EXPECT_EQ(t.ApplyLayout({0, 0, 100, 10}, 0),
            (std::map<int, Rect>{{2, {0, 0, 30, 10}}, {1, {30, 0, 70, 10}}}));

  // Rotating acts on the split above the window, so either of the two siblings turns the same
  // root.
  t.RotateSplit(1);
  EXPECT_EQ(t.Root->SplitType, kSplitHorizontal);
  t.RotateSplit(2);
  EXPECT_EQ(t.Root->SplitType, kSplitVertical);
  // An unknown split type is laid out along the height like a horizontal one, so rotating it has
  // to give vertical.
  t.Root->SplitType = 5;
  t.RotateSplit(2);
  EXPECT_EQ(t.Root->SplitType, kSplitVertical);
  t.EqualizeRatios();
  EXPECT_EQ(t.Root->SplitRatio, 0.5);

  BSPTree one = NewBSPTree();
  one.InsertWindow(1, 0, kSplitNone, {0, 0, 10, 10}, 0, 0.5);
  // A lone root leaf has no split above it. Giving the leaf itself a split type would turn it into
  // an inner node without children.
  one.RotateSplit(1);
  EXPECT_EQ(one.Root->SplitType, kSplitNone);
}

TEST(BSPTest, NodeNumbersAreFreshAndIncreasing) {
  const uint64_t a = newNodeID();
  auto leaf = NewLeafNode(3);
  // Only the order of the numbers is tested, because trees made earlier in the process have
  // already advanced the counter.
  EXPECT_GT(leaf->ID, a);
  EXPECT_EQ(leaf->SplitRatio, 0.5);
  auto inner = NewInternalNode(kSplitVertical, 0.4, std::move(leaf), NewLeafNode(4));
  EXPECT_EQ(inner->WindowID, -1);
  EXPECT_EQ(inner->Left->Parent, inner.get());
  EXPECT_EQ(inner->Right->Parent, inner.get());
  // The children exist before the inner node draws its number, so its number is the larger one.
  EXPECT_GT(inner->ID, inner->Right->ID);
  EXPECT_TRUE(inner->Left->IsLeftChild());
  EXPECT_FALSE(inner->Right->IsLeftChild());
  EXPECT_EQ(inner->Left->Sibling(), inner->Right.get());
  EXPECT_EQ(inner->Right->Depth(), 1);
}

TEST(BSPTest, SerializeJSONRoundTrip) {
  BSPTree t = twoWide();
  t.AutoScheme = kSchemeAlternate;
  t.DefaultRatio = 0.4;
  t.Root->SplitRatio = 0.25;
  auto text = base::json::Marshal(t.Serialize());
  ASSERT_TRUE(text.has_value());
  // The exact text fixes the stored format: the order of members, -1 as the window of an inner
  // node, and no left or right members on a leaf.
  EXPECT_EQ(*text, R"({"root":{"window_id":-1,"split_type":1,"split_ratio":0.25,)"
                   R"("left":{"window_id":1,"split_type":0,"split_ratio":0.5},)"
                   R"("right":{"window_id":2,"split_type":0,"split_ratio":0.5}},)"
                   R"("auto_scheme":1,"default_ratio":0.4})");
  std::vector<std::string> repairs;
  BSPTree back = Deserialize(parse(*text), &repairs);
  EXPECT_TRUE(repairs.empty());
  EXPECT_EQ(back.Serialize(), t.Serialize());
  expectSound(back);

  EXPECT_EQ(*base::json::Marshal(NewBSPTree().Serialize()),
            R"({"auto_scheme":2,"default_ratio":0.5})");
  // A record of nothing but defaults comes back with the spiral and 0.5 instead of its zeros.
  // Scheme 0 is also the longest side, and a stored tree that uses it keeps it, as the long chains
  // below check.
  BSPTree empty = Deserialize(SerializedBSPTree{});
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.AutoScheme, kSchemeSpiral);
  EXPECT_EQ(empty.DefaultRatio, 0.5);
}

TEST(BSPTest, MalformedTreesAreRepaired) {
  struct Case {
    const char* name;
    const char* json;
    std::vector<int> windows;
  };
  // Members left out of the text keep the record's zeros, so a node with just a window is a leaf
  // and "ratio zero" needs no ratio member. With duplicate ids the first one from the left stays:
  // the second 3 is dropped, its parent is left with one child and gives way to 4, and the result
  // is 3 and 4.
  const Case cases[] = {
      {"duplicate ids",
       R"({"root":{"split_type":1,"split_ratio":0.5,"left":{"window_id":3},)"
       R"("right":{"split_type":2,"split_ratio":0.5,"left":{"window_id":3},"right":{"window_id":4}}}})",
       {3, 4}},
      {"one-child node",
       R"({"root":{"split_type":1,"split_ratio":0.5,"left":{"window_id":1}}})",
       {1}},
      {"one-child inner below root",
       R"({"root":{"split_type":1,"split_ratio":0.5,"left":{"window_id":1},)"
       R"("right":{"split_type":2,"split_ratio":0.5,"right":{"window_id":2}}}})",
       {1, 2}},
      {"childless inner",
       R"({"root":{"split_type":1,"split_ratio":0.5,"left":{"window_id":1},"right":{"split_type":2}}})",
       {1}},
      {"leaf with children",
       R"({"root":{"window_id":5,"split_type":0,"left":{"window_id":6},"right":{"window_id":7}}})",
       {5}},
      {"ratio zero",
       R"({"root":{"split_type":1,"left":{"window_id":1},"right":{"window_id":2}}})",
       {1, 2}},
      {"ratio one",
       R"({"root":{"split_type":2,"split_ratio":1,"left":{"window_id":1},"right":{"window_id":2}}})",
       {1, 2}},
      {"ratio negative",
       R"({"root":{"split_type":2,"split_ratio":-4,"left":{"window_id":1},"right":{"window_id":2}}})",
       {1, 2}},
      {"ratio huge",
       R"({"root":{"split_type":1,"split_ratio":1e300,"left":{"window_id":1},"right":{"window_id":2}}})",
       {1, 2}},
      {"unknown split type",
       R"({"root":{"split_type":-3,"split_ratio":0.5,"left":{"window_id":1},"right":{"window_id":2}}})",
       {1, 2}},
      {"leaf without window", R"({"root":{"window_id":-1}})", {}},
      {"only duplicates",
       R"({"root":{"split_type":1,"split_ratio":0.5,"left":{"window_id":2},"right":{"window_id":2}}})",
       {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> repairs;
    BSPTree t = Deserialize(parse(c.json), &repairs);
    // The list must not be empty in any case here, so a silent repair fails the test as well.
    EXPECT_FALSE(repairs.empty());
    EXPECT_EQ(t.GetAllWindowIDs(), c.windows);
    expectSound(t);
    // Sound links are not enough: the repaired ratios must also give each window at least one
    // column inside the area.
    std::map<int, Rect> rects = t.ApplyLayout({0, 0, 100, 40}, 1);
    EXPECT_EQ(rects.size(), c.windows.size());
    for (auto& [id, r] : rects) {
      EXPECT_GE(r.X, 0);
      EXPECT_LE(r.X + r.W, 100);
      EXPECT_GE(r.W, 1);
    }
    // The repaired tree serializes to a record that reads back without repairs.
    std::vector<std::string> again;
    BSPTree back = Deserialize(t.Serialize(), &again);
    EXPECT_TRUE(again.empty());
  }
  // Not a number cannot come through JSON but can through the record.
  SerializedBSPTree nan =
      parse(R"({"root":{"split_type":1,"left":{"window_id":1},"right":{"window_id":2}}})");
  nan.Root->SplitRatio = std::nan("");
  BSPTree t = Deserialize(nan);
  EXPECT_EQ(t.Root->SplitRatio, 0.5);
}

// The leaves are numbered from the top: chain(3) holds 1, 2, 3 on the left sides and 4 at the end,
// 7 nodes in all. Leaves keep a ratio of 0, which Deserialize does not count as a repair.
SerializedNode chain(int depth) {
  // A right-leaning chain: depth inner nodes, each with a leaf on the left.
  SerializedNode root;
  SerializedNode* cur = &root;
  for (int i = 0; i < depth; ++i) {
    cur->SplitType = kSplitVertical;
    cur->SplitRatio = 0.5;
    cur->Left = std::make_unique<SerializedNode>();
    cur->Left->WindowID = i + 1;
    cur->Right = std::make_unique<SerializedNode>();
    cur = cur->Right.get();
  }
  cur->WindowID = depth + 1;
  return root;
}

TEST(BSPTest, StoredTreesAreBoundedByNodesNotDepth) {
  // chain(d) has 2d + 1 nodes: 8192 levels are one node too many.
  for (int depth : {kMaxTreeNodes / 2 + 1, 50000}) {
    SerializedBSPTree s;
    s.Root = chain(depth);
    s.AutoScheme = kSchemeAlternate;
    SerializedBSPTree copy = s;  // deep copies and frees without recursion
    EXPECT_TRUE(copy == s);
    std::vector<std::string> repairs;
    BSPTree t = Deserialize(s, &repairs);
    // A refused tree leaves an empty one that still has the stored scheme, and there is a single
    // message for the whole tree, not one for each node.
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.AutoScheme, kSchemeAlternate);
    ASSERT_EQ(repairs.size(), 1u);
  }
  SerializedBSPTree ok;
  // The bound itself is allowed: 8191 levels make 2 * 8191 + 1 = 16383 nodes, of which 8192 are
  // leaves.
  ok.Root = chain(kMaxTreeNodes / 2);
  std::vector<std::string> repairs;
  BSPTree t = Deserialize(ok, &repairs);
  EXPECT_TRUE(repairs.empty());
  EXPECT_EQ(t.GetAllWindowIDs().size(), static_cast<size_t>(kMaxTreeNodes / 2) + 1);
  expectSound(t);
}

TEST(BSPTest, LongChainsSurviveTheirRoundTrip) {
  // Repeated inserts at the last leaf build a chain as deep as it is long: one deeper than a
  // thousand levels keeps its layout through JSON and back, whatever the scheme.
  const Rect area{0, 0, 400, 100};
  auto roundTrip = [](const SerializedBSPTree& s) {
    auto text = base::json::Marshal(s);
    // The error is read only when the check fails, as the streamed part is not evaluated
    // otherwise. A failed write is then read as an empty text, so the helper never takes a value
    // that is not there.
    EXPECT_TRUE(text) << text.error().Message();
    SerializedBSPTree back;
    EXPECT_TRUE(base::json::Unmarshal(text.value_or(""), back).has_value());
    return back;
  };
  for (int scheme : {kSchemeSpiral, kSchemeAlternate, kSchemeLongestSide}) {
    SCOPED_TRACE(scheme);
    BSPTree t = NewBSPTree();
    t.AutoScheme = scheme;
    std::vector<int> ids;
    for (int i = 1; i <= 1500; ++i) ids.push_back(i);
    ASSERT_TRUE(t.InsertMissing(ids, area, 1));
    ASSERT_EQ(t.GetAllWindowIDs(), ids);
    EXPECT_EQ(t.lastLeaf(), ids.back());
    // Guards the test's own premise: if inserts stopped building a deep chain, the round trip
    // would no longer prove anything about depth.
    EXPECT_GE(t.WindowToNode.at(ids.back())->Depth(), 1000);
    std::vector<std::string> repairs;
    BSPTree again = Deserialize(roundTrip(t.Serialize()), &repairs);
    EXPECT_TRUE(repairs.empty());
    // Includes the scheme, so the longest side, stored as 0, must survive next to a root.
    EXPECT_TRUE(again.Serialize() == t.Serialize());
    EXPECT_EQ(again.ApplyLayout(area, 1), t.ApplyLayout(area, 1));
    expectSound(again);
  }
  // The largest chain the bound allows, written and read without recursion.
  SerializedBSPTree big;
  big.Root = chain(kMaxTreeNodes / 2);
  SerializedBSPTree back = roundTrip(big);
  EXPECT_TRUE(back == big);
  std::vector<std::string> repairs;
  EXPECT_EQ(Deserialize(back, &repairs).GetAllWindowIDs().size(), static_cast<size_t>(kMaxTreeNodes / 2) + 1);
  EXPECT_TRUE(repairs.empty());
}

TEST(BSPTest, LargeTreesWorkWithoutRecursion) {
  // A long chain made by inserts: walks, layout, serialization and teardown stay iterative.
  BSPTree t = NewBSPTree();
  t.AutoScheme = kSchemeAlternate;
  const Rect area{0, 0, 400, 100};
  // Each window splits the one before it, so 20000 leaves hang on 19999 inner nodes. That is more
  // than kMaxTreeNodes, which bounds the trees read from storage and not those grown by inserts.
  for (int i = 1; i <= 20000; ++i) t.InsertWindow(i, i - 1, kSplitVertical, area, 0, 0.5);
  EXPECT_EQ(t.GetAllWindowIDs().size(), 20000u);
  EXPECT_EQ(t.countInternalNodes(), 19999);
  EXPECT_EQ(t.ApplyLayout(area, 1).size(), 20000u);
  // The copy is not compared; making it and freeing it at the end of the test is the check.
  SerializedBSPTree s = t.Serialize();
  EXPECT_TRUE(t.PruneTo({1, 20000}));
  EXPECT_EQ(t.GetAllWindowIDs(), (std::vector<int>{1, 20000}));
  expectSound(t);
}

TEST(BSPTest, DeepJSONIsRefusedOrRejected) {
  // Gives one inner node per level, with windows 1 to depth on the left and window 0 innermost. 0
  // counts as a real window, so 1500 levels give 1501 windows.
  auto nested = [](int depth) {
    std::string text = R"({"root":)";
    for (int i = 0; i < depth; ++i)
      text += R"({"split_type":1,"split_ratio":0.5,"left":{"window_id":)" + std::to_string(i + 1) +
              R"(},"right":)";
    text += R"({"window_id":0})";
    for (int i = 0; i < depth; ++i) text += "}";
    return text + "}";
  };
  SerializedBSPTree s;
  ASSERT_TRUE(base::json::Unmarshal(nested(1500), s).has_value());
  std::vector<std::string> repairs;
  EXPECT_EQ(Deserialize(s, &repairs).GetAllWindowIDs().size(), 1501u);
  EXPECT_TRUE(repairs.empty());
  // Reads into the record that still holds the first tree, which the new one replaces. The text is
  // within the reader's nesting limit, so it is Deserialize that refuses it.
  ASSERT_TRUE(base::json::Unmarshal(nested(kMaxTreeNodes / 2 + 1), s).has_value());
  EXPECT_TRUE(Deserialize(s, &repairs).IsEmpty());
  EXPECT_EQ(repairs.size(), 1u);
  SerializedBSPTree too_deep;
  // Here the nesting exceeds the reader's own limit, and the text fails before there is a record
  // to check.
  EXPECT_FALSE(base::json::Unmarshal(nested(20000), too_deep).has_value());
}

TEST(BSPTest, DeepJSONNearTheReaderLimitDecodesWithoutRecursion) {
  // Nesting just inside the JSON reader's limit: the record decoder's recursion would run
  // out of stack long before; the node reader builds it iteratively and Deserialize refuses.
  std::string text = R"({"root":)";
  // The outer object and the innermost leaf add two levels to these, which keeps the text 8 levels
  // inside the limit.
  const int depth = base::json::kMaxDepth - 10;
  for (int i = 0; i < depth; ++i) text += R"({"split_type":1,"left":{"window_id":1},"right":)";
  text += R"({"window_id":2})";
  text += std::string(static_cast<size_t>(depth), '}') + "}";
  SerializedBSPTree s;
  ASSERT_TRUE(base::json::Unmarshal(text, s).has_value());
  ASSERT_TRUE(s.Root.has_value());
  const SerializedNode* n = &*s.Root;
  int levels = 0;
  // Counting the levels shows that none was lost on the way to the last leaf.
  for (; n->Right; n = n->Right.get()) ++levels;
  EXPECT_EQ(levels, depth);
  EXPECT_EQ(n->WindowID, 2);
  std::vector<std::string> repairs;
  // The left leaves all repeat window 1, yet one message is expected: the size is refused before
  // single nodes are repaired.
  EXPECT_TRUE(Deserialize(s, &repairs).IsEmpty());
  EXPECT_EQ(repairs.size(), 1u);
}

TEST(BSPTest, NodeReaderKeepsTheRecordRules) {
  struct Case {
    const char* name;
    const char* json;
    bool ok;
    std::vector<int> windows;  // of the deserialized tree, when ok
  };
  // A null child counts as missing, while a null number leaves the member at its initial 0, which
  // then passes as window 0. A value of the wrong type fails the whole read, however deep it sits.
  const Case cases[] = {
      {"names in any case, unknown members ignored",
       R"({"root":{"Split_Type":2,"SPLIT_RATIO":0.25,"extra":[1,{"x":2}],)"
       R"("LEFT":{"window_id":4},"Right":{"Window_ID":5}}})",
       true, {4, 5}},
      {"null child is absent", R"({"root":{"window_id":3,"left":null,"right":null}})", true, {3}},
      {"null plain member keeps its value", R"({"root":{"window_id":null}})", true, {0}},
      {"window id of the wrong type", R"({"root":{"window_id":"7"}})", false, {}},
      {"fractional split type", R"({"root":{"split_type":1.5}})", false, {}},
      {"child of the wrong type",
       R"({"root":{"split_type":1,"left":{"window_id":1},"right":5}})", false, {}},
      {"deep child of the wrong type",
       R"({"root":{"split_type":1,"left":{"window_id":1},"right":{"split_type":2,)"
       R"("left":{"window_id":2},"right":{"split_ratio":"half"}}}})",
       false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerializedBSPTree s;
    base::Status st = base::json::Unmarshal(c.json, s);
    // The message is asked for only when there is an error, since a case may also fail by being
    // accepted.
    ASSERT_EQ(st.has_value(), c.ok) << (st ? "" : st.error().Message());
    if (!c.ok) {
      // The iterative node reader must report the same kind of error as the record decoder, so
      // that callers can tell a wrong type from broken text.
      EXPECT_NE(st.error().As<base::json::UnmarshalTypeError>(), nullptr)
          << st.error().Message();
      continue;
    }
    EXPECT_EQ(Deserialize(s).GetAllWindowIDs(), c.windows);
  }
  SerializedBSPTree s;
  // The loop compared only the window order; reading the first case again shows that members in
  // other letter case really set the split and ratio.
  ASSERT_TRUE(base::json::Unmarshal(cases[0].json, s).has_value());
  EXPECT_EQ(s.Root->SplitType, kSplitHorizontal);
  EXPECT_EQ(s.Root->SplitRatio, 0.25);
  // Reading into a record that already holds a tree replaces it.
  ASSERT_TRUE(base::json::Unmarshal(R"({"root":{"window_id":9}})", s).has_value());
  EXPECT_EQ(s.Root->WindowID, 9);
  EXPECT_EQ(s.Root->Left, nullptr);
  EXPECT_EQ(s.Root->Right, nullptr);
}

TEST(BSPTest, CopyFromOwnSubtree) {
  SerializedNode n = chain(3);
  // This is a copy, since the source is an lvalue. It must be complete before the old children of
  // n are freed, because the source is one of them.
  n = *n.Right;  // the source lives inside the target
  EXPECT_EQ(n.SplitType, kSplitVertical);
  EXPECT_EQ(n.Left->WindowID, 2);
  const SerializedNode want = chain(3);
  EXPECT_TRUE(n == *want.Right);
}

TEST(BSPTest, NodeNumbersUniqueAcrossTasks) {
  // The four lists exist before the tasks start, so the captured references stay valid and each
  // task writes to its own list only.
  std::vector<std::vector<uint64_t>> got(4);
  {
    // The inner scope joins the tasks when this vector is destroyed; the lists may be read only
    // after that.
    std::vector<std::jthread> tasks;
    for (auto& out : got) {
      tasks.emplace_back([&out] {
        BSPTree t = NewBSPTree();
        for (int i = 1; i <= 500; ++i)
          t.InsertWindow(i, i - 1, kSplitVertical, {0, 0, 99, 9}, 0, 0.5);
        // The map holds just the leaves, so each task reports 500 numbers. 4 * 500 = 2000
        // different ones are expected, although inner nodes drew from the same counter in between.
        for (const auto& [id, node] : t.WindowToNode) out.push_back(node->ID);
      });
    }
  }
  std::set<uint64_t> all;
  for (const auto& v : got) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), 2000u);
}

}  // namespace
}  // namespace kelvo::layout
