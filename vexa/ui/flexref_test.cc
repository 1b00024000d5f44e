// Flex layout against an independent reference: npm's yoga-layout, run under Node, lays out
// the same generated trees of fixed-size boxes. The settings are chosen so that both follow
// the same rules (shrink 1, rows centred and columns stretched by default, lines packed at the
// start, grow with a basis of 0 %, no automatic minimum sizes); what the two do differently by
// design has a table of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/nodejs_test.h"

namespace vexa::ui {
namespace {

using testing::Flex;
using testing::window;

struct genNode {
  bool row = false, wrap = false, wrapReverse = false, reverse = false;
  int justify = 0, align = 8, self = 8;
  float grow = 0;
  std::optional<float> w, h;
  float gapX = 0, gapY = 0, pad = 0;
  bool autoMin = false;  // leave our automatic minimum sizes on
  std::vector<genNode> kids;
};

struct genTree {
  bool rtl = false;
  genNode root;
};

// SplitMix64: the same trees on every machine.
struct rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
};

// Every container has a size of its own, so bases never come from measuring content (where the
// two differ on purpose: max-content against fit-content, grow items counted by their size);
// leaves may leave their cross size open to be stretched. Gaps go only where overflowing lines
// cannot meet an alignment that shifts them (our lines never shift back).
genNode generate(rng& r, int depth, bool parentRow) {
  genNode n;
  bool leaf = depth >= 3 || (depth > 0 && r.chance(45));
  if (r.chance(30)) n.grow = static_cast<float>(1 + r.below(3));
  const int selves[] = {8, 8, 8, 0, 1, 2, 3};
  n.self = selves[r.below(7)];
  if (leaf) {
    n.w = static_cast<float>(10 + r.below(70));
    n.h = static_cast<float>(10 + r.below(70));
    if (r.chance(30)) (parentRow ? n.h : n.w).reset();
    return n;
  }
  n.row = r.chance(50);
  n.wrap = r.chance(30);
  n.reverse = r.chance(20);
  const int justifies[] = {0, 1, 2, 4, 5, 6};
  n.justify = justifies[r.below(6)];
  const int aligns[] = {8, 0, 1, 2, 3};
  n.align = aligns[r.below(5)];
  if (n.justify == Start || n.justify == SpaceBetween) {
    n.gapX = static_cast<float>(r.below(3) * 3);
    n.gapY = static_cast<float>(r.below(3) * 3);
  }
  n.w = static_cast<float>(60 + r.below(200));
  n.h = static_cast<float>(60 + r.below(200));
  int kids = 1 + r.below(5);
  for (int i = 0; i < kids; i++) n.kids.push_back(generate(r, depth + 1, n.row));
  return n;
}

void writeNode(std::ostringstream& o, const genNode& n) {
  o << "{\"row\":" << n.row << ",\"wrap\":" << (n.wrap || n.wrapReverse) << ",\"wrapReverse\":" << n.wrapReverse
    << ",\"reverse\":" << n.reverse << ",\"justify\":" << n.justify
    << ",\"align\":" << n.align << ",\"self\":" << n.self << ",\"grow\":" << n.grow << ",\"gapX\":" << n.gapX
    << ",\"gapY\":" << n.gapY << ",\"pad\":" << n.pad;
  if (n.w) o << ",\"w\":" << *n.w;
  if (n.h) o << ",\"h\":" << *n.h;
  o << ",\"kids\":[";
  for (size_t i = 0; i < n.kids.size(); i++) {
    if (i) o << ',';
    writeNode(o, n.kids[i]);
  }
  o << "]}";
}

std::string toJSON(const std::vector<genTree>& trees) {
  std::ostringstream o;
  o << std::boolalpha << '[';
  for (size_t i = 0; i < trees.size(); i++) {
    if (i) o << ',';
    o << "{\"rtl\":" << trees[i].rtl << ",\"root\":";
    writeNode(o, trees[i].root);
    o << '}';
  }
  o << ']';
  return o.str();
}

// Our layout of a tree: left, top, width and height of every node in pre-order, relative to
// its parent.
std::vector<float> ours(const genTree& t) {
  std::vector<uint64_t> ids, parents;
  std::function<void(Context&, const genNode&, uint64_t, bool)> make = [&](Context& ctx, const genNode& g,
                                                                          uint64_t parent, bool root) {
    Element e = Flex(ctx);
    if (g.row) e.Row();
    if (root) {
      e.AlignSelf(Start);
      if (t.rtl) e.Direction(RightToLeft);
    }
    if (g.align != 8) e.AlignItems(static_cast<Align>(g.align));
    if (g.self != 8) e.AlignSelf(static_cast<Align>(g.self));
    if (g.wrap) e.Wrap();
    if (g.wrapReverse) e.WrapReverse();
    if (g.reverse) e.Reverse();
    e.Justify(static_cast<Align>(g.justify)).AlignContent(Start).GapX(g.gapX).GapY(g.gapY).Padding(g.pad);
    if (g.grow > 0) e.Grow(g.grow);
    if (g.w) e.Width(*g.w);
    if (g.h) e.Height(*g.h);
    if (!g.autoMin) e.MinWidth(0).MinHeight(0);
    ids.push_back(e.ID());
    parents.push_back(parent);
    uint64_t self = e.ID();
    e.Children([&] {
      for (const genNode& k : g.kids) make(ctx, k, self, false);
    });
  };
  window win([&](Context& ctx) {
    ids.clear();
    parents.clear();
    make(ctx, t.root, 0, true);
  }, 2000, 2000);
  win.frame();
  std::vector<float> out;
  for (size_t i = 0; i < ids.size(); i++) {
    const state* s = win.st(ids[i]);
    const state* p = parents[i] ? win.st(parents[i]) : nullptr;
    out.insert(out.end(), {s->x - (p ? p->x : 0), s->y - (p ? p->y : 0), s->w, s->h});
  }
  return out;
}

// The trees laid out by yoga-layout: per tree, every node's parent-relative box.
std::vector<std::vector<float>> yogaLayout(testing::nodeReference& ref, const std::vector<genTree>& trees) {
  std::istringstream lines(ref.run("yoga_trees.mjs", toJSON(trees)));
  std::vector<std::vector<float>> out;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream nums(line);
    out.emplace_back();
    for (float v; nums >> v;) out.back().push_back(v);
  }
  return out;
}

