// Placement of new panes, evening of runs, float slots, tree conversion and the workspace
// list.

#include <gtest/gtest.h>

#include <limits>

#include "internal/dravo/client/keeper.h"

namespace dravo::client {
namespace {

using layout::kSplitHorizontal;
using layout::kSplitVertical;

sessionNode leafNode(int n) {
  sessionNode s;
  s.WindowID = n;
  return s;
}

sessionNode splitNode(int type, double ratio, sessionNode a, sessionNode b) {
  sessionNode s;
  s.SplitType = type;
  s.SplitRatio = ratio;
  s.Left = std::make_unique<sessionNode>(std::move(a));
  s.Right = std::make_unique<sessionNode>(std::move(b));
  return s;
}

layout::BSPTree treeOf(sessionNode root) {
  layout::SerializedBSPTree s;
  s.Root = std::move(root);
  s.AutoScheme = layout::kSchemeSpiral;
  s.DefaultRatio = 0.5;
  return layout::Deserialize(s);
}

sessionNode rootOf(const layout::BSPTree& t) { return *t.Serialize().Root; }

TEST(Placement, FirstPaneOfEmptyTree) {
  layout::BSPTree t = layout::NewBSPTree();
  placeNew(t, 7, 0, Rect{0, 0, 160, 45}, 0);
  EXPECT_EQ(t.GetAllWindowIDs(), std::vector<int>{7});
}

TEST(Placement, Table) {
  struct Case {
    const char* name;
    Rect bounds;
    int target;
    int wantRootType;
    bool newSecond;  // the new pane is the root's second child
  } cases[] = {
      // Both halves stay comfortable: next to the target by the automatic scheme.
      {"roomy target", {0, 0, 200, 50}, 1, kSplitVertical, true},
      // 40 wide halves are too narrow; stacking keeps 80 columns, and width wins.
      {"cramped target", {0, 0, 80, 20}, 1, kSplitHorizontal, true},
      // No usable target: narrower than twice its height tries one above the other first.
      {"tall leaf", {0, 0, 100, 60}, 0, kSplitHorizontal, true},
      {"wide leaf", {0, 0, 150, 60}, 0, kSplitVertical, true},
  };
  for (const auto& c : cases) {
    layout::BSPTree t = treeOf(leafNode(1));
    placeNew(t, 2, c.target, c.bounds, 0);
    sessionNode r = rootOf(t);
    EXPECT_EQ(r.SplitType, c.wantRootType) << c.name;
    ASSERT_TRUE(r.Left && r.Right) << c.name;
    EXPECT_EQ(r.Right->WindowID, c.newSecond ? 2 : 1) << c.name;
  }
}

TEST(Placement, SearchEvensTheRow) {
  // 60 | 90 columns, 20 rows: next to the target nothing stays comfortable; the largest leaf
  // is split side by side and the row gets equal thirds.
  layout::BSPTree t = treeOf(splitNode(kSplitVertical, 0.4, leafNode(1), leafNode(2)));
  Rect b{0, 0, 150, 20};
  placeNew(t, 3, 2, b, 0);
  sessionNode r = rootOf(t);
  EXPECT_EQ(r.SplitType, kSplitVertical);
  EXPECT_NEAR(r.SplitRatio, 1.0 / 3, 1e-9);
  ASSERT_TRUE(r.Right && r.Right->Left && r.Right->Right);
  EXPECT_NEAR(r.Right->SplitRatio, 0.5, 1e-9);
  EXPECT_EQ(r.Right->Left->WindowID, 2);
  EXPECT_EQ(r.Right->Right->WindowID, 3);
  for (const auto& [id, rect] : t.ApplyLayout(b, 0)) EXPECT_EQ(rect.W, 50) << id;
}

TEST(Placement, NoComfortableTryKeepsTheWidestNarrowest) {
  // A third pane in 100 x 20: nothing can keep 46 x 12; the try whose narrowest pane is the
  // widest wins, which here means stacking under a full-width pane.
  layout::BSPTree t = treeOf(splitNode(kSplitVertical, 0.5, leafNode(1), leafNode(2)));
  Rect b{0, 0, 100, 20};
  placeNew(t, 3, 1, b, 0);
  int minW = 1 << 30;
  for (const auto& [id, rect] : t.ApplyLayout(b, 0)) minW = std::min(minW, rect.W);
  EXPECT_EQ(minW, 50);  // side by side would leave panes of 33
  EXPECT_TRUE(t.HasWindow(3));
}

TEST(Placement, EvenRun) {
  // Another direction at the parent: nothing changes.
  layout::BSPTree t = treeOf(splitNode(kSplitHorizontal, 0.3, leafNode(1), leafNode(2)));
  EXPECT_NEAR(rootOf(evenRun(t, 2, kSplitVertical)).SplitRatio, 0.3, 1e-9);
  // ... even when a split of that direction lies above the parent.
  layout::BSPTree nested = treeOf(splitNode(
      kSplitVertical, 0.3, leafNode(1), splitNode(kSplitHorizontal, 0.4, leafNode(2), leafNode(3))));
  sessionNode n = rootOf(evenRun(nested, 3, kSplitVertical));
  EXPECT_NEAR(n.SplitRatio, 0.3, 1e-9);
  EXPECT_NEAR(n.Right->SplitRatio, 0.4, 1e-9);
  // The root leaf or a missing leaf: the tree as it was.
  layout::BSPTree one = treeOf(leafNode(1));
  EXPECT_EQ(evenRun(one, 1, kSplitVertical).GetAllWindowIDs(), std::vector<int>{1});
  EXPECT_NEAR(rootOf(evenRun(t, 9, kSplitHorizontal)).SplitRatio, 0.3, 1e-9);
  // A run of four: 1 | (2 | (3 | 4)) gets 1/4, 1/3, 1/2.
  layout::BSPTree four = treeOf(splitNode(
      kSplitVertical, 0.9, leafNode(1),
      splitNode(kSplitVertical, 0.9, leafNode(2),
                splitNode(kSplitVertical, 0.9, leafNode(3), leafNode(4)))));
  sessionNode r = rootOf(evenRun(four, 4, kSplitVertical));
  EXPECT_NEAR(r.SplitRatio, 0.25, 1e-9);
  EXPECT_NEAR(r.Right->SplitRatio, 1.0 / 3, 1e-9);
  EXPECT_NEAR(r.Right->Right->SplitRatio, 0.5, 1e-9);
}

TEST(FloatSlot, RecordAndRestore) {
  std::map<int, std::string> leaves{{1, "a"}, {2, "b"}, {3, "c"}};
  sessionNode whole = splitNode(kSplitVertical, 0.3, leafNode(1),
                                splitNode(kSplitHorizontal, 0.5, leafNode(2), leafNode(3)));
  auto slot = slotOf(&whole, leaves, "a");
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(slot->beside, (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(slot->row);
  EXPECT_TRUE(slot->first);
  EXPECT_DOUBLE_EQ(slot->ratio, 0.3);
  EXPECT_FALSE(slotOf(&whole, leaves, "zz").has_value());

  // The pane floated away, its neighbours unchanged: it comes back to its slot.
  layout::BSPTree rest = treeOf(splitNode(kSplitHorizontal, 0.5, leafNode(2), leafNode(3)));
  auto back = slot->restore(rest, leaves, 1);
  ASSERT_TRUE(back.done);
  EXPECT_EQ(rootOf(back.tree), whole);

  // A neighbour closed meanwhile: no node holds exactly b and c.
  layout::BSPTree fewer = treeOf(leafNode(2));
  auto miss = slot->restore(fewer, leaves, 1);
  EXPECT_FALSE(miss.done);
  EXPECT_EQ(miss.tree.GetAllWindowIDs(), std::vector<int>{2});

  // A recorded ratio outside (0, 1) restores as an even split; a second child stays second.
  floatSlot odd{{"b", "c"}, false, false, 0};
  auto even = odd.restore(rest, leaves, 1);
  ASSERT_TRUE(even.done);
  sessionNode r = rootOf(even.tree);
  EXPECT_EQ(r.SplitType, kSplitHorizontal);
  EXPECT_DOUBLE_EQ(r.SplitRatio, 0.5);
  EXPECT_EQ(r.Right->WindowID, 1);
}

TEST(FloatSlot, PaneSetSkipsUnnamedLeaves) {
  std::map<int, std::string> leaves{{1, "z"}, {2, ""}, {3, "a"}};
  sessionNode n = splitNode(kSplitVertical, 0.5, leafNode(1),
                            splitNode(kSplitVertical, 0.5, leafNode(2), leafNode(3)));
  EXPECT_EQ(paneSet(&n, leaves), (std::vector<std::string>{"a", "z"}));
}

TEST(Trees, FromTreeKeepsShownPanes) {
  std::map<int, std::string> leaves{{1, "a"}, {2, "b"}, {3, "c"}};
  sessionNode n = splitNode(kSplitVertical, 0.0, leafNode(1),
                            splitNode(kSplitHorizontal, 0.25, leafNode(2), leafNode(3)));
  auto all = fromTree(&n, leaves, {"a", "b", "c"});
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->Row);
  EXPECT_DOUBLE_EQ(all->Ratio, 0.5);  // 0 is not a ratio
  EXPECT_FALSE(all->B->Row);
  EXPECT_DOUBLE_EQ(all->B->Ratio, 0.25);
  // A hidden pane vanishes and its parent split collapses.
  auto two = fromTree(&n, leaves, {"a", "c"});
  ASSERT_TRUE(two);
  EXPECT_EQ(proto::Panes(two), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(proto::Leaf(two->B));
  EXPECT_FALSE(fromTree(nullptr, leaves, {"a"}));
}

TEST(Trees, ToTreeNumbersLeavesInOrder) {
  auto l = std::make_shared<proto::Layout>();
  l->Row = false;
  l->Ratio = 1;  // not strictly inside (0, 1)
  l->A = std::make_shared<proto::Layout>();
  l->A->Pane = "x";
  l->B = std::make_shared<proto::Layout>();
  l->B->Pane = "y";
  daemonTree d = toTree(l, layout::kSchemeAlternate, 0);
  ASSERT_TRUE(d.tree && d.tree->Root);
  EXPECT_EQ(d.leaves, (std::map<int, std::string>{{1, "x"}, {2, "y"}}));
  EXPECT_EQ(d.tree->Root->SplitType, kSplitHorizontal);
  EXPECT_DOUBLE_EQ(d.tree->Root->SplitRatio, 0.5);
  EXPECT_EQ(d.tree->AutoScheme, layout::kSchemeAlternate);
  EXPECT_DOUBLE_EQ(d.tree->DefaultRatio, 0.5);
  // Back again: the same layout.
  auto back = fromTree(&*d.tree->Root, d.leaves, {"x", "y"});
  EXPECT_TRUE(proto::SameShape(back, l));
  daemonTree none = toTree(nullptr, 0, 0.5);
  EXPECT_FALSE(none.tree);
  EXPECT_TRUE(none.leaves.empty());
}

// The longest chain a stored tree may hold (repeated splits of the last pane) goes through the
// conversions both ways and the placement helpers.
TEST(Trees, LongChainsConvertBothWays) {
  const int n = layout::kMaxTreeNodes / 2 + 1;
  std::map<int, std::string> leaves;
  std::set<std::string> shown;
  sessionNode root;
  sessionNode* cur = &root;
  for (int i = 1; i < n; ++i) {
    leaves[i] = "p" + std::to_string(i);
    shown.insert(leaves[i]);
    cur->SplitType = i % 2 ? kSplitVertical : kSplitHorizontal;
    cur->SplitRatio = 0.5;
    cur->Left = std::make_unique<sessionNode>(leafNode(i));
    cur->Right = std::make_unique<sessionNode>();
    cur = cur->Right.get();
  }
  *cur = leafNode(n);
  leaves[n] = "p" + std::to_string(n);
  shown.insert(leaves[n]);
  auto l = fromTree(&root, leaves, shown);
  ASSERT_TRUE(l);
  EXPECT_EQ(proto::Panes(l).size(), static_cast<size_t>(n));
  daemonTree d = toTree(l, layout::kSchemeSpiral, 0.5);
  ASSERT_TRUE(d.tree && d.tree->Root);
  EXPECT_EQ(d.leaves.size(), static_cast<size_t>(n));
  EXPECT_EQ(paneSet(&*d.tree->Root, d.leaves).size(), static_cast<size_t>(n));
  auto slot = slotOf(&*d.tree->Root, d.leaves, leaves[n]);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->beside, std::vector<std::string>{leaves[n - 1]});
  layout::BSPTree t = layout::Deserialize(*d.tree);
  EXPECT_EQ(t.GetAllWindowIDs().size(), static_cast<size_t>(n));
  // The deepest pane floated away and back: its slot is found at the bottom of the chain.
  t.RemoveWindow(n);
  auto back = slot->restore(t, d.leaves, n);
  ASSERT_TRUE(back.done);
  EXPECT_EQ(back.tree.GetAllWindowIDs().size(), static_cast<size_t>(n));
  EXPECT_EQ(rootOf(back.tree), *d.tree->Root);
}

TEST(Workspaces, OrderAndNames) {
  treeInfo ti;
  ti.wsOrder = {3, 1, 3};
  ti.wsNames = {{3, "three"}};
  workspaceTally tally;
  for (int n : {1, 2, 3, 12}) tally[n] = proto::Workspace{n, "", 1, "idle", false};
  auto list = workspaceList(tally, 1, ti);
  std::vector<int> got;
  for (const auto& w : list) got.push_back(w.N);
  // 12 is above both 9 and the session's count and not in the order: not listed.
  EXPECT_EQ(got, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(list[0].Name, "three");
  // A count near the integer limit lists the tallied numbers up to it, and nothing more.
  treeInfo huge;
  huge.numWS = std::numeric_limits<int>::max();
  workspaceTally far;
  for (int n : {std::numeric_limits<int>::max(), 0, 5, -2}) {
    far[n] = proto::Workspace{n, "", 1, "idle", false};
  }
  got.clear();
  for (const auto& w : workspaceList(far, 5, huge)) got.push_back(w.N);
  EXPECT_EQ(got, (std::vector<int>{5, std::numeric_limits<int>::max()}));
  // The shown workspace is listed even when empty.
  auto empty = workspaceList({}, 4, treeInfo{});
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].N, 4);
  EXPECT_EQ(empty[0].Panes, 0);
  EXPECT_EQ(empty[0].Status, "idle");
}

}  // namespace
}  // namespace dravo::client
