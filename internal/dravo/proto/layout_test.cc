/*
 * Checks the pure operations on split trees by comparing their JSON text, pane order or pointers
 * with what is expected. Trees come from Split on a null tree or from JSON through tree(), and
 * enc() turns them back into text, so reading and writing JSON are exercised along the way. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "internal/dravo/proto/proto.h"

namespace dravo::proto {
namespace {

// A failed encoding becomes "?", which equals none of the JSON literals, so it shows up as a
// mismatch.
std::string enc(const LayoutPtr& t) { return base::json::Marshal(t).value_or("?"); }

// (a | (b / c)) with every ratio 0.5, built from JSON.
LayoutPtr tree(std::string_view json) {
  LayoutPtr t;
  // EXPECT, because the ASSERT macros return void and cannot be used in a function with a result.
  // A parse failure is recorded and the test goes on with whatever t holds.
  EXPECT_TRUE(base::json::Unmarshal(json, t).has_value());
  return t;
}

// The ratio passed in is the new pane's share, while the stored one is the share of child "a".
// With "right" and 0.3 the new pane is "b", so 0.7 is stored; with "up" it is "a", so 0.25 stays.
// Ratios of 0, 1 and -2 become 0.5, and an unknown direction acts like "right".
TEST(Layout, SplitTable) {
  struct Case {
    std::string dir;
    double ratio;
    std::string want;
  } cases[] = {
      {"right", 0.3, R"({"row":true,"ratio":0.7,"a":{"pane":"p1"},"b":{"pane":"p2"}})"},
      {"up", 0.25, R"({"ratio":0.25,"a":{"pane":"p2"},"b":{"pane":"p1"}})"},
      {"down", 0.25, R"({"ratio":0.75,"a":{"pane":"p1"},"b":{"pane":"p2"}})"},
      {"left", 0, R"({"row":true,"ratio":0.5,"a":{"pane":"p2"},"b":{"pane":"p1"}})"},
      {"right", 1, R"({"row":true,"ratio":0.5,"a":{"pane":"p1"},"b":{"pane":"p2"}})"},
      {"sideways", -2, R"({"row":true,"ratio":0.5,"a":{"pane":"p1"},"b":{"pane":"p2"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(enc(Split(nullptr, "p1", "p2", c.dir, c.ratio)), c.want) << c.dir;
}

TEST(Layout, OperationsLeaveTheirInputUnchanged) {
  // The inner node gives "b" before "a" and no ratio: key order must not affect pane order, and a
  // zero ratio is left out again when written.
  LayoutPtr t = tree(R"({"row":true,"ratio":0.4,"a":{"pane":"a"},"b":{"b":{"pane":"c"},"a":{"pane":"b"}}})");
  const std::string before = enc(t);
  LayoutPtr s = Split(t, "c", "d", "down", 0.5);
  LayoutPtr r = Remove(t, "b");
  LayoutPtr m = Move(t, "a", "c", "left");
  LayoutPtr w = Swap(t, "a", "c");
  EXPECT_EQ(enc(t), before);
  EXPECT_EQ(Panes(s), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Removing b leaves its parent with one child, so c takes that parent's place and the outer
  // ratio 0.4 stays.
  EXPECT_EQ(enc(r), R"({"row":true,"ratio":0.4,"a":{"pane":"a"},"b":{"pane":"c"}})");
  EXPECT_EQ(Panes(m), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(Panes(w), (std::vector<std::string>{"c", "b", "a"}));
  // An unknown target pane leaves the layout as it was.
  EXPECT_EQ(enc(Split(t, "zz", "d", "down", 0.5)), before);
  EXPECT_EQ(enc(Clone(t)), before);
  EXPECT_NE(Clone(t).get(), t.get());
}

TEST(Layout, RemoveAndMoveEdges) {
  LayoutPtr one = Split(nullptr, "a", "b", "right", 0.5);
  EXPECT_EQ(Remove(Remove(one, "a"), "b"), nullptr);
  EXPECT_EQ(Remove(nullptr, "a"), nullptr);
  // These compare pointers, not contents: a move that cannot happen must hand back the very same
  // tree.
  EXPECT_EQ(Move(one, "a", "a", "left"), one);
  EXPECT_EQ(Move(one, "a", "zz", "left"), one);
  // "q" is not in the tree, so the swap amounts to renaming a to q.
  EXPECT_EQ(Panes(Swap(one, "a", "q")), (std::vector<std::string>{"q", "b"}));
  EXPECT_EQ(Swap(nullptr, "a", "b"), nullptr);
  // A node with one child is accepted.
  LayoutPtr half = tree(R"({"a":{"pane":"x"}})");
  EXPECT_EQ(Panes(half), (std::vector<std::string>{"x"}));
  EXPECT_EQ(Remove(half, "x"), nullptr);
}

TEST(Layout, Neighbor) {
  // Two columns side by side: ul above ll on the left, ur above lr on the right.
  LayoutPtr grid = tree(R"({"row":true,"a":{"a":{"pane":"ul"},"b":{"pane":"ll"}},"b":{"a":{"pane":"ur"},"b":{"pane":"lr"}}})");
  struct Case {
    std::string from, dir, want;
  } cases[] = {
      {"ul", "right", "ur"}, {"ul", "down", "ll"}, {"lr", "up", "ur"},   {"lr", "left", "ll"},
      {"ul", "up", ""},      {"ul", "left", ""},   {"zz", "right", ""},  {"ur", "other", "lr"},
  };
  // An unknown direction acts like "down", hence ur with "other" gives lr.
  for (const auto& c : cases) EXPECT_EQ(Neighbor(grid, c.from, c.dir), c.want) << c.from << c.dir;
  LayoutPtr row = Split(nullptr, "a", "b", "right", 0.5);
  for (const char* d : {"up", "down"}) {
    EXPECT_EQ(Neighbor(row, "a", d), "");
    EXPECT_EQ(Neighbor(row, "b", d), "");
  }
  EXPECT_EQ(Neighbor(nullptr, "a", "up"), "");
}

TEST(Layout, SameShapeAndRects) {
  // b gets 0.2 of the width, so in a box 100 wide a takes 80 and b starts at 80 with 20.
  LayoutPtr row = Split(nullptr, "a", "b", "right", 0.2);
  LayoutPtr row2 = Split(nullptr, "a", "b", "right", 0.6);
  LayoutPtr col = Split(nullptr, "a", "b", "down", 0.2);
  EXPECT_TRUE(SameShape(row, row2));
  EXPECT_FALSE(SameShape(row, col));
  EXPECT_FALSE(SameShape(row, nullptr));
  EXPECT_TRUE(SameShape(nullptr, nullptr));
  std::map<std::string, FRect, std::less<>> rs;
  rects(row, 0, 0, 100, 10, rs);
  EXPECT_DOUBLE_EQ(rs["a"].w, 80);
  EXPECT_DOUBLE_EQ(rs["b"].x, 80);
  EXPECT_DOUBLE_EQ(rs["b"].w, 20);
}

// A tree read from JSON may not nest deeper than the limit: a hostile one would otherwise
// exhaust the stack of the decoder and of every tree operation.
TEST(Layout, DeepTreeFromJSONRefused) {
  // Builds levels - 1 splits, each with a leaf in "b" and the next level in "a", ending in leaf
  // p0. nested(2) is one split holding p1 and p0, so the number of panes equals the depth.
  auto nested = [](int levels) {
    std::string s;
    for (int i = 1; i < levels; ++i) s += R"({"row":true,"b":{"pane":"p)" + std::to_string(i) + R"("},"a":)";
    s += R"({"pane":"p0"})";
    for (int i = 1; i < levels; ++i) s += "}";
    return s;
  };
  LayoutPtr ok;
  // Exactly the limit must still be accepted; the check is for deeper trees only.
  ASSERT_TRUE(base::json::Unmarshal(nested(kMaxLayoutDepth), ok).has_value());
  EXPECT_EQ(Panes(ok).size(), static_cast<size_t>(kMaxLayoutDepth));
  EXPECT_EQ(Panes(Remove(ok, "p0")).size(), static_cast<size_t>(kMaxLayoutDepth - 1));
  EXPECT_EQ(enc(tree(enc(ok))), enc(ok));

  LayoutPtr deep;
  auto st = base::json::Unmarshal(nested(9000), deep);
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().Message().find("layout nests deeper than 256 levels"), std::string::npos)
      << st.error().Message();
  // Lenient reading is kept: case-insensitive keys, unknown keys ignored.
  LayoutPtr t = tree(R"({"Row":true,"RATIO":0.25,"x":1,"a":{"Pane":"l"},"b":{"pane":"r"}})");
  EXPECT_EQ(enc(t), R"({"row":true,"ratio":0.25,"a":{"pane":"l"},"b":{"pane":"r"}})");
}

}  // namespace
}  // namespace dravo::proto
