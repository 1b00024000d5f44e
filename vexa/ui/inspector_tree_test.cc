// The inspector tree's visible lines and the find bar's matches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/inspector.h"
#include "vexa/ui/inspector_tree.h"

namespace vexa::ui {
namespace {

// A snapshot from depths alone: ids are index + 1, parents and kids follow the depths.
void snapshotOf(inspector& in, const std::vector<int>& depths) {
  in.nodes.clear();
  for (size_t i = 0; i < depths.size(); i++) {
    inspNode n;
    n.id = i + 1;
    n.key = n.id;
    n.depth = depths[i];
    n.parent = -1;
    for (size_t j = i; j-- > 0;) {
      if (in.nodes[j].depth < n.depth) {
        n.parent = static_cast<int32_t>(j);
        break;
      }
    }
    n.kids = i + 1 < depths.size() && depths[i + 1] > depths[i];
    in.nodes.push_back(n);
  }
}

// Rows written as "3" for an opening line and "/3" for a closing one.
std::vector<std::string> lines(const engine& rt) {
  std::vector<inspRow> rows;
  treeRows(rt, rows);
  std::vector<std::string> out;
  for (const inspRow& r : rows) out.push_back((r.close ? "/" : "") + std::to_string(r.node));
  return out;
}

using L = std::vector<std::string>;

TEST(UIInspectorTree, RowsOpenAboveDepthThreeAndCloseEveryExpandedElement) {
  testing::window win([](Context&) {});
  inspector& in = win.rt.insp;
  snapshotOf(in, {0, 1, 2, 3, 4, 1});
  EXPECT_EQ(lines(win.rt), (L{"0", "1", "2", "3", "/2", "/1", "5", "/0"})) << "depth 3 starts collapsed";

  *in.opened.insert(4).first = true;  // node 3
  EXPECT_EQ(lines(win.rt), (L{"0", "1", "2", "3", "4", "/3", "/2", "/1", "5", "/0"}));

  // Collapsing hides the descendants and the closing line; expanding restores their states.
  *in.opened.insert(2).first = false;  // node 1
  EXPECT_EQ(lines(win.rt), (L{"0", "1", "5", "/0"}));
  *in.opened.insert(2).first = true;
  EXPECT_EQ(lines(win.rt), (L{"0", "1", "2", "3", "4", "/3", "/2", "/1", "5", "/0"}));

  // Deeper than the fixed stack.
  snapshotOf(in, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  in.opened.clear();
  for (uint64_t id = 1; id <= 11; id++) *in.opened.insert(id).first = true;
  L want;
  for (int i = 0; i <= 10; i++) want.push_back(std::to_string(i));
  for (int i = 9; i >= 0; i--) want.push_back("/" + std::to_string(i));
  EXPECT_EQ(lines(win.rt), want);
}

TEST(UIInspectorTree, TheQueryMatchesNamesTextsLabelsAndKeys) {
  testing::window win([](Context&) {});
  inspector& in = win.rt.insp;
  snapshotOf(in, {0, 1, 1, 1, 1});
  in.nodes[1].name = "Row";
  in.nodes[2].text = "An Arrow";
  in.nodes[3].keyText = "rows";
  in.nodes[4].label = "Column";
  in.query = "ROW";
  findMatches(win.rt);
  EXPECT_TRUE(in.matches.empty()) << "the bar is closed";
  in.finding = true;
  findMatches(win.rt);
  EXPECT_EQ(in.matches, (std::vector<int32_t>{1, 2, 3}));
  in.query.clear();
  findMatches(win.rt);
  EXPECT_TRUE(in.matches.empty());
}

TEST(UIInspectorTree, LeftAndRightWalkTheTree) {
  testing::window win([](Context&) {});
  inspector& in = win.rt.insp;
  snapshotOf(in, {0, 1, 2, 1});  // ids 1 to 4
  struct {
    uint64_t from;
    bool right;
    uint64_t selected;
    bool reveal;
  } steps[] = {
      {3, false, 2, true},   // a leaf goes to its parent
      {2, false, 2, false},  // an open parent collapses
      {2, true, 2, false},   // and opens again
      {2, true, 3, true},    // an open parent goes to its first child
      {4, true, 4, false},   // a leaf has nowhere to go
  };
  for (const auto& s : steps) {
    in.selected = s.from;
    in.reveal = false;
    bool wasOpen = inspExpanded(win.rt, in.nodes[s.from - 1]);
    treeStep(win.rt, s.right);
    EXPECT_EQ(in.selected, s.selected) << s.from << " " << s.right;
    EXPECT_EQ(in.reveal, s.reveal) << s.from << " " << s.right;
    if (s.selected == s.from && in.nodes[s.from - 1].kids) {
      EXPECT_NE(inspExpanded(win.rt, in.nodes[s.from - 1]), wasOpen);
    }
  }
  // A collapsed root does nothing on Left; an unknown selection does nothing at all.
  *in.opened.insert(1).first = false;
  in.selected = 1;
  treeStep(win.rt, false);
  EXPECT_EQ(in.selected, 1u);
  in.selected = 99;
  treeStep(win.rt, true);
  EXPECT_EQ(in.selected, 99u);
}

TEST(UIInspectorTree, AChangedQuerySelectsTheFirstMatch) {
  testing::window win([](Context&) {});
  inspector& in = win.rt.insp;
  snapshotOf(in, {0, 1, 1, 1});
  in.nodes[2].name = "Row";
  in.nodes[3].name = "Row";
  in.finding = true;
  in.selected = 1;
  in.query = "row";
  EXPECT_TRUE(findStep(win.rt, "", false));
  EXPECT_EQ(in.selected, 3u);
  EXPECT_TRUE(in.reveal);
  in.match = 5;  // stepped past the end
  EXPECT_FALSE(findStep(win.rt, "row", true));
  EXPECT_EQ(in.match, 1);
  EXPECT_EQ(in.selected, 4u);
  in.query = "nothing";
  EXPECT_TRUE(findStep(win.rt, "row", false));
  EXPECT_EQ(in.selected, 4u) << "no match keeps the selection";
  in.selected = 2;
  EXPECT_FALSE(findStep(win.rt, "nothing", false));
  EXPECT_EQ(in.selected, 2u);
}

}  // namespace
}  // namespace vexa::ui
