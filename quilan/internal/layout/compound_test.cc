/*
 * Exercises the compound layout from small hand-made graphs up to seeded random nested ones. Most
 * tests fill a graph held by value, then either make the one public call or drive a State through
 * Prepare, layoutLevels and Finish to see the ports, levels and run counters in between. Results
 * are written into the graph's own nodes and edges, so tests that compare two passes copy them or
 * build a second graph first. The crossing tests skip layout and count on routes given directly,
 * partly against a brute-force count. The last tests check geometric invariants: containment, no
 * overlap, and ends on borders.
 */
#include "quilan/internal/layout/compound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "quilan/internal/layout/layout_testutil.h"

namespace quilan::layout {
namespace {

using compound::portKey;
using compound::State;

LayeredOptions Opts() {
  LayeredOptions o;
  o.NodeSep = 40;
  o.EdgeSep = 16;
  o.RankSep = 50;
  o.PortSep = 20;
  return o;
}

// A compound graph kept by value.
struct G {
  // State holds spans over these two vectors, so all nodes and edges must be added before a State
  // is made: a vector that grows may move its storage and leave the spans pointing at the old one.
  std::vector<CNode> n;
  std::vector<CEdge> e;
  int Node(double w, double h, int parent = -1) {
    n.push_back(Cnode(w, h));
    n.back().Parent = parent;
    // The size is read after the push, so Seq starts at 1 while the returned id starts at 0: the
    // first node has id 0 and Seq 1.
    n.back().Seq = static_cast<int>(n.size());
    return static_cast<int>(n.size()) - 1;
  }
  int Cluster(int parent = -1, Dir dir = "", double padX = 10, double padTop = 30,
              double padBottom = 10) {
    // A cluster starts as a node of size 0 by 0, as the layout computes its size. It shares the id
    // sequence with plain nodes, so the literal ids in the tests depend on the order in which
    // nodes and clusters are added.
    int c = Node(0, 0, parent);
    n[c].IsGroup = true;
    n[c].Dir = dir;
    n[c].PadX = padX;
    n[c].PadTop = padTop;
    n[c].PadBottom = padBottom;
    return c;
  }
  int Edge(int a, int b, double lw = 0, double lh = 0) {
    e.push_back({});
    e.back().Src = a;
    e.back().Dst = b;
    e.back().LabelW = lw;
    e.back().LabelH = lh;
    return static_cast<int>(e.size()) - 1;
  }
  CompoundResult Run(const Dir& dir = "TB", const LayeredOptions& opt = Opts()) {
    // The vectors convert to spans, so positions, sizes and routes land in this graph. A test that
    // needs the input again must copy the graph before running it.
    return CompoundLayout(n, e, dir, opt);
  }
};

bool Inside(const CNode& in, const CNode& out, double eps = 1e-6) {
  // Compares in's box with out's box less its padding: PadX on both sides, PadTop above and
  // PadBottom below. With the default padding a 60 by 70 cluster leaves room for exactly 40 by 30;
  // eps only absorbs rounding.
  return in.X - in.W / 2 >= out.X - out.W / 2 + out.PadX - eps &&
         in.X + in.W / 2 <= out.X + out.W / 2 - out.PadX + eps &&
         in.Y - in.H / 2 >= out.Y - out.H / 2 + out.PadTop - eps &&
         in.Y + in.H / 2 <= out.Y + out.H / 2 - out.PadBottom + eps;
}

// Whether (x, y) lies on the border of c's box, within tol.
bool OnBorder(const CNode& c, double x, double y, double tol = 0.5) {
  double l = c.X - c.W / 2, r = c.X + c.W / 2, t = c.Y - c.H / 2, b = c.Y + c.H / 2;
  bool inOuter = x >= l - tol && x <= r + tol && y >= t - tol && y <= b + tol;
  // The border is a band 2 * tol thick: inside the box grown by tol but not strictly inside the
  // box shrunk by tol. For a box 40 wide centred on x 0, at mid height, x 20.4 and x 19.6 pass
  // with tol 0.5, while 19.4 is in the inner box and fails.
  bool inInner = x > l + tol && x < r - tol && y > t + tol && y < b - tol;
  return inOuter && !inInner;
}

// ---- Levels, parents, sorting and modes

TEST(CompoundLayout, WithoutClustersIsOneLayeredPass) {
  for (const char* dir : {"TB", "BT", "LR", "RL"}) {
    SCOPED_TRACE(dir);
    G g;
    int a = g.Node(60, 30), b = g.Node(80, 40), c = g.Node(50, 20);
    g.Edge(a, b, 30, 12);
    g.Edge(a, c);
    g.Edge(b, c);
    State s(g.n, g.e, dir, Opts());
    s.Prepare();
    CompoundResult r = s.Finish();
    EXPECT_FALSE(s.ordered);
    EXPECT_EQ(s.layeredRuns, 1);
    EXPECT_EQ(s.levels.size(), 1u);

    // Builds the same graph for the layered pass alone and expects equal sizes to the last bit.
    // That pass knows no direction, so for LR and RL node and label sizes go in with width and
    // height exchanged, and the resulting size is exchanged back before it is compared.
    testutil::Case lc;
    bool vert = dir[0] == 'T' || dir[0] == 'B';
    for (const CNode& n : g.n) {
      LNode& l = lc.Node(vert ? n.W : n.H, vert ? n.H : n.W);
      l.Hint = std::nan("");
    }
    for (const CEdge& e : g.e) {
      LEdge& l = lc.Edge(e.Src, e.Dst);
      l.LabelW = vert ? e.LabelW : e.LabelH;
      l.LabelH = vert ? e.LabelH : e.LabelW;
    }
    LayeredResult lr = lc.Run(Opts());
    EXPECT_EQ(r.Width, vert ? lr.Width : lr.Height);
    EXPECT_EQ(r.Height, vert ? lr.Height : lr.Width);
  }
}

TEST(CompoundLayout, EmptyDirFollowsTheEnclosingLevel) {
  G g;
  int outer = g.Cluster(-1, "LR");
  int inner = g.Cluster(outer, "");
  g.Node(30, 30, inner);
  g.Node(30, 30, inner);
  // Two clusters on a cycle: the lower id goes to the top and takes the root direction.
  int p = g.Cluster(-1, ""), q = g.Cluster(-1, "");
  g.n[p].Parent = q;
  g.n[q].Parent = p;
  State s(g.n, g.e, "TB", Opts());
  s.Prepare();
  EXPECT_EQ(s.levelOfCluster(inner).dir, "LR");
  EXPECT_EQ(s.levelOfCluster(outer).dir, "LR");
  EXPECT_EQ(s.levelOfCluster(p).dir, "TB");
  // Prepare writes the cut into the nodes themselves. Here p is 4 and q is 5, so p loses its
  // parent while q stays below p and is the one item of p's level.
  EXPECT_EQ(g.n[p].Parent, -1);
  EXPECT_EQ(g.n[q].Parent, p);
  EXPECT_EQ(s.levelOfCluster(p).items, std::vector<int>{q});
}

TEST(CompoundLayout, BadParentsGoToTheTop) {
  struct Case {
    const char* name;
    int parent;
  } cases[] = {{"plain node", 0}, {"itself", 2}, {"out of range", 7}, {"negative", -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    G g;
    g.Node(20, 20);
    g.Cluster();
    // The new node gets id 2 because a plain node and a cluster come before it; the cases rely on
    // that: parent 0 is the plain node, 2 is the node itself, and 7 lies outside the three ids.
    // Even -5 must come back as exactly -1.
    int v = g.Node(20, 20, c.parent);
    g.Run();
    EXPECT_EQ(g.n[v].Parent, -1);
    EXPECT_FALSE(std::isnan(g.n[v].X));
  }
}

TEST(CompoundLayout, StrayEdgesAndSelfLoops) {
  G g;
  int c = g.Cluster();
  int a = g.Node(40, 30, c);
  int b = g.Node(50, 20);
  int stray = g.Edge(c, a, 20, 10);
  int loop = g.Edge(b, b, 36, 12);
  g.Run();
  // An edge between a cluster and its own member has no level in which both ends are separate
  // boxes. It is drawn as one straight line from centre to centre, with the label at the midpoint.
  EXPECT_EQ(g.e[stray].Route, (std::vector<double>{g.n[c].X, g.n[c].Y, 0, g.n[a].X, g.n[a].Y, 0}));
  EXPECT_EQ(g.e[stray].LabelX, (g.n[c].X + g.n[a].X) * 0.5);
  EXPECT_EQ(g.e[stray].LabelY, (g.n[c].Y + g.n[a].Y) * 0.5);
  EXPECT_TRUE(g.e[loop].Route.empty());
  // In this sum 25 is half of b's width of 50 and 18 is half of the label's width of 36, so the
  // label's left edge stands 28 to the right of the box. The loop itself gets no route.
  EXPECT_EQ(g.e[loop].LabelX, g.n[b].X + 25 + 28 + 18);
  EXPECT_EQ(g.e[loop].LabelY, g.n[b].Y);
}

TEST(CompoundLayout, DeepEndGetsAPortPerBorder) {
  G g;
  int outer = g.Cluster(), inner = g.Cluster(outer);
  int a = g.Node(40, 30, inner), t = g.Node(40, 30);
  g.Edge(a, t);
  State s(g.n, g.e, "TB", Opts());
  s.Prepare();
  // The edge leaves inner and then outer, so it crosses two borders and needs one port on each. At
  // the top level its deep end is raised to the cluster that is visible there, outer.
  EXPECT_EQ(s.total, 2);
  ASSERT_EQ(s.ports.size(), 2u);
  EXPECT_EQ(s.levelOfCluster(inner).portOf.count(portKey(0, true)), 1u);
  EXPECT_EQ(s.levelOfCluster(outer).portOf.count(portKey(0, true)), 1u);
  ASSERT_EQ(s.levels[0].edges.size(), 1u);
  EXPECT_EQ(s.levels[0].edges[0].a, outer);
  EXPECT_EQ(s.levels[0].edges[0].b, t);
  EXPECT_TRUE(s.ordered);  // two crossings
}

TEST(CompoundLayout, OneCrossingIsNotOrdered) {
  G g;
  int c = g.Cluster();
  int a = g.Node(40, 30, c), b = g.Node(40, 30, c), t = g.Node(40, 30);
  g.Edge(a, b);
  g.Edge(b, t);
  State s(g.n, g.e, "TB", Opts());
  s.Prepare();
  s.Finish();
  EXPECT_EQ(s.total, 1);
  // One border crossing leaves the state unordered; the previous test shows that two are enough to
  // order it. The edge from a to b stays within c and adds nothing to the total.
  EXPECT_FALSE(s.ordered);
  EXPECT_FALSE(s.flat);
  EXPECT_EQ(s.layeredRuns, 2);  // one per level, no pre-layout, retry or hint pass
}

TEST(CompoundLayout, BorderBudget) {
  G g;
  int A = g.Cluster(), B = g.Cluster(), A2 = g.Cluster(A);
  int a = g.Node(10, 10, A), b = g.Node(10, 10, B), a2 = g.Node(10, 10, A2), t = g.Node(10, 10);
  for (int k = 0; k < 19999; k++) g.Edge(a, b);  // 39998 crossings
  int over = g.Edge(a2, b);                       // three more do not fit
  int fits = g.Edge(a, t);                        // one more does
  State s(g.n, g.e, "TB", Opts());
  s.Prepare();
  // The 19999 edges cross the borders of A and B, which makes 39998. The edge from a2 would add
  // A2, A and B and reach 40001, above MAX_PORTS, so it gets no port. The edge from a to t adds
  // one and gives 39999: a refused edge does not stop later ones that still fit.
  EXPECT_EQ(s.total, 39999);
  EXPECT_EQ(s.ports.size(), 39999u);
  // The refused edge is changed in place to run between A and B, which lie side by side at the top
  // level, so it crosses no border any more.
  EXPECT_EQ(g.e[over].Src, A);
  EXPECT_EQ(g.e[over].Dst, B);
  EXPECT_EQ(g.e[fits].Src, a);
  EXPECT_EQ(s.levelOfCluster(A).portOf.count(portKey(fits, true)), 1u);
  EXPECT_EQ(s.levelOfCluster(A2).portOf.count(portKey(over, true)), 0u);
}

// Two nested stacks side by side in one direction: flat, so keyed by the pre-layout.
G FlatCase() {
  // The ids are used as literals by the tests below: clusters c and d are 0 and 1, then a, b, x, y
  // and t are 2 to 6. The edges from t cross one border each and the edge from b to y crosses two,
  // four in all, which is enough for an ordered state.
  G g;
  int c = g.Cluster(), d = g.Cluster();
  int a = g.Node(40, 30, c), b = g.Node(40, 30, c), x = g.Node(40, 30, d), y = g.Node(40, 30, d);
  int t = g.Node(40, 30);
  g.Edge(a, b);
  g.Edge(x, y);
  g.Edge(t, a);
  g.Edge(t, x);
  g.Edge(b, y);
  return g;
}

TEST(CompoundLayout, FlatPreLayoutKeysTheLevels) {
  G g = FlatCase();
  State s(g.n, g.e, "TB", Opts());
  s.Prepare();
  ASSERT_TRUE(s.flat);
  // The one run so far is the flat pre-layout; Prepare has not laid out the levels yet. Each plain
  // node takes a key from it, and each of these clusters takes the mean of its two members' keys.
  EXPECT_EQ(s.layeredRuns, 1);
  for (int v : {2, 3, 4, 5, 6}) EXPECT_FALSE(std::isnan(s.key[v])) << v;
  EXPECT_EQ(s.key[0], (s.key[2] + s.key[3]) / 2);
  EXPECT_EQ(s.key[1], (s.key[4] + s.key[5]) / 2);
  // For each cluster this is the last rank that its members reach in the flat pre-layout, counted
  // from 0 at t.
  EXPECT_EQ(s.last[0], 2);  // t, a, b
  EXPECT_EQ(s.last[1], 3);  // b -> y puts y below b
  // A cluster level in another direction turns the pre-layout off.
  G h = FlatCase();
  h.n[1].Dir = "LR";
  State u(h.n, h.e, "TB", Opts());
  u.Prepare();
  EXPECT_TRUE(u.ordered);
  EXPECT_FALSE(u.flat);
  EXPECT_TRUE(std::isnan(u.key[2]));
}

TEST(CompoundLayout, EqualFlatCountsKeepTheKeyedRun) {
  G keep = FlatCase();
  State k(keep.n, keep.e, "TB", Opts());
  k.Prepare();
  ASSERT_TRUE(k.flat);
  // Setting the flag by hand and running one pass gives the keyed drawing without the choices made
  // in Finish. Its routes are the reference for the second graph, which goes through Finish.
  k.keyed = true;
  k.layoutLevels();
  std::vector<std::vector<double>> keyedRoutes;
  for (const CEdge& e : keep.e) keyedRoutes.push_back(e.Route);

  G g = FlatCase();
  State s(g.n, g.e, "TB", Opts());
  s.Prepare();
  s.flatCrossings = -100;  // forces the unkeyed run
  s.Finish();
  // The test only means something when both drawings cross equally often, so a difference here
  // ends it. On a tie the keyed drawing must win, and the routes must be the keyed ones and not
  // just equally good.
  ASSERT_EQ(RouteCrossings(g.n, g.e, StyleCurved), RouteCrossings(keep.n, keep.e, StyleCurved));
  EXPECT_TRUE(s.keyed);
  for (size_t i = 0; i < g.e.size(); i++) EXPECT_EQ(g.e[i].Route, keyedRoutes[i]) << i;
}

TEST(CompoundLayout, ComputedClusterSizesReplaceTheCallers) {
  G g;
  int c = g.Cluster(-1, "", 10, 30, 10);
  g.n[c].W = 999;
  g.n[c].H = 999;
  int a = g.Node(40, 30, c);
  g.Run();
  // The size follows from the content and the padding: 40 + 2 * 10 is 60 wide and 30 + 30 + 10 is
  // 70 high. The 999 set before must leave no trace.
  EXPECT_EQ(g.n[c].W, 60);
  EXPECT_EQ(g.n[c].H, 70);
  EXPECT_TRUE(Inside(g.n[a], g.n[c]));
}

// ---- Level passes and border ports

TEST(LayoutLevels, MinWidthCentresTheContent) {
  G g;
  int c = g.Cluster(-1, "", 10, 20, 10);
  g.n[c].MinW = 500;
  int a = g.Node(40, 30, c);
  g.Run();
  EXPECT_EQ(g.n[c].W, 500);
  // Measured from the cluster's left edge, the first 20 is half of a's width. The spare room of
  // 460 is split evenly, so a's centre sits at 250, the middle of the 500.
  EXPECT_EQ(g.n[a].X - (g.n[c].X - 250), 20 + (500 - 40) / 2.0);
  // Here the 20 is the top padding and 15 is half of a's height: widening the cluster moves the
  // content sideways only, and the vertical position is unaffected.
  EXPECT_EQ(g.n[a].Y - (g.n[c].Y - g.n[c].H / 2), 20 + 15);
}

TEST(LayoutLevels, DirectionsMirrorTheRankAxisOnly) {
  auto make = [] {
    G g;
    // The boxes are square and the edges carry no labels, so exchanging width and height changes
    // nothing in the input. That is what lets each other direction be derived from the TB
    // positions alone.
    int a = g.Node(30, 30), b = g.Node(30, 30), c = g.Node(30, 30), d = g.Node(30, 30);
    g.Edge(a, b);
    g.Edge(a, c);
    g.Edge(b, d);
    g.Edge(c, d);
    g.Edge(a, d);
    return g;
  };
  G tb = make();
  CompoundResult r = tb.Run("TB");
  for (const char* dir : {"BT", "LR", "RL"}) {
    SCOPED_TRACE(dir);
    G g = make();
    CompoundResult q = g.Run(dir);
    for (size_t i = 0; i < g.n.size(); i++) {
      double x = tb.n[i].X, y = tb.n[i].Y;
      double wx = x, wy = r.Height - y;  // BT
      // LR exchanges the axes, and RL also mirrors the rank axis. A node at (15, 80) in a TB
      // drawing 200 high belongs at (15, 120) in BT, (80, 15) in LR and (120, 15) in RL; the order
      // across the ranks is not mirrored.
      if (dir[0] == 'L') wx = y, wy = x;
      if (dir[0] == 'R') wx = r.Height - y, wy = x;
      EXPECT_DOUBLE_EQ(g.n[i].X, wx) << i;
      EXPECT_DOUBLE_EQ(g.n[i].Y, wy) << i;
    }
    EXPECT_EQ(q.Width, dir[0] == 'B' ? r.Width : r.Height);
  }
}

TEST(LayoutLevels, LateralPortOfAPlainNodeIsTwoPoints) {
  G g;
  int c = g.Cluster(-1, "LR");
  int a = g.Node(40, 30, c), b = g.Node(40, 30, c);
  int t = g.Node(40, 30);
  g.Edge(a, b);
  int e = g.Edge(a, t);
  State s(g.n, g.e, "TB", Opts());
  s.Prepare();
  s.Finish();
  const compound::level& lv = s.levelOfCluster(c);
  const compound::portEdge& p = s.ports[lv.portOf.at(portKey(e, true))];
  // The cluster runs LR but its parent level runs TB, so the edge leaves through the bottom,
  // across the cluster's own direction.
  EXPECT_EQ(p.side, SideBottom);
  const CNode& m = g.n[a];
  // Port routes are relative to the top left corner of the cluster's box, which lv.x and lv.y
  // hold. The port route drops straight from the middle of a's bottom side to y equal to the
  // cluster's height, its bottom border.
  double ix = m.X - lv.x, iy = m.Y + m.H / 2 - lv.y;
  EXPECT_EQ(p.route, (std::vector<double>{ix, iy, 0, ix, g.n[c].H, 0}));
  // The route starts on a's bottom side and passes the port point once.
  const std::vector<double>& r = g.e[e].Route;
  EXPECT_EQ(r[0], m.X);
  EXPECT_EQ(r[1], m.Y + m.H / 2);
  // The port point ends one piece and starts the next, so plain joining would store it twice.
  // Neighbouring points must therefore differ by at least 0.01 in x or in y.
  for (size_t k = 3; k + 2 < r.size(); k += 3)
    EXPECT_TRUE(std::fabs(r[k] - r[k - 3]) >= 0.01 || std::fabs(r[k + 1] - r[k - 2]) >= 0.01);
}

TEST(LayoutLevels, DeepToDeepJoinsPiecesInOrder) {
  G g;
  int A = g.Cluster(), A1 = g.Cluster(A), B = g.Cluster(), B1 = g.Cluster(B);
  int a = g.Node(40, 30, A1), b = g.Node(40, 30, B1);
  int e = g.Edge(a, b);
  State s(g.n, g.e, "TB", Opts());
  s.Prepare();
  s.Finish();
  std::vector<double> want;
  // Rebuilds the joining rule independently: each piece is moved by the corner of its level, and a
  // point within 0.01 of the last kept one on both axes is dropped, since adjoining pieces share
  // the port point.
  auto append = [&](const std::vector<double>& piece, double ox, double oy) {
    for (size_t k = 0; k + 2 < piece.size(); k += 3) {
      double x = piece[k] + ox, y = piece[k + 1] + oy;
      size_t n = want.size();
      if (n == 0 || std::fabs(x - want[n - 3]) >= 0.01 || std::fabs(y - want[n - 2]) >= 0.01)
        want.insert(want.end(), {x, y, piece[k + 2]});
    }
  };
  auto port = [&](int c, bool out) {
    const compound::level& lv = s.levelOfCluster(c);
    append(s.ports[lv.portOf.at(portKey(e, out))].route, lv.x, lv.y);
  };
  // Pieces follow the edge from source to target: out of the source's clusters from the innermost
  // outwards, along the top level, then into the target's clusters from the outermost inwards. The
  // top level's route needs no offset.
  port(A1, true);
  port(A, true);
  append(s.levels[0].routes[0], 0, 0);
  port(B, false);
  port(B1, false);
  EXPECT_EQ(g.e[e].Route, want);
  EXPECT_GE(want.size(), 15u);
  EXPECT_TRUE(OnBorder(g.n[a], want[0], want[1]));
  EXPECT_TRUE(OnBorder(g.n[b], want[want.size() - 3], want[want.size() - 2]));
}

TEST(LayoutLevels, UnchangedOrderedPassReusesTheLayouts) {
  G g = FlatCase();
  State s(g.n, g.e, "TB", Opts());
  s.Prepare();
  ASSERT_TRUE(s.ordered);
  s.layoutLevels();
  int runs = s.layeredRuns;
  // The pass writes into g.n and g.e, so copies are the only way to compare with the earlier
  // result. An unchanged run counter shows that the layouts were taken from the store and not
  // computed again with the same outcome.
  std::vector<CNode> nodes = g.n;
  std::vector<CEdge> edges = g.e;
  s.layoutLevels();
  EXPECT_EQ(s.layeredRuns, runs);
  for (size_t i = 0; i < g.n.size(); i++) {
    EXPECT_EQ(g.n[i].X, nodes[i].X);
    EXPECT_EQ(g.n[i].Y, nodes[i].Y);
  }
  for (size_t i = 0; i < g.e.size(); i++) EXPECT_EQ(g.e[i].Route, edges[i].Route);
  // A changed hint lays that level out again.
  s.ports[0].hint = 3;
  s.layoutLevels();
  EXPECT_GT(s.layeredRuns, runs);
}

TEST(LayoutLevels, LaterPassLaysOutAsAFreshOne) {
  // A pass after the first takes the ranks and sides found before; it must draw what a
  // state given the same hints from the start draws.
  G g = FlatCase(), h = FlatCase();
  State s(g.n, g.e, "TB", Opts()), t(h.n, h.e, "TB", Opts());
  s.Prepare();
  t.Prepare();
  ASSERT_TRUE(s.ordered);
  s.layoutLevels();
  // Both states get the same hints of 0, 10, 20 and 0 for their four ports. s has already made one
  // pass without them and t has made none, so anything left over from the first pass would show as
  // a difference.
  for (State* u : {&s, &t})
    for (size_t k = 0; k < u->ports.size(); k++)
      u->ports[k].hint = 10.0 * static_cast<double>(k % 3);
  const int runs = s.layeredRuns;
  s.layoutLevels();
  t.layoutLevels();
  // Guards the comparison: s must really have laid levels out again under the new hints instead of
  // reusing its first results.
  EXPECT_GT(s.layeredRuns, runs);
  for (size_t i = 0; i < g.n.size(); i++) {
    EXPECT_EQ(g.n[i].X, h.n[i].X) << i;
    EXPECT_EQ(g.n[i].Y, h.n[i].Y) << i;
    EXPECT_EQ(g.n[i].W, h.n[i].W) << i;
    EXPECT_EQ(g.n[i].H, h.n[i].H) << i;
  }
  for (size_t i = 0; i < g.e.size(); i++) EXPECT_EQ(g.e[i].Route, h.e[i].Route) << i;
}

TEST(LayoutLevels, EmptyClusterIsPaddingOnly) {
  struct Case {
    // The width is the larger of twice padX and minW: 20 over 0, 50 over 20, and 80 over 50. The
    // height is the top and bottom padding, 25 + 5.
    double padX, minW, wantW;
  } cases[] = {{10, 0, 20}, {10, 50, 50}, {40, 50, 80}};
  for (const Case& c : cases) {
    G g;
    int k = g.Cluster(-1, "", c.padX, 25, 5);
    g.n[k].MinW = c.minW;
    g.Node(30, 30);
    g.Run();
    EXPECT_EQ(g.n[k].W, c.wantW);
    EXPECT_EQ(g.n[k].H, 30);
  }
}

// ---- Route crossings

// Four separate nodes far from everything, and routes given directly.
struct Routes {
  std::vector<CNode> n;
  std::vector<CEdge> e;
  explicit Routes(int nodes = 0) {
    for (int i = 0; i < nodes; i++) {
      n.push_back(Cnode(10, 10));
      // Node boxes matter to the count when two edges share an end, because crossings near that
      // box are dropped. Standing this far off, they cannot hide a crossing unless a test moves
      // them.
      n.back().X = -1000 - 100 * i;
      n.back().Y = -1000;
    }
  }
  void Add(int src, int dst, std::vector<double> route) {
    // Creates nodes up to the larger id, so a route may name ids not seen before: Add(2, 3) after
    // Add(0, 1) makes nodes 2 and 3. RouteCrossings indexes nodes by the ends of an edge, so they
    // must exist.
    while (static_cast<int>(n.size()) <= std::max(src, dst)) {
      n.push_back(Cnode(10, 10));
      n.back().X = -1000 - 100 * static_cast<double>(n.size());
      n.back().Y = -1000;
    }
    e.push_back({});
    e.back().Src = src;
    e.back().Dst = dst;
    e.back().Route = std::move(route);
  }
  int Count(Style s = StyleLinear) { return RouteCrossings(n, e, s); }
};

TEST(RouteCrossings, StraightXAndTouches) {
  Routes x;
  x.Add(0, 1, {0, 0, 0, 100, 100, 0});
  x.Add(2, 3, {100, 0, 0, 0, 100, 0});
  EXPECT_EQ(x.Count(), 1);
  // An end resting on another piece counts from one side only.
  Routes below;
  below.Add(0, 1, {0, 5, 1, 10, 5, 1});
  below.Add(2, 3, {5, 10, 0, 5, 5, 0});
  // The touching end gives a side value of exactly 0, which the test for > 0 puts with the
  // negative side. Here the other end gives (10 - 5) * 10 = 50, so the two sides differ and the
  // touch counts; in the next graph it gives -50, both agree and nothing is counted.
  EXPECT_EQ(below.Count(), 1);
  Routes above;
  above.Add(0, 1, {0, 5, 1, 10, 5, 1});
  above.Add(2, 3, {5, 0, 0, 5, 5, 0});
  EXPECT_EQ(above.Count(), 0);
}

TEST(RouteCrossings, SharedSourceFansOut) {
  // Node 0 is a 20 x 20 box at the origin; both edges start at it.
  struct Case {
    const char* name;
    std::vector<double> p, q;
    int want;
  } cases[] = {
      {"first segments", {0, 10, 0, 40, 50, 0}, {40, 10, 0, 0, 50, 0}, 0},
      {"later, near the box", {0, 10, 0, 0, 12, 0, 30, 28, 0}, {30, 10, 0, 30, 12, 0, 0, 28, 0}, 0},
      {"later, far away",
       {0, 10, 0, 0, 100, 0, 60, 160, 0},
       {60, 10, 0, 60, 100, 0, 0, 160, 0},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Routes r;
    r.Add(0, 1, c.p);
    r.Add(0, 2, c.q);
    // With half the size plus SHARED_CLEAR the box reaches 34 from the origin on each axis. The
    // second case crosses at (15, 20), inside that reach, and is dropped though neither piece is a
    // first one. The third crosses at (30, 130), outside it and away from both start runs, and
    // counts.
    r.n[0].X = 0, r.n[0].Y = 0, r.n[0].W = 20, r.n[0].H = 20;
    EXPECT_EQ(r.Count(), c.want);
  }
  // A crossing further on counts; one within 0.5 of both start runs is the fan.
  Routes runs;
  runs.n.assign(3, Cnode(2, 2));
  runs.n[1].X = runs.n[2].X = 500;
  // The first pieces of these two routes cross at (100, 100) and are ignored as the fan of the
  // shared source. The count of 1 comes from their second pieces, which meet at (120, 230), away
  // from both start runs.
  runs.Add(0, 1, {100, 0, 0, 100, 200, 0, 140, 260, 0});
  runs.Add(0, 2, {80, 100, 1, 120, 100, 1, 120, 260, 0});
  EXPECT_EQ(runs.Count(), 1);
  // The second pieces now meet near (100.15, 200.22), about 0.27 from the end of each route's
  // start run. Both distances are below 0.5, so the crossing is dropped although neither piece
  // touches its route's first point.
  runs.e[1].Route = {100, 100, 0, 100.3, 200, 0, 60, 260, 0};
  EXPECT_EQ(runs.Count(), 0);
}

TEST(RouteCrossings, PiecesByStyle) {
  const std::vector<double> diagonal = {0, 0, 0, 100, 60, 0};
  const std::vector<double> corner = {0, 0, 0, 0, 100, 1, 100, 100, 1};
  const std::vector<double> line = {0, 0, 0, 0, 30, 0, 0, 60, 0, 0, 100, 0};
  EXPECT_EQ(compound::pieceCount(diagonal, StyleLinear), 1);
  EXPECT_EQ(compound::pieceCount(diagonal, StyleStepped), 3);
  EXPECT_EQ(compound::pieceCount(diagonal, StyleCurved), 3);
  EXPECT_EQ(compound::pieceCount(corner, StyleLinear), 2);
  EXPECT_EQ(compound::pieceCount(corner, StyleStepped), 2);
  // Each leg is 100 long and the single corner may use all of it, so the pieces in and out have
  // length zero. They are still added and still counted.
  EXPECT_EQ(compound::pieceCount(corner, StyleCurved), 4);  // in, two curve pieces, out
  // The three segments lie on one line but carry different end marks: start, none and end. Only
  // pieces with equal marks are merged, so three remain and the marks stay exact for the
  // shared-end rule.
  EXPECT_EQ(compound::pieceCount(line, StyleCurved), 3);  // first, merged middle, last
  // The stepped diagonal turns halfway and the curve eases out: a probe near the start
  // crosses both but not the straight line.
  Routes r;
  r.Add(0, 1, {0, 0, 0, 100, 100, 1});
  // At x 25 the straight line is already at y 25, past the probe's end at 21. The stepped route
  // runs level at y 0 as far as x 50, so the probe crosses it at (25, 0).
  r.Add(2, 3, {25, -10, 0, 25, 21, 0});
  EXPECT_EQ(r.Count(StyleLinear), 0);
  EXPECT_EQ(r.Count(StyleStepped), 1);
  EXPECT_EQ(r.Count(StyleCurved), 1);
  // A self-loop never crosses.
  Routes loop;
  loop.Add(0, 0, {0, 0, 0, 100, 100, 0});
  loop.Add(1, 2, {100, 0, 0, 0, 100, 0});
  EXPECT_EQ(loop.Count(), 0);
}

TEST(RouteCrossings, CountsAPairInSeveralBandsOnce) {
  Routes r;
  r.Add(0, 1, {0, 0, 0, 1000, 1000, 0});
  r.Add(2, 3, {1000, 0, 0, 0, 1000, 0});
  // Two pieces alone would give a single band. With 60 short ones, placed to the right where they
  // cross nothing, there are 62 pieces and 8 bands, and both diagonals lie in all of them. The
  // pair must count only in the first band they share.
  for (int k = 0; k < 60; k++)
    r.Add(4 + 2 * k, 5 + 2 * k, {2000.0 + 10 * k, 17.0 * k, 0, 2003.0 + 10 * k, 17.0 * k + 5, 0});
  EXPECT_EQ(r.Count(), 1);
}

TEST(RouteCrossings, MatchesAllPairsOnRandomRoutes) {
  auto allPairs = [](const Routes& r) {
    auto cross = [](const double* p, const double* q) {
      auto orient = [](double ax, double ay, double bx, double by, double x, double y) {
        return (y - ay) * (bx - ax) - (x - ax) * (by - ay) > 0;
      };
      double pax = p[0], pay = p[1], pbx = p[3], pby = p[4];
      // The left end goes first, as in the pieces that RouteCrossings builds. Reversing a segment
      // flips the signs of its side values, and a value of 0 counts as not positive, so another
      // order could decide a touch differently.
      if (pbx < pax) std::swap(pax, pbx), std::swap(pay, pby);
      double qax = q[0], qay = q[1], qbx = q[3], qby = q[4];
      if (qbx < qax) std::swap(qax, qbx), std::swap(qay, qby);
      return orient(pax, pay, pbx, pby, qax, qay) != orient(pax, pay, pbx, pby, qbx, qby) &&
             orient(qax, qay, qbx, qby, pax, pay) != orient(qax, qay, qbx, qby, pbx, pby);
    };
    int want = 0;
    for (size_t i = 0; i < r.e.size(); i++)
      for (size_t j = i + 1; j < r.e.size(); j++)
        for (size_t a = 0; a + 5 < r.e[i].Route.size(); a += 3)
          for (size_t b = 0; b + 5 < r.e[j].Route.size(); b += 3)
            want += cross(&r.e[i].Route[a], &r.e[j].Route[b]);
    return want;
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 500);
  for (int round = 0; round < 20; round++) {
    Routes r;
    int edges = 3 + round;
    for (int i = 0; i < edges; i++) {
      std::vector<double> route;
      int points = 2 + static_cast<int>(rng() % 4);
      for (int k = 0; k < points; k++) route.insert(route.end(), {u(rng), u(rng), 0});
      // Each route gets two end nodes of its own, so the shared-end rule cannot apply and the
      // brute-force count needs no counterpart for it.
      r.Add(2 * i, 2 * i + 1, route);
    }
    EXPECT_EQ(r.Count(), allPairs(r)) << round;
  }
  // Enough segments for the long-list sort, x on a grid of both signs: many left ends tie,
  // and -0 stands beside 0. No two points in a row share x, so no segments merge.
  Routes many;
  // Four to six points give three to five segments, so 300 routes make 900 to 1500 pieces, about
  // 1200 on average, against the 1024 at which radixSort changes to digit tables.
  for (int i = 0; i < 300; i++) {
    std::vector<double> route;
    int points = 4 + static_cast<int>(rng() % 3);
    for (int k = 0; k < points; k++) {
      double x;
      do x = 7.0 * (static_cast<int>(rng() % 61) - 30);
      while (k > 0 && x == route[route.size() - 3]);
      if (x == 0 && rng() % 2) x = -0.0;
      route.insert(route.end(), {x, u(rng) - 250, 0});
    }
    many.Add(2 * i, 2 * i + 1, route);
  }
  EXPECT_EQ(many.Count(), allPairs(many));
}

TEST(RouteCrossings, LimitStopsTheCountOnlyOnceReached) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 500);
  Routes r;
  for (int i = 0; i < 40; i++) {
    std::vector<double> route;
    for (int k = 0; k < 4; k++) route.insert(route.end(), {u(rng), u(rng), 0});
    r.Add(2 * i, 2 * i + 1, route);
  }
  const int all = r.Count();
  // Keeps the limits below apart and positive: all / 2 is then at least 5 and smaller than all.
  // The limits above all are never reached, so there the exact count must come back.
  ASSERT_GT(all, 10);
  // Below the limit the count is exact; from it on the result says "at least the limit".
  for (int limit : {1, all / 2, all, all + 1, all + 100}) {
    SCOPED_TRACE(limit);
    const int got = RouteCrossings(r.n, r.e, StyleLinear, limit);
    if (all < limit) EXPECT_EQ(got, all);
    else EXPECT_GE(got, limit);
    EXPECT_LE(got, all);
  }
}

// ---- Inherited directions

TEST(InheritCrossedDirections, ClustersCrossedByEdgesLoseTheirDirection) {
  auto make = [] {
    // The cases refer to P, A and B as 0, 1 and 2 and to the plain nodes as 3 to 6, so the order
    // of these calls matters.
    G g;
    int P = g.Cluster(-1, "LR"), A = g.Cluster(P, "BT"), B = g.Cluster(P, "RL");
    g.Node(10, 10, A);  // 3
    g.Node(10, 10, B);  // 4
    g.Node(10, 10, A);  // 5
    g.Node(10, 10);     // 6
    return g;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> ends;
    std::vector<Dir> want;  // P, A, B
  } cases[] = {
      {"across siblings", {{3, 4}}, {"LR", "", ""}},
      {"inside one cluster", {{3, 5}}, {"LR", "BT", "RL"}},
      {"missing end and loop", {{-1, 4}, {3, 3}}, {"LR", "BT", "RL"}},
      {"out to the top", {{3, 6}}, {"", "", "RL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    G g = make();
    InheritCrossedDirections(g.n, static_cast<int>(c.ends.size()),
                             [&](int i) { return c.ends[i]; });
    // An empty Dir means that the cluster follows its parent. With ends 3 and 4, A and B hold one
    // end each and are cleared, while P holds both and keeps LR. With ends 3 and 6, both A and P
    // hold only the first end, and B holds neither.
    EXPECT_EQ(g.n[0].Dir, c.want[0]);
    EXPECT_EQ(g.n[1].Dir, c.want[1]);
    EXPECT_EQ(g.n[2].Dir, c.want[2]);
  }
  G plain;
  plain.Cluster();
  plain.Node(10, 10, 0);
  int calls = 0;
  InheritCrossedDirections(plain.n, 3, [&](int) {
    calls++;
    return std::pair{0, 1};
  });
  // No cluster here has a direction of its own, so there is nothing to clear and the ends are not
  // asked for at all.
  EXPECT_EQ(calls, 0);
}

TEST(InheritCrossedDirections, ParentCycleEnds) {
  G g;
  int a = g.Cluster(-1, "LR"), b = g.Cluster(-1, "LR");
  // The function gets the nodes as the caller made them, before any Prepare has cut cycles, so its
  // own walk over the parents has to end. Both clusters on the cycle enclose x but not y, so both
  // lose their direction.
  g.n[a].Parent = b;
  g.n[b].Parent = a;
  int x = g.Node(10, 10, a), y = g.Node(10, 10);
  InheritCrossedDirections(g.n, 1, [&](int) { return std::pair{x, y}; });
  EXPECT_EQ(g.n[a].Dir, "");
  EXPECT_EQ(g.n[b].Dir, "");
}

// ---- Snapshots

TEST(Snapshot, RestoreBringsBackTheEarlierPass) {
  G g = FlatCase();
  State s(g.n, g.e, "TB", Opts());
  s.Prepare();
  s.layoutLevels();
  std::vector<CNode> nodes = g.n;
  // Must come before the snapshot, which takes the route lists out of the edges instead of copying
  // them.
  std::vector<CEdge> edges = g.e;
  auto snap = compound::snapshot(g.n, g.e, s.levels, s.ports, s.size);
  std::vector<double> corners;
  for (const auto& lv : s.levels) corners.insert(corners.end(), {lv.x, lv.y});
  s.keyed = !s.keyed;
  for (auto& p : s.ports) p.hint = 1;
  // The flipped key flag and the new hints make this pass differ from the first, so that restore
  // has something to undo. It also writes new routes in place of the lists taken by the snapshot.
  s.layoutLevels();
  CompoundResult back = compound::restore(*snap, g.n, g.e, s.levels, s.ports);
  EXPECT_EQ(back.Width, snap->total.Width);
  for (size_t i = 0; i < g.n.size(); i++) {
    EXPECT_EQ(g.n[i].X, nodes[i].X);
    EXPECT_EQ(g.n[i].W, nodes[i].W);
  }
  for (size_t i = 0; i < g.e.size(); i++) {
    EXPECT_EQ(g.e[i].Route, edges[i].Route) << i;
    EXPECT_EQ(g.e[i].LabelX, edges[i].LabelX);
  }
  for (size_t l = 0; l < s.levels.size(); l++) EXPECT_EQ(s.levels[l].x, corners[2 * l]);
}

// ---- Component packing

TEST(WrapComponents, NothingToPack) {
  G none;
  EXPECT_FALSE(WrapComponents(none.n, none.e, 100, 10).second);
  G one;
  int a = one.Node(100, 20), b = one.Node(100, 20);
  one.Edge(a, b);
  // The nodes lie much further apart than the width allows, but the edge makes them one part, and
  // a single part is left where it is.
  one.n[a].X = 50, one.n[b].X = 400;
  EXPECT_FALSE(WrapComponents(one.n, one.e, 100, 10).second);
  EXPECT_EQ(one.n[b].X, 400);
  // Two nodes in one cluster with no edge are one part.
  G cl;
  int c = cl.Cluster();
  cl.n[c].W = 500, cl.n[c].H = 50, cl.n[c].X = 250;
  int x = cl.Node(10, 10, c), y = cl.Node(10, 10, c);
  cl.n[x].X = 10, cl.n[y].X = 490;
  EXPECT_FALSE(WrapComponents(cl.n, cl.e, 100, 10).second);
}

TEST(WrapComponents, ThreePartsIntoTwoRows) {
  G g;
  for (int i = 0; i < 3; i++) {
    int v = g.Node(100, 30 + 10 * i);
    g.n[v].X = 50 + 140 * i;
    g.n[v].Y = 100;
  }
  // Each part is 100 wide. Two with a gap take 240 and fit into 250, while a third would need 380
  // and opens a new row. That row starts below the tallest box of the first, 40, plus the gap.
  auto [r, moved] = WrapComponents(g.n, g.e, 250, 40);
  ASSERT_TRUE(moved);
  EXPECT_EQ(r.Width, 240);
  EXPECT_EQ(g.n[0].X - 50, 0);
  EXPECT_EQ(g.n[1].X - 50, 140);
  EXPECT_EQ(g.n[2].X - 50, 0);
  EXPECT_EQ(g.n[2].Y - 25, 40 + 40);  // the first row is 40 high
  EXPECT_EQ(r.Height, 80 + 50);
  // Already stacked: no narrower packing.
  G stacked;
  for (int i = 0; i < 2; i++) {
    int v = stacked.Node(100, 30);
    stacked.n[v].X = 50;
    // The tops are at 0 and 70, so the two boxes already stand one above the other with the gap of
    // 40 between them, and wrapping cannot make the drawing narrower.
    stacked.n[v].Y = 15 + 70 * i;
  }
  EXPECT_FALSE(WrapComponents(stacked.n, stacked.e, 150, 40).second);
  EXPECT_EQ(stacked.n[1].Y, 85);
}

TEST(WrapComponents, WidePartsLabelsAndBends) {
  G g;
  int a = g.Node(300, 20), b = g.Node(20, 20), c = g.Node(20, 20), d = g.Node(20, 20);
  g.n[a].X = 150, g.n[b].X = 400, g.n[c].X = 700, g.n[d].X = 800;
  for (auto& n : g.n) n.Y = 10;
  // The edge c -> d bends out to x 1000 and carries a label further down.
  int e = g.Edge(c, d, 40, 20);
  g.e[e].Route = {700, 20, 0, 1000, 20, 1, 800, 20, 0};
  g.e[e].LabelX = 850, g.e[e].LabelY = 60;
  auto [r, moved] = WrapComponents(g.n, g.e, 200, 10);
  ASSERT_TRUE(moved);
  EXPECT_EQ(g.n[a].X, 150);   // alone on the first row
  EXPECT_EQ(g.n[b].X, 10);    // second row
  EXPECT_EQ(g.n[c].X, 10);    // third row: box from 690 to 1000
  // A part's extent includes the bends of its routes. This one spans 690 to 1000, so moving it to
  // the left edge takes 690 off each x: the bend goes to 310 and c from 700 to 10. At 310 it is
  // wider than the limit and still kept whole, which sets the total width.
  EXPECT_EQ(g.e[e].Route[3], 310);
  EXPECT_EQ(r.Width, 310);
  // The label started 50 below c's centre, at 60 against 10, and must keep that distance when its
  // part moves down.
  EXPECT_EQ(g.e[e].LabelY, g.n[c].Y + 50);
  // ShiftLayout moves labels of unlabelled edges too.
  G s;
  s.Node(1, 1);
  s.Edge(0, 0);
  ShiftLayout(s.n, s.e, 3, 4);
  EXPECT_EQ(s.e[0].LabelX, 3);
  EXPECT_EQ(s.n[0].Y, 4);
}

// ---- Seeded random nested graphs

G RandomNested(uint32_t seed, int nodes, int edges, bool dirs) {
  std::mt19937 rng(seed);
  G g;
  const char* all[] = {"TB", "BT", "LR", "RL", ""};
  std::vector<int> clusters;
  std::vector<int> depthOf;
  for (int i = 0; i < nodes; i++) {
    int parent = -1;
    // Parents are picked from clusters made earlier, so the nesting has no cycles. Clusters are
    // made down to depth 5 only, which puts the deepest plain nodes at depth 6.
    if (!clusters.empty() && rng() % 3 != 0) parent = clusters[rng() % clusters.size()];
    int d = parent < 0 ? 0 : depthOf[parent] + 1;
    int v;
    if (d < 6 && rng() % 4 == 0) {
      v = g.Cluster(parent, dirs ? all[rng() % 5] : "", 8, 24, 8);
      clusters.push_back(v);
    } else {
      v = g.Node(20 + rng() % 60, 20 + rng() % 30, parent);
    }
    depthOf.resize(g.n.size(), 0);
    depthOf[v] = d;
    g.n[v].Seq = static_cast<int>(rng() % 10);
  }
  for (int k = 0; k < edges; k++) {
    int a = static_cast<int>(rng() % g.n.size()), b = static_cast<int>(rng() % g.n.size());
    // Three of four draws that touch a cluster are dropped, so a graph may have fewer edges than
    // asked for. Self-loops and edges between a cluster and its own content can still come up, and
    // the checks have to skip them.
    if ((g.n[a].IsGroup || g.n[b].IsGroup) && rng() % 4 != 0) continue;
    g.Edge(a, b, rng() % 3 == 0 ? 30 : 0, 14);
  }
  return g;
}

// Whether one end contains the other.
bool Stray(const G& g, const CEdge& e) {
  for (int a : {e.Src, e.Dst}) {
    int other = a == e.Src ? e.Dst : e.Src;
    // The step bound ends the walk even if the parents form a cycle; the nesting built in these
    // tests is far shallower than 100.
    for (int c = g.n[other].Parent, steps = 0; c >= 0 && steps < 100; c = g.n[c].Parent, steps++)
      if (c == a) return true;
  }
  return false;
}

TEST(CompoundLayout, RandomNestedGraphs) {
  int ordered = 0, unordered = 0, sides[4] = {};
  for (uint32_t seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(seed);
    bool dirs = seed % 2 == 0;
    int size = seed % 3 == 0 ? 60 : 18;
    G g = RandomNested(seed, size, size + 4, dirs);
    // The copy is taken before the State writes its results, so the second run starts from the
    // same input. The stepwise calls and the single public call must then agree exactly.
    G again = g;
    const char* root = std::array{"TB", "BT", "LR", "RL"}[seed % 4];
    LayeredOptions opt = Opts();
    opt.Tracks = seed % 5 == 1;
    State s(g.n, g.e, root, opt);
    s.Prepare();
    CompoundResult r = s.Finish();
    (s.ordered ? ordered : unordered)++;
    for (const auto& p : s.ports) sides[p.side]++;
    CompoundResult r2 = again.Run(root, opt);
    EXPECT_EQ(r.Width, r2.Width);
    EXPECT_EQ(r.Height, r2.Height);
    for (size_t i = 0; i < g.n.size(); i++) {
      // Compares the bytes and not the values, so even a 0 in one run and a -0 in the other would
      // fail.
      EXPECT_EQ(std::memcmp(&g.n[i].X, &again.n[i].X, sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(&g.n[i].Y, &again.n[i].Y, sizeof(double)), 0);
    }
    for (size_t i = 0; i < g.e.size(); i++) EXPECT_EQ(g.e[i].Route, again.e[i].Route);
    if (::testing::Test::HasFailure()) std::fprintf(stderr, "%s", testutil::CompoundSvg(s, r).c_str());

    for (size_t i = 0; i < g.n.size(); i++) {
      const CNode& n = g.n[i];
      ASSERT_FALSE(std::isnan(n.X) || std::isnan(n.Y) || std::isnan(n.W) || std::isnan(n.H));
      if (n.Parent >= 0) {
        EXPECT_TRUE(Inside(n, g.n[n.Parent], 1e-6)) << i;
      }
    }
    for (const compound::level& lv : s.levels)
      for (size_t i = 0; i < lv.items.size(); i++)
        for (size_t j = i + 1; j < lv.items.size(); j++) {
          const CNode &p = g.n[lv.items[i]], &q = g.n[lv.items[j]];
          // Two boxes are apart when their centres are at least half the sum of their sizes away
          // on either axis. Only items of the same level are compared, as a cluster rightly
          // overlaps its own members.
          bool apart = std::fabs(p.X - q.X) >= (p.W + q.W) / 2 - 1e-6 ||
                       std::fabs(p.Y - q.Y) >= (p.H + q.H) / 2 - 1e-6;
          EXPECT_TRUE(apart) << lv.items[i] << " " << lv.items[j];
        }
    for (size_t i = 0; i < g.e.size(); i++) {
      const CEdge& e = g.e[i];
      if (e.Src == e.Dst || Stray(g, e)) continue;
      ASSERT_GE(e.Route.size(), 6u) << i;
      for (double v : e.Route) ASSERT_FALSE(std::isnan(v));
      EXPECT_TRUE(OnBorder(g.n[e.Src], e.Route[0], e.Route[1])) << i;
      EXPECT_TRUE(OnBorder(g.n[e.Dst], e.Route[e.Route.size() - 3], e.Route[e.Route.size() - 2]))
          << i;
    }
    for (const compound::level& lv : s.levels)
      for (int k : lv.ports) {
        // The port point is relative to the cluster's box, so the level's corner is added to it.
        // The joined route must have a point there, and that place must lie on the cluster's
        // border; a gap between the pieces would show up here.
        const compound::portEdge& p = s.ports[k];
        const std::vector<double>& r = g.e[p.e].Route;
        bool passes = false;
        for (size_t j = 0; j + 2 < r.size(); j += 3)
          passes = passes || (std::fabs(r[j] - (p.px + lv.x)) <= 0.5 &&
                              std::fabs(r[j + 1] - (p.py + lv.y)) <= 0.5);
        EXPECT_TRUE(passes) << "edge " << p.e << " cluster " << lv.id;
        EXPECT_TRUE(OnBorder(g.n[lv.id], p.px + lv.x, p.py + lv.y)) << p.e;
      }
  }
  // Checks the reach of the random graphs and not the layout: the seeds together must produce both
  // kinds of state and ports on all four sides. A change to the generator can break this without
  // any change in the layout.
  EXPECT_GT(ordered, 0);
  EXPECT_GT(unordered, 0);
  for (int side = 0; side < 4; side++) EXPECT_GT(sides[side], 0) << side;
}

}  // namespace
}  // namespace quilan::layout

namespace quilan::layout {
namespace {

// Whether a is c or one of c's enclosing clusters.
bool Encloses(const G& g, int a, int c) {
  // The walk starts at c itself, so a node encloses itself. RankedIn relies on this when an edge
  // ends at the very cluster it is testing.
  for (int steps = 0; c >= 0 && steps < 100; c = g.n[c].Parent, steps++)
    if (c == a) return true;
  return false;
}

// The direction the edge's ends are ranked in: that of the nearest cluster holding both.
Dir RankedIn(const G& g, const CEdge& e, const Dir& root) {
  // Climbs from the source's parent and skips clusters that do not hold the target as well as
  // those with an empty direction, which follow a level further out. Without a match the root
  // direction applies.
  for (int c = g.n[e.Src].Parent, steps = 0; c >= 0 && steps < 100; c = g.n[c].Parent, steps++)
    if (Encloses(g, c, e.Dst) && !g.n[c].Dir.empty()) return g.n[c].Dir;
  return root;
}

TEST(CompoundLayout, InvariantsOverNamedGraphs) {
  struct Named {
    const char* name;
    // True only when the edges have no cycle. The rank check at the end needs this, because on a
    // cycle at least one edge has to run against the direction.
    bool dag;
    G g;
  };
  std::vector<Named> cases;
  auto add = [&](const char* name, bool dag) -> G& {
    cases.push_back({name, dag, {}});
    // The reference points into the vector and is lost when the next case is pushed, so each graph
    // is finished in its own block before add is called again.
    return cases.back().g;
  };
  {
    G& g = add("chain", true);
    for (int i = 0; i < 5; i++) g.Node(40, 30);
    for (int i = 0; i + 1 < 5; i++) g.Edge(i, i + 1);
  }
  {
    G& g = add("diamond", true);
    for (int i = 0; i < 4; i++) g.Node(40, 30);
    g.Edge(0, 1), g.Edge(0, 2), g.Edge(1, 3), g.Edge(2, 3);
  }
  {
    G& g = add("fan", true);
    g.Node(200, 30);
    for (int i = 1; i <= 12; i++) g.Edge(0, g.Node(30, 20));
  }
  {
    G& g = add("parallel and opposite", false);
    g.Node(40, 30), g.Node(40, 30), g.Node(40, 30);
    g.Edge(0, 1), g.Edge(0, 1), g.Edge(1, 0), g.Edge(1, 2, 30, 14);
  }
  {
    G& g = add("labelled long edges", true);
    for (int i = 0; i < 4; i++) g.Node(60, 30);
    g.Edge(0, 1, 30, 14), g.Edge(1, 2), g.Edge(2, 3), g.Edge(0, 3, 50, 14), g.Edge(0, 2, 40, 14);
  }
  {
    G& g = add("tall and short", true);
    // Boxes 20 and 80 high both act as sources here. The edge from s to w must still start at s's
    // own border, and f must lie below the bottom of the tall t.
    int s = g.Node(40, 20), t = g.Node(100, 80), w = g.Node(300, 80), f = g.Node(40, 20);
    g.Edge(s, f), g.Edge(t, w), g.Edge(s, w), g.Edge(t, f);
  }
  {
    G& g = add("cycle", false);
    for (int i = 0; i < 4; i++) g.Node(40, 30);
    for (int i = 0; i < 4; i++) g.Edge(i, (i + 1) % 4);
  }
  {
    G& g = add("one cluster", true);
    int in = g.Node(40, 30), c = g.Cluster();
    int a = g.Node(40, 30, c), b = g.Node(40, 30, c), out = g.Node(40, 30);
    g.Edge(in, a), g.Edge(a, b), g.Edge(b, out), g.Edge(in, out);
  }
  {
    G& g = add("nested three deep", true);
    int c1 = g.Cluster(), c2 = g.Cluster(c1), c3 = g.Cluster(c2);
    int top = g.Node(40, 30), a = g.Node(40, 30, c1), b = g.Node(40, 30, c2), d = g.Node(40, 30, c3);
    int e = g.Node(40, 30, c3), bottom = g.Node(40, 30);
    g.Edge(top, d), g.Edge(d, e), g.Edge(a, b), g.Edge(e, bottom), g.Edge(top, a);
  }
  {
    G& g = add("sibling clusters crossing", true);
    int c1 = g.Cluster(), c2 = g.Cluster();
    std::vector<int> up, down;
    for (int i = 0; i < 3; i++) up.push_back(g.Node(40, 30, c1));
    for (int i = 0; i < 3; i++) down.push_back(g.Node(40, 30, c2));
    for (int i = 0; i < 3; i++) g.Edge(up[i], down[2 - i]), g.Edge(up[i], down[i]);
  }
  {
    G& g = add("sideways cluster", true);
    int c = g.Cluster(-1, "LR");
    int top = g.Node(40, 30), a = g.Node(40, 30, c), b = g.Node(40, 30, c), d = g.Node(40, 30, c);
    // The last edge ends at the cluster itself and is ranked top to bottom at the root, while the
    // edges inside are ranked left to right, so this one graph uses both branches of the rank
    // check.
    g.Edge(a, b), g.Edge(b, d), g.Edge(top, c);
  }
  {
    G& g = add("random", true);
    std::mt19937 rng(11);
    for (int i = 0; i < 40; i++) g.Node(30 + rng() % 50, 20 + rng() % 40);
    for (int k = 0; k < 60; k++) {
      // The target id is larger than the source id, which rules out cycles. Draws that pass the
      // last node are skipped, so fewer than 60 edges may result.
      int a = static_cast<int>(rng() % 40), b = a + 1 + static_cast<int>(rng() % 6);
      if (b < 40) g.Edge(a, b, k % 5 == 0 ? 30 : 0, 14);
    }
  }
  cases.push_back({"random nested", false, RandomNested(7, 40, 44, false)});

  for (Named& c : cases) {
    SCOPED_TRACE(c.name);
    G& g = c.g;
    State s(g.n, g.e, "TB", Opts());
    s.Prepare();
    CompoundResult r = s.Finish();
    std::string picture = testutil::CompoundSvg(s, r);
    const int N = static_cast<int>(g.n.size());
    for (int i = 0; i < N; i++) {
      const CNode& v = g.n[i];
      ASSERT_FALSE(std::isnan(v.X) || std::isnan(v.Y));
      // Clusters contain their members.
      if (v.Parent >= 0) {
        EXPECT_TRUE(Inside(v, g.n[v.Parent])) << i << "\n" << picture;
      }
      // No two boxes overlap unless one holds the other.
      for (int j = i + 1; j < N; j++) {
        // A cluster and anything inside it overlap by design. The other pairs are checked across
        // the whole graph, even when the two nodes sit in different clusters.
        if (Encloses(g, i, j) || Encloses(g, j, i)) continue;
        const CNode& u = g.n[j];
        bool apart = std::fabs(v.X - u.X) >= (v.W + u.W) / 2 - 1e-6 ||
                     std::fabs(v.Y - u.Y) >= (v.H + u.H) / 2 - 1e-6;
        EXPECT_TRUE(apart) << i << " " << j << "\n" << picture;
      }
    }
    for (size_t i = 0; i < g.e.size(); i++) {
      const CEdge& e = g.e[i];
      if (e.Src == e.Dst || Stray(g, e)) continue;
      // Every edge is drawn from its source's border to its target's.
      const auto& p = e.Route;
      ASSERT_GE(p.size(), 6u) << i;
      for (double x : p) ASSERT_FALSE(std::isnan(x));
      EXPECT_TRUE(OnBorder(g.n[e.Src], p[0], p[1])) << i << "\n" << picture;
      EXPECT_TRUE(OnBorder(g.n[e.Dst], p[p.size() - 3], p[p.size() - 2])) << i << "\n" << picture;
      // Along no other node's box.
      for (size_t k = 0; k + 5 < p.size(); k += 3)
        for (int v = 0; v < N; v++) {
          // Routes have to pass through cluster boxes to reach the nodes inside, so only plain
          // nodes are obstacles, and an edge may touch its own two ends.
          if (g.n[v].IsGroup || v == e.Src || v == e.Dst) continue;
          const CNode& n = g.n[v];
          EXPECT_LE(testutil::DepthInBox(p[k], p[k + 1], p[k + 3], p[k + 4], n.X, n.Y, n.W, n.H), 1e-6)
              << "edge " << i << " node " << v << "\n" << picture;
        }
      // Ranks respected: an acyclic graph's edges run with the direction they are ranked in.
      if (!c.dag) continue;
      const CNode &a = g.n[e.Src], &b = g.n[e.Dst];
      // These graphs use only TB and LR, so the other branch stands for TB alone. A case with BT
      // or RL would need a comparison the other way round. The facing borders are compared, not
      // the centres, so ranks may not overlap at all.
      if (RankedIn(g, e, "TB") == "LR") {
        EXPECT_GE(b.X - b.W / 2, a.X + a.W / 2) << i << "\n" << picture;
      } else {
        EXPECT_GE(b.Y - b.H / 2, a.Y + a.H / 2) << i << "\n" << picture;
      }
    }
  }
}

}  // namespace
}  // namespace quilan::layout