TEST(UIFlexReference, GeneratedTreesAgreeWithYoga) {
  testing::nodeReference y;
  NEED_NODE_REFERENCE(y, "yoga-layout", "3.2.1");
  rng r{35};
  std::vector<genTree> trees;
  for (int i = 0; i < 300; i++) {
    genTree t;
    t.rtl = r.chance(30);
    t.root = generate(r, 0, false);
    t.root.w = static_cast<float>(100 + r.below(300));
    t.root.h = static_cast<float>(100 + r.below(300));
    t.root.pad = static_cast<float>(r.below(3) * 4);
    t.root.grow = 0;
    t.root.self = 8;
    trees.push_back(std::move(t));
  }
  std::vector<std::vector<float>> want = yogaLayout(y, trees);
  ASSERT_EQ(want.size(), trees.size());
  int bad = 0;
  for (size_t i = 0; i < trees.size() && bad < 5; i++) {
    std::vector<float> got = ours(trees[i]);
    ASSERT_EQ(got.size(), want[i].size()) << "tree " << i;
    for (size_t k = 0; k < got.size(); k++) {
      if (std::fabs(got[k] - want[i][k]) <= 0.01f) continue;
      ADD_FAILURE() << "tree " << i << " node " << k / 4 << " field " << "xywh"[k % 4] << ": ours " << got[k]
                    << ", yoga " << want[i][k] << "\n" << toJSON({trees[i]});
      bad++;
      break;
    }
  }
}

genNode leaf(float w, float h) {
  genNode n;
  n.w = w;
  n.h = h;
  return n;
}

genNode box(bool row, float w, float h, std::vector<genNode> kids) {
  genNode n;
  n.row = row;
  n.w = w;
  n.h = h;
  n.kids = std::move(kids);
  return n;
}

TEST(UIFlexReference, WhereTheLayoutDiffersByDesign) {
  testing::nodeReference y;
  NEED_NODE_REFERENCE(y, "yoga-layout", "3.2.1");
  struct Case {
    const char* what;
    genTree tree;
    size_t node;
    int field;  // 0 x, 1 y, 2 w, 3 h
    float ours;
  };
  std::vector<Case> cases;
  {
    genNode a = leaf(80, 10), b = leaf(80, 10);
    a.autoMin = b.autoMin = true;
    cases.push_back({"a sized item's automatic minimum is its size: it does not shrink", {false, box(true, 100, 50, {a, b})},
                     1, 2, 80});
  }
  {
    genNode a = leaf(0, 10), b = leaf(0, 10);
    a.w.reset();
    b.w.reset();
    a.grow = b.grow = 0.25f;
    cases.push_back({"grow factors summing below 1 still share all the space", {false, box(true, 200, 50, {a, b})}, 1, 2, 100});
  }
  {
    genNode a = leaf(100, 10), b = leaf(50, 10);
    a.pad = b.pad = 20;
    cases.push_back({"shrinking is weighted by the base less padding and borders", {false, box(true, 100, 50, {a, b})},
                     1, 2, 100 - 50.0f * 60 / 70});
  }
  {
    genNode r = box(true, 20, 50, {leaf(10, 10), leaf(10, 10), leaf(10, 10)});
    r.justify = Center;
    r.gapX = 20;
    cases.push_back({"an overflowing line is never centred", {false, r}, 1, 0, 0});
  }
  {
    genNode r = box(true, 200, 100, {leaf(30, 20), leaf(30, 40)});
    r.wrapReverse = true;
    r.align = Baseline;
    cases.push_back({"baselines in wrapReverse fall back to start alignment", {false, r}, 1, 1, 80});
  }
  std::vector<genTree> trees;
  for (const Case& c : cases) trees.push_back(c.tree);
  std::vector<std::vector<float>> want = yogaLayout(y, trees);
  ASSERT_EQ(want.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    size_t k = c.node * 4 + static_cast<size_t>(c.field);
    std::vector<float> got = ours(c.tree);
    EXPECT_NEAR(got[k], c.ours, 0.01) << c.what;
    EXPECT_GT(std::fabs(got[k] - want[i][k]), 0.5) << c.what << ": yoga gives " << want[i][k] << " as well";
  }
}

}  // namespace
}  // namespace vexa::ui
