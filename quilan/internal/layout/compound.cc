/*
 * Lays out a graph with nested clusters one level at a time and joins the pieces into whole
 * routes. Prepare turns the cluster tree into levels, outer before inner, and gives an edge one
 * port for each cluster border it crosses. Finish then runs layoutLevels, which works from the
 * innermost level outwards, because a level needs the sizes and port positions of the clusters in
 * it. Further runs are tried when crossings remain, and snapshot and restore bring back the
 * earlier result if they do not help. CompoundLayout drives the two steps, and results land in the
 * caller's nodes and edges.
 */
#include "quilan/internal/layout/compound.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

namespace quilan::layout {

namespace {

// Stands for "no key" or "no hint". It is unequal even to itself, so such values are tested with
// isnan.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// SAME is how close two route points must be on both axes to count as one. RUN_TOLERANCE is how
// far a route may drift sideways and still count as running straight. LOOP_GAP separates a node's
// right side from its self-loop label.
constexpr double SAME = 0.01, RUN_TOLERANCE = 0.5, LOOP_GAP = 28;

bool vertical(std::string_view d) { return d == "TB" || d == "BT"; }
bool flipped(std::string_view d) { return d == "BT" || d == "RL"; }
[[maybe_unused]] bool validDir(std::string_view d) {
  return d == "TB" || d == "BT" || d == "LR" || d == "RL";
}

// NaN equals NaN; otherwise the bits must match, so 0 and -0 differ.
bool sameValue(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

}  // namespace

// The side where the flow enters; the opposite side is where it leaves. Anything but the three
// tested directions is taken as RL.
Side startSide(std::string_view dir) {
  if (dir == "BT") return SideBottom;
  if (dir == "LR") return SideLeft;
  if (dir == "TB") return SideTop;
  return SideRight;
}

// Tracks wins when both Tracks and Straight are set.
Style StyleOf(const LayeredOptions& opt) {
  if (opt.Tracks) return StyleStepped;
  if (opt.Straight) return StyleLinear;
  return StyleCurved;
}

// Text that is not one of the four directions falls back to TB, so the result satisfies the
// assertion in Prepare.
Dir Direction(std::string_view text) {
  if (validDir(text)) return Dir(text);
  return "TB";
}

CNode Cnode(double w, double h) {
  CNode c;
  c.W = w;
  c.H = h;
  return c;
}

namespace compound {

// The pointer lists refer into the two vectors, so this must run after the last node and edge is
// added: growth could move the elements and leave the pointers dangling.
void LevelInput::Link() {
  np.clear();
  ep.clear();
  np.reserve(nodes.size());
  ep.reserve(edges.size());
  for (LNode& n : nodes) np.push_back(&n);
  for (LEdge& e : edges) ep.push_back(&e);
}

State::State(std::span<CNode> nodes, std::span<CEdge> edges, const Dir& rootDir,
             const LayeredOptions& opt)
    : nodes(nodes), edges(edges), rootDir(rootDir), opt(opt) {}

// Tells whether the edge's real end lies inside member m rather than being m itself. It expects m
// to be on the path from that end up to the level, and does not check it. When true, the edge also
// has a port on m's own border.
bool State::endBelow(int m, int e, bool out) const {
  return nodes[m].IsGroup && (out ? edges[e].Src : edges[e].Dst) != m;
}

// Builds the state that the layout runs share, and also edits the caller's graph: bad parents
// become -1, clusters get a new Seq, and edges over the port budget are moved to outer ends.
void State::Prepare() {
  const int N = static_cast<int>(nodes.size());
  const int M = static_cast<int>(edges.size());
  assert(validDir(rootDir));
#ifndef NDEBUG
  for (const CNode& n : nodes) assert(n.Dir.empty() || validDir(n.Dir));
  for (const CEdge& e : edges) assert(e.Src >= 0 && e.Src < N && e.Dst >= 0 && e.Dst < N);
#endif
  sided = false;
  // 1. Hierarchy.
  std::vector<std::vector<int>> children(N);
  levels.clear();
  levels.push_back({});
  levels[0].id = -1;
  levels[0].dir = rootDir;
  for (int i = 0; i < N; i++) {
    int p = nodes[i].Parent;
    // A parent that is out of range, the node itself, or not a group is dropped, and the node goes
    // to the top level.
    if (p >= 0 && p < N && p != i && nodes[p].IsGroup) {
      children[p].push_back(i);
    } else {
      nodes[i].Parent = -1;
      levels[0].items.push_back(i);
    }
  }
  // 2. Levels, breadth first; nodes on or below a parent cycle go to the top afterwards.
  levelOf.assign(N, -1);
  depth.assign(N, 0);
  std::vector<uint8_t> placed(N, 0);
  // Kept outside walk, so a second call goes on with the levels added since the first and does not
  // repeat the earlier ones.
  size_t qi = 0;
  auto newLevel = [&](int c, const Dir& dir) {
    level lv;
    lv.id = c;
    lv.dir = nodes[c].Dir.empty() ? dir : nodes[c].Dir;
    // The parent is checked again because a cut cycle changes it. If A and B are each other's
    // parent, A is moved to the top and B is placed under it; A is still in B's child list, but
    // its parent is now -1, so it is not placed twice.
    for (int v : children[c])
      if (nodes[v].Parent == c) lv.items.push_back(v);
    levelOf[c] = static_cast<int>(levels.size());
    levels.push_back(std::move(lv));
  };
  auto walk = [&] {
    for (; qi < levels.size(); qi++) {
      // Copies, not references: newLevel appends to levels, which may move the whole list in
      // memory.
      const int id = levels[qi].id;
      const Dir dir = levels[qi].dir;
      for (size_t k = 0; k < levels[qi].items.size(); k++) {
        int v = levels[qi].items[k];
        placed[v] = 1;
        depth[v] = id < 0 ? 0 : depth[id] + 1;
        if (nodes[v].IsGroup) newLevel(v, dir);
      }
    }
  };
  walk();
  // Whatever the walk did not reach hangs on a parent cycle. The first such node is cut loose, and
  // walking from it at once places what lies below, so those nodes keep their parents. Level 0 has
  // already been walked, hence depth and placed are set by hand.
  for (int i = 0; i < N; i++) {
    if (placed[i]) continue;
    nodes[i].Parent = -1;
    depth[i] = 0;
    placed[i] = 1;
    levels[0].items.push_back(i);
    if (nodes[i].IsGroup) {
      newLevel(i, rootDir);
      walk();
    }
  }
  // 3. Sequence: a cluster takes its members' least Seq, innermost first.
  for (size_t l = levels.size(); l-- > 1;) {
    const level& lv = levels[l];
    if (lv.items.empty()) continue;
    int least = nodes[lv.items[0]].Seq;
    for (int v : lv.items) least = std::min(least, nodes[v].Seq);
    nodes[lv.id].Seq = least;
  }
  for (level& lv : levels)
    std::stable_sort(lv.items.begin(), lv.items.end(), [&](int a, int b) {
      return nodes[a].Seq != nodes[b].Seq ? nodes[a].Seq < nodes[b].Seq : a < b;
    });

  // 4. Border budget.
  total = 0;
  // Counts the borders an edge crosses. From a node two clusters deep to one in a different
  // cluster one deep, the count is 1 to even the depths plus 2 to reach the top, so 3. An edge
  // that would exceed MAX_PORTS is tied to the two outermost ancestors instead, which share a
  // level and need no port; a later edge with a smaller count may still fit.
  for (CEdge& E : edges) {
    int a = E.Src, b = E.Dst, count = 0;
    while (depth[b] < depth[a]) a = parent(a), count++;
    while (depth[b] > depth[a]) b = parent(b), count++;
    if (a == b) continue;
    while (parent(a) != parent(b)) a = parent(a), b = parent(b), count += 2;
    if (total + count <= MAX_PORTS) {
      total += count;
    } else {
      E.Src = a;
      E.Dst = b;
    }
  }

  // 5. Level edges, ports, strays and loops.
  ports.clear();
  ports.reserve(total);
  strays.clear();
  loops.clear();
  std::vector<int> aPath, bPath;
  for (int e = 0; e < M; e++) {
    CEdge& E = edges[e];
    E.Route.clear();
    if (E.Src == E.Dst) {
      loops.push_back(e);
      continue;
    }
    int a = E.Src, b = E.Dst;
    aPath.clear();
    bPath.clear();
    while (depth[b] < depth[a]) aPath.push_back(a), a = parent(a);
    while (depth[b] > depth[a]) bPath.push_back(b), b = parent(b);
    // One end contains the other, so there is no level where they meet as two members. Finish
    // draws such an edge as a straight line.
    if (a == b) {
      strays.push_back(e);
      continue;
    }
    while (parent(a) != parent(b)) {
      aPath.push_back(a), a = parent(a);
      bPath.push_back(b), b = parent(b);
    }
    levelOfCluster(parent(a)).edges.push_back({e, a, b});
    // Adds one port for each cluster left or entered. The port belongs to the level holding inner
    // and is found there by edge and direction, which is how the outer level, the inner level and
    // the final route reach the same port.
    auto addPorts = [&](const std::vector<int>& path, bool out) {
      for (int inner : path) {
        level& lv = levelOfCluster(parent(inner));
        int k = static_cast<int>(ports.size());
        ports.push_back({e, inner, out, SideTop, NaN, 0, 0, {}});
        lv.ports.push_back(k);
        lv.portOf.add(portKey(e, out), k);
      }
    };
    addPorts(aPath, true);
    addPorts(bPath, false);
  }
  // Slot j holds the route of the level's edge j, so the two lists must stay the same length.
  for (level& lv : levels) lv.routes.assign(lv.edges.size(), {});

  // 6. Modes.
  ordered = total >= 2 && total <= MAX_ORDERED_PORTS && M <= MAX_ORDERED_EDGES;
  flat = ordered && levels.size() > 1;
  for (const level& lv : levels) flat = flat && lv.dir == rootDir;
  key.assign(N, NaN);
  flatCrossings = 0;
  keyed = false;
  hasFar = false;
  if (!flat) return;

  // 7. The whole graph without clusters, order only, seeds the order inside the levels.
  const bool vert = vertical(rootDir);
  std::vector<int> group(N, -1), flatNode(N, -1);
  Groups G;
  // Numbers all groups before linking them, since a parent may have a higher index than its child.
  for (int i = 0; i < N; i++)
    if (nodes[i].IsGroup) group[i] = static_cast<int>(G.Parent.size()), G.Parent.push_back(-1);
  for (int i = 0; i < N; i++)
    if (nodes[i].IsGroup && parent(i) >= 0) G.Parent[group[i]] = group[parent(i)];
  std::vector<LNode> ln;
  for (int i = 0; i < N; i++) {
    if (nodes[i].IsGroup) continue;
    flatNode[i] = static_cast<int>(ln.size());
    LNode n;
    // The layered layout works in a frame where ranks go down, so width and height trade places
    // when the flow is horizontal. The results are turned back in layoutLevels.
    n.W = vert ? nodes[i].W : nodes[i].H;
    n.H = vert ? nodes[i].H : nodes[i].W;
    n.Kind = KindNode;
    n.Hint = NaN;
    n.Key = NaN;
    ln.push_back(n);
    G.Of.push_back(parent(i) >= 0 ? group[parent(i)] : -1);
  }
  flatEdge.assign(M, -1);
  flatEdges.clear();
  for (int e = 0; e < M; e++) {
    const CEdge& E = edges[e];
    // Self-loops and edges that end at a cluster have no plain node at both ends. They keep -1 in
    // flatEdge, which farHint checks.
    if (E.Src == E.Dst || nodes[E.Src].IsGroup || nodes[E.Dst].IsGroup) continue;
    flatEdge[e] = static_cast<int>(flatEdges.size());
    LEdge le;
    le.Tail = flatNode[E.Src];
    le.Head = flatNode[E.Dst];
    le.Minlen = E.Minlen;
    le.LabelW = vert ? E.LabelW : E.LabelH;
    le.LabelH = vert ? E.LabelH : E.LabelW;
    flatEdges.push_back(le);
  }
  std::vector<LNode*> np;
  std::vector<LEdge*> ep;
  for (LNode& n : ln) np.push_back(&n);
  for (LEdge& le : flatEdges) ep.push_back(&le);
  LayeredOptions o = opt;
  o.Groups = &G;
  o.OrderOnly = true;
  LayeredResult r = Layered(np, ep, o);
  layeredRuns++;
  flatCrossings = std::min(r.Crossings, r.Declared);
  // Keys: a node's flat x; a cluster's the mean over the plain nodes below it.
  std::vector<double> sum(N, 0);
  std::vector<int> count(N, 0);
  last.assign(N, -1);
  for (int i = 0; i < N; i++)
    if (flatNode[i] >= 0) key[i] = ln[flatNode[i]].X;
  // Sums and counts are carried up rather than means, so each plain node weighs the same. Nodes at
  // 10 and 20 beside a nested cluster with one node at 60 give 90 / 3 = 30. A cluster without
  // plain nodes keeps a NaN key. last collects the deepest rank found inside.
  for (size_t l = levels.size(); l-- > 1;) {
    const int c = levels[l].id;
    for (int v : levels[l].items) {
      if (nodes[v].IsGroup) {
        sum[c] += sum[v];
        count[c] += count[v];
        last[c] = std::max(last[c], last[v]);
      } else {
        sum[c] += key[v];
        count[c]++;
        last[c] = std::max(last[c], ln[flatNode[v]].Rank);
      }
    }
    if (count[c] > 0) key[c] = sum[c] / count[c];
  }
  hasFar = true;
}

// Estimates where an edge leaving by the cluster's end side should cross the border, from its path
// in the flat pre-layout. Other ports get NaN.
double State::farHint(const level& lv, const portEdge& p) const {
  if (!hasFar || lv.id < 0 || !p.out || flatEdge[p.e] < 0) return NaN;
  if (p.side != opposite(startSide(lv.dir))) return NaN;
  const CEdge& E = edges[p.e];
  double inside = key[E.Src], outside = 0;
  const std::vector<double>& pts = flatEdges[flatEdge[p.e]].Points;
  const double lastRank = last[lv.id];
  // Points here are read as pairs of rank and cross position. The position on the cluster's last
  // rank decides, and the one on the next rank only breaks near ties: 120 inside and 300 outside
  // give 120.0003. Without a point on the last rank, the source's key is used.
  for (size_t k = 0; k + 1 < pts.size(); k += 2) {
    if (pts[k] == lastRank) inside = pts[k + 1];
    if (pts[k] == lastRank + 1) outside = pts[k + 1];
  }
  return inside + outside * 0.000001;
}

// Turns a level into input for the layered layout: first the items, then a dummy node for each
// port on the start or end side. Unsized, it gives only the shape, enough for ranking. Sized, it
// reads the box sizes and port positions of inner clusters, so those levels must be laid out
// first.
State::Built State::build(const level& lv, bool sized) {
  const bool vert = vertical(lv.dir);
  const Side start = startSide(lv.dir), end = opposite(start);
  Built b;
  b.in = std::make_shared<LevelInput>();
  LevelInput& in = *b.in;
  // Scratch that maps a node to its place in this level. Only the entries of the level's own items
  // are rewritten, so the others may be left from another level.
  local.resize(nodes.size());
  const int I = static_cast<int>(lv.items.size());
  in.nodes.reserve(lv.items.size() + lv.ports.size());
  in.edges.reserve(lv.edges.size() + lv.ports.size());
  in.nodes.resize(I);
  for (int i = 0; i < I; i++) {
    const int v = lv.items[i];
    const CNode& c = nodes[v];
    local[v] = i;
    LNode& n = in.nodes[i];
    if (sized) {
      n.W = vert ? c.W : c.H;
      n.H = vert ? c.H : c.W;
    }
    n.Kind = KindNode;
    n.Hint = NaN;
    n.Key = keyed ? key[v] : NaN;
    n.Span = c.IsGroup ? std::min(c.Span, n.W - 2 * c.PadX) : c.Span;
    n.Pin = 0;
  }
  // The offset of an edge's end at member m along the level's cross axis, when the end lies
  // below m and so passes m's own port.
  auto endAt = [&](int m, int e, bool out, double& dx, bool& fixed) {
    dx = 0;
    fixed = false;
    if (!endBelow(m, e, out)) return;
    const level& ml = levels[levelOf[m]];
    const portEdge& q = ports[ml.portOf.at(portKey(e, out))];
    fixed = true;
    // Measured from the member's centre: a port at 150 on a cluster 200 wide gives 50.
    if (sized) dx = vert ? q.px - nodes[m].W / 2 : q.py - nodes[m].H / 2;
  };
  in.edges.resize(lv.edges.size());
  for (size_t j = 0; j < lv.edges.size(); j++) {
    const levelEdge& le = lv.edges[j];
    const CEdge& E = edges[le.e];
    LEdge& L = in.edges[j];
    L.Tail = local[le.a];
    L.Head = local[le.b];
    L.Minlen = E.Minlen;
    if (sized) {
      L.LabelW = vert ? E.LabelW : E.LabelH;
      L.LabelH = vert ? E.LabelH : E.LabelW;
      endAt(le.a, le.e, true, L.TailDx, L.TailFixed);
      endAt(le.b, le.e, false, L.HeadDx, L.HeadFixed);
    }
  }
  b.dummies.assign(lv.ports.size(), -1);
  for (size_t k = 0; k < lv.ports.size(); k++) {
    const portEdge& p = ports[lv.ports[k]];
    // An outer level that flows another way can hand down a side across this level's flow, such as
    // left for TB. No rank lies there, so the port gets no dummy and its member is pinned towards
    // that side instead.
    if (p.side != start && p.side != end) {
      in.nodes[local[p.inner]].Pin = (p.side == SideTop || p.side == SideLeft) ? -1 : 1;
      continue;
    }
    const int node = static_cast<int>(in.nodes.size());
    b.dummies[k] = node;
    // Made in place: the lists have room for every port.
    LNode& n = in.nodes.emplace_back();
    n.Kind = p.side == start ? KindStartPort : KindEndPort;
    const CEdge& E = edges[p.e];
    // The port is keyed by the edge's far end, so that it lines up with where the edge is going or
    // coming from.
    n.Key = keyed ? key[p.out ? E.Dst : E.Src] : NaN;
    // A hint measured from a finished run takes precedence over the estimate from the flat
    // pre-layout.
    n.Hint = !std::isnan(p.hint) ? p.hint : (keyed && hasFar ? farHint(lv, p) : NaN);
    // Port edges follow the level's own edges, in port order and without the ports that have no
    // dummy. layoutLevels counts through them in this same order.
    LEdge& L = in.edges.emplace_back();
    L.Minlen = 1;
    double dx;
    bool fixed;
    endAt(p.inner, p.e, p.out, dx, fixed);
    if (p.out) {
      L.Tail = local[p.inner];
      L.Head = node;
      L.TailDx = dx;
      L.TailFixed = fixed;
    } else {
      L.Tail = node;
      L.Head = local[p.inner];
      L.HeadDx = dx;
      L.HeadFixed = fixed;
    }
  }
  in.Link();
  return b;
}

// Runs the layered layout, or reuses an earlier result for the same level and input. On a match,
// in is replaced by the stored input that holds the finished positions, so the caller must read it
// only after this returns.
LayeredResult State::layOut(const level& lv, std::shared_ptr<LevelInput>& in) {
  if (!ordered) {
    layeredRuns++;
    return Layered(in->np, in->ep, opt);
  }
  // Layered reads hints only through their order, so the key holds each hint's place among
  // the level's distinct hints: hints that differ but sort alike lay the level out alike.
  std::vector<double>& hints = hintRoom;
  hints.clear();
  for (const LNode& n : in->nodes)
    if (!std::isnan(n.Hint)) hints.push_back(n.Hint);
  std::sort(hints.begin(), hints.end());
  hints.erase(std::unique(hints.begin(), hints.end()), hints.end());
  // Hints 12.5, 40, 40 and 7 become 1, 2, 2 and 0. NaN stays NaN.
  auto place = [&](double h) {
    if (std::isnan(h)) return h;
    return static_cast<double>(std::lower_bound(hints.begin(), hints.end(), h) - hints.begin());
  };
  // The factors must equal the number of values listed per node and per edge in the loops below,
  // since the writes through w are not bounds-checked.
  const size_t count = 7 * in->nodes.size() + 9 * in->edges.size();
  auto given = std::make_unique_for_overwrite<double[]>(count);
  double* w = given.get();
  for (const LNode& n : in->nodes)
    for (double d : {n.W, n.H, static_cast<double>(n.Kind), n.Pin, place(n.Hint), n.Key, n.Span})
      *w++ = d;
  for (const LEdge& e : in->edges)
    for (double d : {static_cast<double>(e.Tail), static_cast<double>(e.Head),
                     static_cast<double>(e.Minlen), e.LabelW, e.LabelH, e.TailDx, e.HeadDx,
                     e.TailFixed ? 1.0 : 0.0, e.HeadFixed ? 1.0 : 0.0})
      *w++ = d;
  std::vector<layoutOf>& records = laid[lv.id];
  for (const layoutOf& r : records) {
    if (r.count != count) continue;
    bool same = true;
    for (size_t k = 0; k < count && same; k++) same = sameValue(r.given[k], given[k]);
    if (same) {
      in = r.in;
      return r.size;
    }
  }
  layeredRuns++;
  // Orient and Rank read only the kinds, the ends, the lengths and which edges have labels:
  // when those match an earlier layout of the level, its ranks stand.
  LayeredOptions o = opt;
  if (!records.empty()) {
    const LevelInput& was = *records.front().in;
    bool same = was.nodes.size() == in->nodes.size() && was.edges.size() == in->edges.size();
    for (size_t k = 0; same && k < in->nodes.size(); k++)
      same = was.nodes[k].Kind == in->nodes[k].Kind;
    for (size_t k = 0; same && k < in->edges.size(); k++) {
      const LEdge &a = was.edges[k], &b = in->edges[k];
      same = a.Tail == b.Tail && a.Head == b.Head && a.Minlen == b.Minlen &&
             (a.LabelW > 0) == (b.LabelW > 0);
    }
    if (same) {
      // Ranked tells Layered that ranks are given, so both the ranks and the reversed flags must
      // be copied before the call.
      for (size_t k = 0; k < in->nodes.size(); k++) in->nodes[k].Rank = was.nodes[k].Rank;
      for (size_t k = 0; k < in->edges.size(); k++) in->edges[k].Reversed = was.edges[k].Reversed;
      o.Ranked = true;
    }
  }
  LayeredResult size = Layered(in->np, in->ep, o);
  // The record shares ownership of the input, so its nodes and points stay alive after the caller
  // drops its own copy.
  records.push_back({std::move(given), count, in, size});
  return size;
}

// One full pass: choose port sides, lay out the levels, place them, then join the routes. It can
// be repeated, because positions and routes are written afresh; what differs between runs is keyed
// and the ports' hints.
void State::layoutLevels() {
  // A. Port sides, outermost first; a side chosen outside is handed down the edge's borders.
  // The sides follow from the levels' shapes alone, so a later pass finds them set.
  for (size_t l = 0; !sided && l < levels.size(); l++) {
    const level& lv = levels[l];
    for (int k : lv.ports) {
      const portEdge& p = ports[k];
      if (!endBelow(p.inner, p.e, p.out)) continue;
      ports[levels[levelOf[p.inner]].portOf.at(portKey(p.e, p.out))].side = p.side;
    }
    bool below = false;
    for (const levelEdge& le : lv.edges)
      below = below || endBelow(le.a, le.e, true) || endBelow(le.b, le.e, false);
    // No member of this level has an edge end below it, so there is no side to choose and the
    // ranking can be skipped.
    if (!below) continue;
    Built b = build(lv, false);
    Orient(b.in->np, b.in->ep);
    Rank(b.in->np, b.in->ep, 1);
    const Side start = startSide(lv.dir), end = opposite(start);
    for (size_t j = 0; j < lv.edges.size(); j++) {
      const levelEdge& le = lv.edges[j];
      // In TB an edge normally leaves its source cluster at the bottom and enters the target at
      // the top. When ranking reverses it, it leaves at the top and enters at the bottom.
      const bool rev = b.in->edges[j].Reversed;
      if (endBelow(le.a, le.e, true))
        ports[levels[levelOf[le.a]].portOf.at(portKey(le.e, true))].side = rev ? start : end;
      if (endBelow(le.b, le.e, false))
        ports[levels[levelOf[le.b]].portOf.at(portKey(le.e, false))].side = rev ? end : start;
    }
  }
  sided = true;
  // B. Level layouts, innermost first.
  for (size_t l = levels.size(); l-- > 0;) {
    level& lv = levels[l];
    const bool vert = vertical(lv.dir), flip = flipped(lv.dir);
    Built b = build(lv, true);
    LayeredResult r = layOut(lv, b.in);
    // Taken after layOut, which may have swapped the input for a stored one.
    const LevelInput& in = *b.in;
    const double contentW = vert ? r.Width : r.Height, contentH = vert ? r.Height : r.Width;
    const double h = r.Height;
    double padX = 0, padTop = 0, padBottom = 0, minW = 0;
    if (lv.id >= 0) {
      const CNode& g = nodes[lv.id];
      padX = g.PadX, padTop = g.PadTop, padBottom = g.PadBottom, minW = g.MinW;
    }
    const double boxW = std::max(2 * padX + contentW, minW);
    const double boxH = contentH + padTop + padBottom;
    // Half of this goes on each side of the content. Content 100 wide with padding 10 and minimum
    // width 200 gives a spare of 100, so it is shifted by 50; without the minimum, the shift is
    // 10, the padding itself.
    const double spare = boxW - contentW;
    const double axis = vert ? 0 : 1;
    // Turns a point from the layered frame into the box's own coordinates, with the origin at its
    // top left corner. With layered height 100, padding 10 at the sides and 5 on top, and no extra
    // width, the point (30, 20) becomes (30, 35) in LR and (90, 35) in RL.
    auto map = [&](double lx, double ly, double& x, double& y) {
      if (vert) x = lx + spare / 2;
      else if (flip) x = (h - ly) + spare / 2;
      else x = ly + spare / 2;
      if (vert && flip) y = padTop + (h - ly);
      else if (vert) y = padTop + ly;
      else y = padTop + lx;
    };
    // Into out's room from the run before: the passes lay the same levels out again.
    // Written through a pointer into the sized list: a push per number would check the room
    // each time.
    auto mapPoints = [&](const std::vector<double>& pts, std::vector<double>& out) {
      out.clear();
      // Pairs become triples; the extra three leave room for the border point that a port's route
      // gains below.
      out.reserve(pts.size() / 2 * 3 + 3);
      out.resize(pts.size() / 2 * 3);
      double* at = out.data();
      for (size_t k = 0; k + 1 < pts.size(); k += 2, at += 3) {
        map(pts[k], pts[k + 1], at[0], at[1]);
        at[2] = axis;
      }
    };
    for (size_t i = 0; i < lv.items.size(); i++)
      map(in.nodes[i].X, in.nodes[i].Y, nodes[lv.items[i]].X, nodes[lv.items[i]].Y);
    for (size_t j = 0; j < lv.edges.size(); j++) {
      const LEdge& L = in.edges[j];
      CEdge& E = edges[lv.edges[j].e];
      mapPoints(L.Points, lv.routes[j]);
      if (E.LabelW > 0) map(L.LabelX, L.LabelY, E.LabelX, E.LabelY);
    }
    // Steps through the port edges that build appended. It must advance only for ports with a
    // dummy, or the later ports would take each other's routes.
    size_t next = lv.edges.size();
    for (size_t k = 0; k < lv.ports.size(); k++) {
      portEdge& p = ports[lv.ports[k]];
      const CNode& m = nodes[p.inner];
      double bx, by;
      if (b.dummies[k] < 0) {
        double ix, iy;
        if (endBelow(p.inner, p.e, p.out)) {
          // The inner port's position is relative to the member's box, so it is moved by that
          // box's top left corner into this level's coordinates.
          const portEdge& q = ports[levels[levelOf[p.inner]].portOf.at(portKey(p.e, p.out))];
          ix = m.X - m.W / 2 + q.px;
          iy = m.Y - m.H / 2 + q.py;
        } else {
          ix = m.X, iy = m.Y;
          if (p.side == SideTop) iy = m.Y - m.H / 2;
          else if (p.side == SideBottom) iy = m.Y + m.H / 2;
          else if (p.side == SideLeft) ix = m.X - m.W / 2;
          else ix = m.X + m.W / 2;
        }
        bx = ix, by = iy;
        if (p.side == SideTop) by = 0;
        else if (p.side == SideBottom) by = boxH;
        else if (p.side == SideLeft) bx = 0;
        else bx = boxW;
        const double a = (p.side == SideLeft || p.side == SideRight) ? 1 : 0;
        // Points run in the edge's direction: towards the border on the way out, away from it on
        // the way in.
        if (p.out) p.route = {ix, iy, a, bx, by, a};
        else p.route = {bx, by, a, ix, iy, a};
      } else {
        std::vector<double>& route = p.route;
        mapPoints(in.edges[next++].Points, route);
        // Without points from the layout, the dummy's own position stands in, so the border point
        // below has a neighbour to start from.
        if (route.empty()) {
          double x, y;
          map(in.nodes[b.dummies[k]].X, in.nodes[b.dummies[k]].Y, x, y);
          route = {x, y, axis};
        }
        // The point nearest the border is the last one on the way out and the first on the way in.
        // It is projected straight onto the chosen side.
        const size_t at = p.out ? route.size() - 3 : 0;
        bx = route[at], by = route[at + 1];
        if (p.side == SideTop) by = 0;
        else if (p.side == SideBottom) by = boxH;
        else if (p.side == SideLeft) bx = 0;
        else bx = boxW;
        if (p.out) route.insert(route.end(), {bx, by, axis});
        else route.insert(route.begin(), {bx, by, axis});
      }
      // The crossing point in this box's coordinates. The enclosing level reads it to attach its
      // own piece of the edge at the same spot.
      p.px = bx, p.py = by;
    }
    if (lv.id >= 0) {
      // The enclosing level is built later in this loop and takes the cluster's size from here.
      nodes[lv.id].W = boxW;
      nodes[lv.id].H = boxH;
    } else {
      size = {boxW, boxH};
    }
  }
  // C. Absolute placement, outermost first.
  levels[0].x = 0, levels[0].y = 0;
  // A parent level comes before its children, so lv.x and lv.y are final when its items are moved.
  // Each cluster then passes its top left corner on as the origin of its own level.
  for (level& lv : levels) {
    for (int v : lv.items) {
      CNode& c = nodes[v];
      c.X += lv.x;
      c.Y += lv.y;
      if (c.IsGroup) {
        level& inner = levels[levelOf[v]];
        inner.x = c.X - c.W / 2;
        inner.y = c.Y - c.H / 2;
      }
    }
  }
  // D. Routes: the outward pieces innermost first, the meeting level's, the inward ones.
  std::vector<std::pair<int, int>> outward, inward;  // level, port
  for (const level& lv : levels) {
    for (size_t j = 0; j < lv.edges.size(); j++) {
      const int e = lv.edges[j].e;
      CEdge& E = edges[e];
      outward.clear();
      inward.clear();
      size_t room = lv.routes[j].size();
      // Climbing from the source lists the ports in the order the route passes them. The climb
      // from the target below gives the reverse order, so that list is later read backwards.
      for (int c = parent(E.Src); c != lv.id; c = parent(c)) {
        const int l = levelOf[c], k = levels[l].portOf.at(portKey(e, true));
        outward.push_back({l, k});
        room += ports[k].route.size();
      }
      for (int c = parent(E.Dst); c != lv.id; c = parent(c)) {
        const int l = levelOf[c], k = levels[l].portOf.at(portKey(e, false));
        inward.push_back({l, k});
        room += ports[k].route.size();
      }
      // Every piece fits in the room counted, so the points go straight in.
      std::vector<double> route(room);
      double* out = route.data();
      size_t n = 0;
      auto append = [&](const std::vector<double>& piece, double ox, double oy) {
        for (size_t k = 0; k + 2 < piece.size(); k += 3) {
          const double x = piece[k] + ox, y = piece[k + 1] + oy;
          // Neighbouring pieces both contain the border point they share, so a point within SAME
          // of the last kept one on both axes is dropped. Testing n == 0 first keeps the lookback
          // inside the list.
          if (n == 0 || std::fabs(x - out[n - 3]) >= SAME || std::fabs(y - out[n - 2]) >= SAME) {
            out[n] = x;
            out[n + 1] = y;
            out[n + 2] = piece[k + 2];
            n += 3;
          }
        }
      };
      for (auto [l, k] : outward) append(ports[k].route, levels[l].x, levels[l].y);
      append(lv.routes[j], lv.x, lv.y);
      for (size_t i = inward.size(); i-- > 0;)
        append(ports[inward[i].second].route, levels[inward[i].first].x, levels[inward[i].first].y);
      assert(n <= room);
      route.resize(n);
      E.Route = std::move(route);
      // The label was placed by the level where the two ends meet, so only that level's origin is
      // added.
      if (E.LabelW > 0) {
        E.LabelX += lv.x;
        E.LabelY += lv.y;
      }
    }
  }
}

// Chooses among up to three layout runs by counting crossings, then adds the edges the levels do
// not handle. Prepare must have run first.
CompoundResult State::Finish() {
  const Style style = StyleOf(opt);
  // 8. Runs: keyed by the flat pre-layout, unless an unkeyed run crosses less.
  keyed = flat;
  layoutLevels();
  // Below zero means not counted yet; the hint pass counts only if it needs the number.
  int crossings = -1;
  if (flat) {
    crossings = RouteCrossings(nodes, edges, style);
    // A clustered layout is expected to cross more than the flat one. With 4 flat crossings, 6
    // above FLAT_SPARE are accepted before the unkeyed run is tried.
    if (static_cast<double>(crossings) > FLAT_SPARE + 1.5 * flatCrossings) {
      auto s = snapshot(nodes, edges, levels, ports, size);
      keyed = false;
      layoutLevels();
      int again = RouteCrossings(nodes, edges, style, crossings);
      if (again < crossings) {
        crossings = again;
      } else {
        keyed = true;
        size = restore(*s, nodes, edges, levels, ports);
      }
    }
  }
  // 9. Hint pass: end-side ports whose routes turn out of order get hints and one more run.
  if (keyed == flat && ordered) {
    bool again = false;
    std::vector<std::pair<double, double>> pairs;
    for (size_t l = 1; l < levels.size(); l++) {
      level& lv = levels[l];
      const CNode& box = nodes[lv.id];
      const bool vert = vertical(lv.dir);
      const Side end = opposite(startSide(lv.dir));
      pairs.clear();
      for (int k : lv.ports) {
        portEdge& p = ports[k];
        if (p.side != end) continue;
        const std::vector<double>& route = edges[p.e].Route;
        const int n = static_cast<int>(route.size() / 3);
        const double X = p.px + lv.x, Y = p.py + lv.y;
        int at = -1;
        for (int i = 0; i < n; i++) {
          if (std::fabs(route[3 * i] - X) < SAME && std::fabs(route[3 * i + 1] - Y) < SAME) {
            at = i;
            // An outgoing edge keeps the last match and an incoming one the first, so the search
            // for the turn starts at the outer end of points that coincide.
            if (!p.out) break;
          }
        }
        if (at < 0) continue;
        const int c = vert ? 0 : 1;
        const double cross = route[3 * at + c];
        const int dir = p.out ? 1 : -1;
        int turn = -1;
        // Follows the route away from the cluster to the first point that leaves the port's line
        // by more than RUN_TOLERANCE. That point shows which way the edge turns.
        for (int i = at + dir; i >= 0 && i < n; i += dir) {
          if (std::fabs(route[3 * i + c] - cross) > RUN_TOLERANCE) {
            turn = i;
            break;
          }
        }
        if (turn < 0) continue;
        // Stored relative to the box, since the next run may place the box elsewhere.
        p.hint = route[3 * turn + c] - (vert ? box.X - box.W / 2 : box.Y - box.H / 2);
        pairs.push_back({vert ? p.px : p.py, p.hint});
      }
      std::stable_sort(pairs.begin(), pairs.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      // Ports at 10 and 40 whose edges turn towards 90 and 30 are out of order, as 30 is less than
      // 90. One such pair in any level is enough for another run.
      for (size_t k = 1; k < pairs.size(); k++) again = again || pairs[k].second < pairs[k - 1].second;
    }
    if (again) {
      if (crossings < 0) crossings = RouteCrossings(nodes, edges, style);
      if (crossings > 0) {
        auto s = snapshot(nodes, edges, levels, ports, size);
        layoutLevels();
        // A tie goes back to the earlier layout; the new run must cross strictly less to stay.
        if (RouteCrossings(nodes, edges, style, crossings) >= crossings)
          size = restore(*s, nodes, edges, levels, ports);
      }
    }
  }
  // 10. Stray edges join the two centres.
  for (int e : strays) {
    CEdge& E = edges[e];
    const CNode &a = nodes[E.Src], &b = nodes[E.Dst];
    E.Route = {a.X, a.Y, 0, b.X, b.Y, 0};
    E.LabelX = (a.X + b.X) * 0.5;
    E.LabelY = (a.Y + b.Y) * 0.5;
  }
  // 11. Self-loops: the caller draws them; the label goes right of the node.
  for (int e : loops) {
    CEdge& E = edges[e];
    const CNode& a = nodes[E.Src];
    // A node centred at 100 and 40 wide with a label 20 wide puts the label's centre at 100 + 20 +
    // 28 + 10 = 158.
    E.LabelX = a.X + a.W / 2 + LOOP_GAP + E.LabelW / 2;
    E.LabelY = a.Y;
  }
  return size;
}

// Saves the visible result of a run before another one overwrites it. Routes are moved out, not
// copied, so the edges have none until the next run or restore fills them. Per-level route pieces
// are not saved, because a run rebuilds them.
std::shared_ptr<snapshotOf> snapshot(std::span<CNode> nodes, std::span<CEdge> edges,
                                     std::span<level> levels, const std::vector<portEdge>& ports,
                                     CompoundResult total) {
  auto s = std::make_shared<snapshotOf>();
  s->nodes.reserve(4 * nodes.size());
  for (const CNode& n : nodes) s->nodes.insert(s->nodes.end(), {n.X, n.Y, n.W, n.H});
  s->routes.reserve(edges.size());
  s->labels.reserve(2 * edges.size());
  for (CEdge& e : edges) {
    s->routes.push_back(std::move(e.Route));
    // A moved-from vector has no promised content, so it is emptied explicitly.
    e.Route.clear();
    s->labels.insert(s->labels.end(), {e.LabelX, e.LabelY});
  }
  // Each level stores its origin and then its ports' positions. restore reads the numbers back in
  // exactly this order, so both loops must change together.
  for (const level& lv : levels) {
    s->levels.insert(s->levels.end(), {lv.x, lv.y});
    for (int k : lv.ports) s->levels.insert(s->levels.end(), {ports[k].px, ports[k].py});
  }
  s->total = total;
  s->ports = ports.size();
  return s;
}

// Puts a saved result back and returns its size. The routes are moved out of s, so a snapshot can
// be restored only once.
CompoundResult restore(snapshotOf& s, std::span<CNode> nodes, std::span<CEdge> edges,
                       std::span<level> levels, std::vector<portEdge>& ports) {
  assert(s.nodes.size() == 4 * nodes.size());
  assert(s.routes.size() == edges.size());
  assert(s.ports == ports.size());
  for (size_t i = 0; i < nodes.size(); i++) {
    nodes[i].X = s.nodes[4 * i], nodes[i].Y = s.nodes[4 * i + 1];
    nodes[i].W = s.nodes[4 * i + 2], nodes[i].H = s.nodes[4 * i + 3];
  }
  for (size_t i = 0; i < edges.size(); i++) {
    edges[i].Route = std::move(s.routes[i]);
    edges[i].LabelX = s.labels[2 * i], edges[i].LabelY = s.labels[2 * i + 1];
  }
  size_t k = 0;
  for (level& lv : levels) {
    lv.x = s.levels[k++], lv.y = s.levels[k++];
    for (int p : lv.ports) ports[p].px = s.levels[k++], ports[p].py = s.levels[k++];
  }
  assert(k == s.levels.size());
  return s.total;
}

}  // namespace compound

// State works directly on the caller's spans, so both must outlive this call, and positions,
// cluster sizes and routes are written there. An empty graph returns a default result without
// touching the edges.
CompoundResult CompoundLayout(std::span<CNode> nodes, std::span<CEdge> edges, const Dir& rootDir,
                              const LayeredOptions& opt) {
  if (nodes.empty()) return {};
  compound::State s(nodes, edges, rootDir, opt);
  s.Prepare();
  return s.Finish();
}

// Clears the direction of each cluster that an edge enters or leaves, so it takes the direction of
// the level around it. For an edge from a node in A to a node outside, A loses its direction,
// while a cluster holding both ends keeps it. A cluster that is itself an end keeps its own as far
// as that edge goes, since the climb starts at its parent.
void InheritCrossedDirections(std::span<CNode> nodes, int n,
                              const std::function<std::pair<int, int>(int)>& end) {
  bool any = false;
  for (const CNode& c : nodes) any = any || !c.Dir.empty();
  if (!any) return;
  const int N = static_cast<int>(nodes.size());
  std::vector<int> mark(N, -1);  // the pass that last marked the node on to's chain
  int stamp = 0;
  for (int i = 0; i < n; i++) {
    auto [src, dst] = end(i);
    // A negative end or two equal ends make the edge irrelevant here.
    if (src < 0 || dst < 0 || src == dst) continue;
    assert(src < N && dst < N);
    for (int turn = 0; turn < 2; turn++) {
      const int from = turn == 0 ? src : dst, to = turn == 0 ? dst : src;
      // A new stamp makes all older marks stale at once, so mark need not be cleared between
      // edges.
      stamp++;
      int steps = 0;
      // Parents may form a cycle at this point, as Prepare has not necessarily cut them yet; the
      // step limit ends the climb.
      for (int c = nodes[to].Parent; c >= 0 && steps <= N; c = nodes[c].Parent, steps++) {
        assert(c < N);
        mark[c] = stamp;
      }
      steps = 0;
      for (int c = nodes[from].Parent; c >= 0 && steps <= N; c = nodes[c].Parent, steps++) {
        assert(c < N);
        if (mark[c] != stamp) nodes[c].Dir.clear();
      }
    }
  }
}

}  // namespace quilan::layout
