/*
 * Draws a directed graph in ranks: nodes get a rank, an edge over several ranks is cut into
 * one-rank segments through dummies, the ranks are ordered to lower crossings, and coordinates and
 * edge points follow from that order. Layered drives the steps over one shared Graph, whose
 * segment lists, order and pos they read and rewrite. After a step changes order, pos must match
 * it again before the next step reads it. End offsets are spread before positions are computed and
 * settled after them, since each depends on the other. assignTracks, at the end, spaces out edge
 * pieces that would run into each other in the gaps.
 */
#include "quilan/internal/layout/layered.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <type_traits>

#include "quilan/internal/js/number.h"
#include "quilan/internal/layout/layout.h"
#include "quilan/internal/layout/tracks.h"

namespace quilan::layout {

namespace {

// Marks a value as absent: the key of a dummy whose ends are not both keyed, or the wanted place
// of a dummy on no line. It equals nothing, itself included, so the users test it with isnan and
// must keep it out of sort keys that need a strict order.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Distances between neighbouring ends on one side of a node. sideEnds aims at PORT_PITCH and
// begins to let ends share room once the pitch would fall below MIN_PITCH; settle also keeps
// PORT_PITCH clear on both sides of a held end.
constexpr double PORT_PITCH = 16, MIN_PITCH = 8;
// SMALL_GRAPH is compared with the node count including dummies, so a few long edges can push a
// graph past it. Above it reduceCrossings makes one attempt and leaves out the swaps and the
// mirror.
constexpr int MAX_SWEEPS = 24, MAX_SWAP_PASSES = 8, SMALL_GRAPH = 600;
// A pinned node sorts by its pin times this, which lies far outside any mean of positions: pin -1
// gives -1e9 and lands at the left end, pin 1 at the right.
constexpr double PIN_WEIGHT = 1e9;
constexpr double LEAN_CLEAR = 40, SNAP = 12, SAME = 0.01;
// Bounds the walk in follow, so that it ends whatever the segments look like.
constexpr int FOLLOW_STEPS = 100000;
constexpr double MAX_GAP = 3, TRACK_MARGIN = 18, TRACK_PITCH = 10, TRACK_SPREAD = 14,
                 LEVEL_MARGIN = 28, LEVEL_PITCH = 12;
// Most pieces of one gap that are compared pair by pair; above it pack takes a cheaper way, and
// curved pieces of that gap get no tracks.
constexpr int PAIR_LIMIT = 400;
constexpr int SHORT_SORT = 12;
constexpr size_t PAIR_COUNT = 32, INSERT_BUDGET = 8;
// Moves per entry an insertion sort of a rank may make before the merges take over.
constexpr int SORT_BUDGET = 8;
// Two neighbouring ranks with fewer nodes than this together are simply counted again; comparing
// and copying remembered orders is left to wider pairs.
constexpr int RECALL_FROM = 24;

// Sorts list[lo, hi) by key[item], ties by the item itself: insertion for short ranges,
// a general sort above, both giving the same order.
inline void sortRangeInt(std::vector<int>& list, int lo, int hi, const std::vector<int>& key) {
  if (hi - lo < 2) return;
  if (hi - lo <= SHORT_SORT) {
    for (int i = lo + 1; i < hi; i++) {
      int x = list[i];
      int j = i;
      while (j > lo && (key[x] < key[list[j - 1]] ||
                        (key[x] == key[list[j - 1]] && x < list[j - 1]))) {
        list[j] = list[j - 1];
        j--;
      }
      list[j] = x;
    }
    return;
  }
  std::sort(list.begin() + lo, list.begin() + hi, [&](int a, int b) {
    return key[a] != key[b] ? key[a] < key[b] : a < b;
  });
}

// Equal ints cannot be told apart, so both ways give the same list although std::sort is not
// stable.
inline void sortInts(int* a, int n) {
  if (n < 2) return;
  if (n <= SHORT_SORT) {
    for (int i = 1; i < n; i++) {
      int x = a[i], j = i;
      while (j > 0 && x < a[j - 1]) {
        a[j] = a[j - 1];
        j--;
      }
      a[j] = x;
    }
    return;
  }
  std::sort(a, a + n);
}

// Ascending doubles without NaN: insertion for short lists. Equal values are
// interchangeable to the callers, which only compare them.
void sortShort(double* v, size_t n) {
  if (n > SHORT_SORT) {
    std::sort(v, v + n);
    return;
  }
  for (size_t i = 1; i < n; i++) {
    double x = v[i];
    size_t j = i;
    while (j > 0 && x < v[j - 1]) {
      v[j] = v[j - 1];
      j--;
    }
    v[j] = x;
  }
}

// Rebuilds pos for rank r from order. pos is the index within the rank, not within order: with
// layerStart[r] = 5 and order[5..8) = {7, 2, 9}, pos becomes 0 for node 7, 1 for 2 and 2 for 9.
void computePos(Graph& g, int r) {
  // Bounds and data in locals: the stores to pos would otherwise reload them every step.
  const int L = g.layerStart[r], R = g.layerStart[r + 1];
  const int* order = g.order.data();
  int* pos = g.pos.data();
  for (int i = L; i < R; i++) pos[order[i]] = i - L;
}
void computeAllPos(Graph& g) {
  for (int r = 0; r <= g.maxRank; r++) computePos(g, r);
}

}  // namespace

// Lets comparators chain their keys: the first difference that is not zero decides. A NaN
// difference counts as a tie as well, so such items fall through to the next key.
double Or(double a, double b) { return (a == 0 || std::isnan(a)) ? b : a; }
// A label is a dummy with a size: it stands on a long edge just as a plain dummy does, and the
// steps that walk along an edge must pass through it.
bool isDummy(Kind k) { return k == KindDummy || k == KindLabel; }
// Half the width plus half the separation, so that two neighbours' values add up to the least
// distance of their centres. With NodeSep 20 and EdgeSep 10, a node 40 wide gives 30 and a dummy
// of width 0 gives 5: their centres stay 35 apart.
double halfRoom(const Graph& g, int v, const LayeredOptions& opt) {
  return g.W[v] / 2 + (g.KIND[v] == KindNode ? opt.NodeSep : opt.EdgeSep) / 2;
}

// ---- orientation and ranking ----

void Orient(std::span<LNode* const> nodes, std::span<LEdge* const> edges) {
  // Marks edges as reversed until the others form no cycle. Edges into a start port or out of an
  // end port are turned first; a depth-first search over the rest then turns each edge that leads
  // back to a node still on its path. For 0 → 1 → 2 → 0, searched from 0, the edge 2 → 0 is the
  // one turned.
  const int n = static_cast<int>(nodes.size());
  // Kept by the thread between calls for their room; each starts as new.
  static thread_local struct {
    std::vector<int> start, out, fill, cursor, stack;
    std::vector<uint8_t> state;
  } kept;
  std::vector<int>& start = kept.start;
  // Counts are stored one entry late, so the running sum turns them into starts: node v's edges
  // then fill out[start[v], start[v + 1]).
  start.assign(n + 1, 0);
  for (LEdge* e : edges) {
    e->Reversed = nodes[e->Head]->Kind == KindStartPort || nodes[e->Tail]->Kind == KindEndPort;
    if (!e->Reversed) start[e->Tail + 1]++;
  }
  for (int v = 0; v < n; v++) start[v + 1] += start[v];
  std::vector<int>& out = kept.out;
  out.assign(start[n], 0);
  std::vector<int>& fill = kept.fill;
  fill.assign(start.begin(), start.end() - 1);
  for (int i = 0; i < static_cast<int>(edges.size()); i++)
    if (!edges[i]->Reversed) out[fill[edges[i]->Tail]++] = i;
  std::vector<uint8_t>& state = kept.state;
  state.assign(n, 0);
  // Each node's next edge to look at. With it a node resumes where it stopped once the nodes below
  // it are done, and the explicit stack keeps long paths off the call stack.
  std::vector<int>& cursor = kept.cursor;
  cursor.assign(start.begin(), start.end() - 1);
  std::vector<int>& stack = kept.stack;
  stack.clear();
  for (int root = 0; root < n; root++) {
    if (state[root] != 0) continue;
    state[root] = 1;
    stack.push_back(root);
    while (!stack.empty()) {
      int v = stack.back();
      if (cursor[v] < start[v + 1]) {
        LEdge* e = edges[out[cursor[v]++]];
        int w = e->Head;
        // State 1 means on the current path, 2 means finished. An edge to a finished node closes
        // no cycle and stays as it is.
        if (state[w] == 1) {
          e->Reversed = true;
        } else if (state[w] == 0) {
          state[w] = 1;
          stack.push_back(w);
        }
      } else {
        state[v] = 2;
        stack.pop_back();
      }
    }
  }
}

// Ranks the nodes along the directions Orient left, which must hold no cycle: longest paths first,
// then passes that shorten edges, then the ports on ranks of their own outside the other nodes.
// Both Tail and Head may be the upper end; Reversed tells which.
void Rank(std::span<LNode* const> nodes, std::span<LEdge* const> edges, int step) {
  const int n = static_cast<int>(nodes.size());
  const int m = static_cast<int>(edges.size());
  // Kept by the thread between calls for their room. Arrays written in full before any read
  // are only resized; the others start as new.
  static thread_local struct {
    std::vector<int> from, to, outStart, inStart, outE, inE, fo, fi, indeg, topo;
    std::vector<int64_t> length, r;
  } kept;
  std::vector<int> &from = kept.from, &to = kept.to;
  from.resize(m);
  to.resize(m);
  std::vector<int64_t>& length = kept.length;  // a huge Minlen must not overflow
  length.resize(m);
  std::vector<int> &outStart = kept.outStart, &inStart = kept.inStart;
  outStart.assign(n + 1, 0);
  inStart.assign(n + 1, 0);
  for (int i = 0; i < m; i++) {
    const LEdge* e = edges[i];
    from[i] = e->Reversed ? e->Head : e->Tail;
    to[i] = e->Reversed ? e->Tail : e->Head;
    // A Minlen of 0 or less counts as 1, so both ends of an edge get different ranks. With step 2
    // a Minlen of 1 becomes 2, which leaves an odd rank between them for a label or a dummy.
    length[i] = static_cast<int64_t>(step) * std::max(1, e->Minlen);
    outStart[from[i] + 1]++;
    inStart[to[i] + 1]++;
  }
  for (int v = 0; v < n; v++) {
    outStart[v + 1] += outStart[v];
    inStart[v + 1] += inStart[v];
  }
  std::vector<int> &outE = kept.outE, &inE = kept.inE;
  outE.resize(m);
  inE.resize(m);
  {
    std::vector<int> &fo = kept.fo, &fi = kept.fi;
    fo.assign(outStart.begin(), outStart.end() - 1);
    fi.assign(inStart.begin(), inStart.end() - 1);
    for (int i = 0; i < m; i++) {
      outE[fo[from[i]]++] = i;
      inE[fi[to[i]]++] = i;
    }
  }
  std::vector<int64_t>& r = kept.r;
  r.assign(n, 0);
  std::vector<int> &indeg = kept.indeg, &topo = kept.topo;
  indeg.resize(n);
  topo.clear();
  topo.reserve(n);
  // Nodes nothing leads to start the queue at rank 0. A node enters it when its last incoming edge
  // has been handled, so its rank is final before its own edges pass it on, and topo ends up
  // listing upper ends before lower ones.
  for (int v = 0; v < n; v++) {
    indeg[v] = inStart[v + 1] - inStart[v];
    if (indeg[v] == 0) topo.push_back(v);
  }
  for (size_t q = 0; q < topo.size(); q++) {
    int v = topo[q];
    for (int k = outStart[v]; k < outStart[v + 1]; k++) {
      int e = outE[k];
      r[to[e]] = std::max(r[to[e]], r[v] + length[e]);
      if (--indeg[to[e]] == 0) topo.push_back(to[e]);
    }
  }
  // A node with more edges out than in moves down as far as its successors allow; with more in
  // than out it moves up to its predecessors. Both keep every edge at least its length. With one
  // edge in and two out, rank 1 and both successors at 4 with length 1, the node goes to 3: one
  // edge grows by 2 and two shrink by 2. Balanced nodes stay.
  for (int pass = 0; pass < 8; pass++) {
    bool moved = false;
    // Backwards through topo, so a node that moves down meets successors that have already moved
    // in this pass.
    for (int q = static_cast<int>(topo.size()) - 1; q >= 0; q--) {
      int v = topo[q];
      int ins = inStart[v + 1] - inStart[v], outs = outStart[v + 1] - outStart[v];
      if (ins + outs == 0) continue;
      if (outs > ins) {
        int64_t hi = std::numeric_limits<int64_t>::max();
        for (int k = outStart[v]; k < outStart[v + 1]; k++)
          hi = std::min(hi, r[to[outE[k]]] - length[outE[k]]);
        if (r[v] != hi) {
          r[v] = hi;
          moved = true;
        }
      } else if (ins > outs) {
        int64_t lo = std::numeric_limits<int64_t>::min();
        for (int k = inStart[v]; k < inStart[v + 1]; k++)
          lo = std::max(lo, r[from[inE[k]]] + length[inE[k]]);
        if (r[v] != lo) {
          r[v] = lo;
          moved = true;
        }
      }
    }
    if (!moved) break;
  }
  // The range of the ordinary nodes only: ports are set from it below, whatever rank their edges
  // gave them.
  int64_t lo = 0, hi = 0;
  bool found = false, starts = false;
  for (int v = 0; v < n; v++) {
    Kind k = nodes[v]->Kind;
    if (k == KindStartPort) starts = true;
    if (k == KindStartPort || k == KindEndPort) continue;
    if (!found || r[v] < lo) lo = r[v];
    if (!found || r[v] > hi) hi = r[v];
    found = true;
  }
  for (int v = 0; v < n; v++) {
    if (nodes[v]->Kind == KindStartPort) r[v] = found ? lo - step : -step;
    if (nodes[v]->Kind == KindEndPort) r[v] = found ? hi + step : step;
  }
  // Shifts the ranks so that the topmost ordinary node, or the start ports above it, comes to rank
  // 0. With step 2, lo 0 and start ports at -2, base is -2: the ports get rank 0 and the ordinary
  // nodes begin at 2.
  int64_t base = (found ? lo : 0) - (starts ? step : 0);
  for (int v = 0; v < n; v++) nodes[v]->Rank = static_cast<int>(r[v] - base);
}

// Appends to ids the ends of v's side (0 above, 1 below) that are not held, ordered by the
// position of their far nodes, and fills room with each one's distance from the one before.
// Returns the width they take together, or 0 when they share one place or are fewer than two; in
// the latter case room is left empty, although ids may hold one end. The caller clears ids.
double sideEnds(const Graph& g, int v, int side, double span, const std::vector<uint8_t>& kinds,
                std::vector<int>& ids, std::vector<double>& room) {
  const std::vector<int>& start = side == 1 ? g.succStart : g.predStart;
  const std::vector<int>& list = side == 1 ? g.succE : g.predE;
  for (int k = start[v]; k < start[v + 1]; k++)
    if (kinds[list[k]] != EndHeld) ids.push_back(list[k]);
  room.clear();
  if (ids.size() < 2) return 0;
  const std::vector<int>& far = side == 1 ? g.ET : g.EF;
  sortBy(ids, [&](int a, int b) {
    return Or(static_cast<double>(g.pos[far[a]] - g.pos[far[b]]), static_cast<double>(a - b));
  });
  const size_t k = ids.size();
  room.assign(k, 1);
  room[0] = 0;
  double total = static_cast<double>(k - 1);
  // The ends are too tight at one step each, so two neighbours that both leave take half a step.
  // Five leaving ends on a span of 20 would stand 5 apart by whole steps; now they make 2 steps of
  // 10, which passes the limit.
  if (span / total < MIN_PITCH) {
    total = 0;
    for (size_t i = 1; i < k; i++) {
      room[i] = kinds[ids[i - 1]] == EndLeaves && kinds[ids[i]] == EndLeaves ? 0.5 : 1;
      total += room[i];
    }
  }
  // Still too tight: ends of one kind now share a place, and only a change of kind takes a step.
  // For leaves, leaves, arrives on a span of 10 the totals run 2, then 1.5, then 1, so room
  // becomes 0, 0, 10.
  if (span / total < MIN_PITCH) {
    total = 0;
    for (size_t i = 1; i < k; i++) {
      room[i] = kinds[ids[i - 1]] != kinds[ids[i]] ? 1 : 0;
      total += room[i];
    }
  }
  if (total == 0) return 0;
  double pitch = std::min(PORT_PITCH, span / total);
  for (size_t i = 1; i < k; i++) room[i] *= pitch;
  return pitch * total;
}

// Gives the free ends of each node offsets centred on its middle, before position runs, since that
// step lines up nodes by their ends. Three ends with a pitch of 16 have a total of 32 and land at
// -16, 0 and 16. A side with a single free end keeps the offset it had.
void spread(Graph& g, std::span<LNode* const> nodes, const std::vector<uint8_t>& EFK,
            const std::vector<uint8_t>& ETK) {
  std::vector<int> ids;
  std::vector<double> room;
  for (int v = 0; v < g.real; v++) {
    if (nodes[v]->Kind != KindNode) continue;
    double span = std::min(nodes[v]->Span, g.W[v]);
    // Written as a negation so that a NaN span is skipped along with zero and negative ones.
    if (!(span > 0)) continue;
    for (int side = 0; side < 2; side++) {
      ids.clear();
      double total = sideEnds(g, v, side, span, side == 0 ? ETK : EFK, ids, room);
      if (total == 0) continue;
      double at = -total / 2;
      for (size_t k = 0; k < ids.size(); k++) {
        at += room[k];
        (side == 0 ? g.ETD : g.EFD)[ids[k]] = at;
      }
    }
  }
}

// ---- crossing reduction ----

namespace {

// The arrays of one reduceCrossings call. A layout makes many calls, so a thread keeps them
// between calls; every call starts from them cleared, as if new.
struct CrossingArrays {
  // placeIn is a segment's index among the distinct arrival offsets of its lower node, places the
  // number of those offsets per node. leaving and arriving are the segment lists of succE and
  // predE with each node's stretch sorted by offset. slotBase is a node's first slot while
  // countPair works on its rank.
  std::vector<int> placeIn, places, leaving, arriving, slotBase, targets, tree;
  // Set for a node whose segments leave at different offsets, so that two of them can cross each
  // other.
  std::vector<uint8_t> mixed;
  std::vector<double> bary, movingKey;
  std::vector<int> moving, spare, depth, slotList, lookedAt, swappedAt;
  std::vector<int> bestOrder, foundOrder, chosen, initial;  // reduceCrossings' orders
  // Per group, the sum and count of its members' values and the index in order of its first
  // member, in the rank being sorted. They hold for one rank at a time: groupSeen carries the
  // stamp of the sort that last reset them.
  std::vector<double> groupSum;
  std::vector<int> groupCount, groupFirst, groupSeen, walk;
  int groupStamp = 0;
  std::vector<double> crossBuf, otherBuf;
  struct Item {
    uint64_t value;  // orderKey of the value: one integer compare instead of a double's two
    int place;
    int id;  // node, or -(group + 1)
  };
  std::vector<Item> items;
  std::vector<size_t> bucket;
  std::vector<double> pins;      // per node
  std::vector<double> fromFrac, toFrac;  // per segment: its end's offset over the node's width
  // Per pair of neighbouring ranks its crossings, and the order they were counted at: the
  // pairs whose two ranks kept their order since are not counted again. Each pair also keeps
  // the orders and count before that: the sweeps swing between a few orders, and a pair back
  // at its earlier orders takes the earlier count.
  std::vector<int64_t> pairCount, pairBefore;
  std::vector<int> countedOrder, upperBefore, lowerBefore;
  std::vector<uint8_t> rankMoved, hasBefore;
  // A group sort's input and result for each rank: its own order, the order of the rank it faced,
  // and what came out. The entries are laid out like Graph::order, so rank r's stretch starts at
  // layerStart[r].
  struct Memo {
    std::vector<int> in, ref, out;
    std::vector<uint8_t> set;
  };
  Memo memos[2];  // by sweep direction

  // Emptied vectors keep their room. Anything added to the struct belongs in here too: an array
  // left out would carry the last graph's numbers into the next call.
  void clear() {
    for (auto* v : {&placeIn, &places, &leaving, &arriving, &slotBase, &targets, &tree, &moving,
                    &spare, &depth, &slotList, &lookedAt, &swappedAt, &bestOrder, &foundOrder,
                    &chosen, &initial, &groupCount, &groupFirst,
                    &groupSeen, &walk, &countedOrder, &upperBefore, &lowerBefore})
      v->clear();
    for (auto* v : {&bary, &movingKey, &groupSum, &crossBuf, &otherBuf, &pins, &fromFrac, &toFrac})
      v->clear();
    for (auto* v : {&mixed, &rankMoved, &hasBefore}) v->clear();
    pairCount.clear();
    pairBefore.clear();
    items.clear();
    bucket.clear();
    groupStamp = 0;
    for (Memo& m : memos) {
      m.in.clear();
      m.ref.clear();
      m.out.clear();
      m.set.clear();
    }
  }
};

// The state of one reduceCrossings call: port slots, the counting tree and the sweep buffers.
struct Crossing : CrossingArrays {
  Graph& g;
  std::span<LNode* const> nodes;
  bool groups;
  CrossingArrays* kept = nullptr;

  // With keep given, the arrays are moved in here and moved back by the destructor, on whichever
  // path the caller returns.
  Crossing(Graph& graph, std::span<LNode* const> ns, CrossingArrays* keep = nullptr)
      : g(graph), nodes(ns), groups(!graph.GRP.empty()), kept(keep) {
    if (kept) {
      static_cast<CrossingArrays&>(*this) = std::move(*kept);
      clear();
    }
  }
  ~Crossing() {
    if (kept) *kept = std::move(static_cast<CrossingArrays&>(*this));
  }
  // A copy would hand its arrays back to the same keep a second time.
  Crossing(const Crossing&) = delete;
  Crossing& operator=(const Crossing&) = delete;

  double pin(int v) const { return pins[v]; }
  bool pinned = false;  // some node has a pin

  // Must run before count, sweep or swaps. It reads the segments, offsets, widths and pins but
  // neither order nor pos, so what it builds stays valid while the order changes.
  void prepare() {
    const int S = g.segments();
    pins.assign(g.n, 0);
    pinned = false;
    // countCrossings passes no nodes, which the second bound allows for: its pins all stay 0.
    for (int v = 0; v < g.real && v < static_cast<int>(nodes.size()); v++) {
      pins[v] = nodes[v]->Pin;
      pinned |= pins[v] != 0;
    }
    // An offset becomes a fraction of the node's width, to be added to a position: 5 on a width of
    // 20 at position 3 counts as 3.25. Offsets within the node stay within half a position of it,
    // so they order the ends of one node without passing those of the next. A node without width
    // keeps 0.
    if (g.offsets) {
      fromFrac.assign(S, 0);
      toFrac.assign(S, 0);
      for (int s = 0; s < S; s++) {
        if (g.W[g.EF[s]] > 0) fromFrac[s] = g.EFD[s] / g.W[g.EF[s]];
        if (g.W[g.ET[s]] > 0) toFrac[s] = g.ETD[s] / g.W[g.ET[s]];
      }
    }
    placeIn.assign(S, 0);
    places.assign(g.n, 1);
    mixed.assign(g.n, 0);
    leaving = g.succE;
    arriving = g.predE;
    if (g.offsets) {
      std::vector<int> sorted;
      for (int v = 0; v < g.n; v++) {
        int a = g.predStart[v], b = g.predStart[v + 1];
        bool differ = false;
        for (int k = a + 1; k < b; k++) differ |= g.ETD[g.predE[k]] != g.ETD[g.predE[a]];
        if (differ) {
          sorted.assign(g.predE.begin() + a, g.predE.begin() + b);
          std::stable_sort(sorted.begin(), sorted.end(),
                           [&](int x, int y) { return g.ETD[x] < g.ETD[y]; });
          std::copy(sorted.begin(), sorted.end(), arriving.begin() + a);
          // Equal offsets share an index: arrivals at -5, 5 and 5 get placeIn 0, 1, 1 and the node
          // has 2 places. Two ends at one offset then land in one slot and do not count as a
          // crossing.
          int idx = 0;
          for (size_t k = 0; k < sorted.size(); k++) {
            if (k > 0 && g.ETD[sorted[k]] != g.ETD[sorted[k - 1]]) idx++;
            placeIn[sorted[k]] = idx;
          }
          places[v] = idx + 1;
        }
        // The leaving side needs only the sorted list and a mark: countPair lists ends in the
        // order their upper ends stand, so it uses no slot numbers there.
        a = g.succStart[v], b = g.succStart[v + 1];
        differ = false;
        for (int k = a + 1; k < b; k++) differ |= g.EFD[g.succE[k]] != g.EFD[g.succE[a]];
        if (differ) {
          sorted.assign(g.succE.begin() + a, g.succE.begin() + b);
          std::stable_sort(sorted.begin(), sorted.end(),
                           [&](int x, int y) { return g.EFD[x] < g.EFD[y]; });
          std::copy(sorted.begin(), sorted.end(), leaving.begin() + a);
          mixed[v] = 1;
        }
      }
    }
    int widest = 0;
    for (int r = 0; r <= g.maxRank; r++) widest = std::max(widest, g.rankSize(r));
    size_t size = 1;
    // A rank can have one slot per node and, with offsets, up to one more per arriving segment.
    // The tree is 1-based and needs one entry beyond the slots, which the doubled size covers.
    size_t need = static_cast<size_t>(widest) + (g.offsets ? static_cast<size_t>(S) : 0);
    while (size < need) size *= 2;
    tree.assign(2 * size, 0);
    slotBase.assign(g.n, 0);
    bary.assign(g.n, 0);
    if (groups) {
      const int G = static_cast<int>(g.groupParent.size());
      // The number of groups from q up to the top, q included, so a top group has depth 1. The
      // bound on d ends the climb even where it does not reach -1.
      depth.assign(G, 0);
      for (int q = 0; q < G; q++) {
        int d = 0;
        for (int x = q; x >= 0 && d <= G; x = g.groupParent[x]) d++;
        depth[q] = d;
      }
      groupSum.assign(G, 0);
      groupCount.assign(G, 0);
      groupFirst.assign(G, -1);
      groupSeen.assign(G, 0);
    }
  }

  // Counts the whole graph, but recounts only pairs of ranks where one of the two changed since
  // the last count. pos must match order. An empty countedOrder marks the first count.
  int64_t count() {
    const int R = g.maxRank + 1;
    const bool counted = !countedOrder.empty();
    // The per-rank arrays are sized at the first count; later ones overwrite every entry.
    if (counted) {
      for (int r = 0; r < R; r++) {
        const auto from = g.order.begin() + g.layerStart[r];
        rankMoved[r] = !std::equal(from, from + g.rankSize(r), countedOrder.begin() + g.layerStart[r]);
      }
    } else {
      rankMoved.assign(R, 1);
      upperBefore.resize(g.n);
      lowerBefore.resize(g.n);
      pairBefore.assign(R, 0);
      hasBefore.assign(R, 0);
      pairCount.resize(R);
    }
    int64_t total = 0;
    const int* now = g.order.data();
    for (int r = 0; r < g.maxRank; r++) {
      if (rankMoved[r] || rankMoved[r + 1]) {
        const int a = g.layerStart[r], b = g.layerStart[r + 1], c = g.layerStart[r + 2];
        int64_t n;
        const bool wide = c - a >= RECALL_FROM;
        if (wide && hasBefore[r] && std::equal(now + a, now + b, upperBefore.data() + a) &&
            std::equal(now + b, now + c, lowerBefore.data() + b))
          n = pairBefore[r];
        else
          n = countPair(r);
        // The last counted orders and their number move to the earlier set before pairCount is
        // overwritten. A pair that swings between orders A and B thus finds A's count while it
        // stands at B, and the other way round.
        if (wide && counted) {
          std::copy(countedOrder.data() + a, countedOrder.data() + b, upperBefore.data() + a);
          std::copy(countedOrder.data() + b, countedOrder.data() + c, lowerBefore.data() + b);
          pairBefore[r] = pairCount[r];
          hasBefore[r] = 1;
        }
        pairCount[r] = n;
      }
      total += pairCount[r];
    }
    // Only after the loop: each rank belongs to two pairs, and both compare with and save its
    // previous order.
    countedOrder = g.order;
    return total;
  }

  // The crossings of the segments from rank r to rank r + 1.
  int64_t countPair(int r) {
    // Lists the lower ends in the order of their upper ends; a crossing is then a pair whose
    // earlier entry is strictly greater. If the first node leads to position 2 and the second to 0
    // and 1, the list is 2, 0, 1 and has two such pairs. Ends from one upper place are sorted
    // among themselves so that they add none.
    int64_t total = 0;
    const bool offsets = g.offsets;
    const int* succStart = g.succStart.data();
    const int* ET = g.ET.data();
    const int* list = offsets ? leaving.data() : g.succE.data();
    if (targets.size() < g.EF.size()) targets.resize(g.EF.size());
    int* out = targets.data();
    int slots = 0;
    // With offsets a lower node takes as many slots as it has distinct arrival offsets. A node
    // with 2 places followed by one with 1 gets base 0, the next base 2, and there are 3 slots.
    if (offsets) {
      for (int i = g.layerStart[r + 1]; i < g.layerStart[r + 2]; i++) {
        slotBase[g.order[i]] = slots;
        slots += places[g.order[i]];
      }
    } else {
      slots = g.rankSize(r + 1);
    }
    if (slots < 2) return 0;
    size_t n = 0;
    // In plain pointers: the sorts between the runs would otherwise make the compiler load
    // every vector's data again.
    const int* order = g.order.data();
    const int* pos = g.pos.data();
    const int* base = slotBase.data();
    const int* place = placeIn.data();
    // Without end offsets on a loop of its own, one end written straight.
    for (int i = g.layerStart[r], end = g.layerStart[r + 1]; !offsets && i < end; i++) {
      const int u = order[i];
      const int k0 = succStart[u], k1 = succStart[u + 1];
      if (k1 - k0 == 1) {
        out[n++] = pos[ET[list[k0]]];
        continue;
      }
      const size_t run = n;
      for (int k = k0; k < k1; k++) out[n++] = pos[ET[list[k]]];
      if (k1 - k0 >= 2) sortInts(out + run, static_cast<int>(n - run));
    }
    for (int i = g.layerStart[r], end = g.layerStart[r + 1]; offsets && i < end; i++) {
      const int u = order[i];
      const int k0 = succStart[u], k1 = succStart[u + 1];
      if (k1 - k0 == 1) {
        const int s = list[k0];
        out[n++] = base[ET[s]] + place[s];
        continue;
      }
      const size_t run = n;
      for (int k = k0; k < k1; k++) out[n++] = base[ET[list[k]]] + place[list[k]];
      if (k1 - k0 < 2) continue;
      // Only ends that leave at the same offset are sorted together; those at different offsets
      // keep their order and may cross. A segment leaving at -5 to position 1 and one at 5 to
      // position 0 give the list 1, 0: one crossing.
      if (mixed[u]) {
        size_t a = run;
        for (int k = k0; k < k1; k++) {
          size_t idx = run + (k - k0);
          bool endRun = k + 1 == k1 || g.EFD[list[k + 1]] != g.EFD[list[k]];
          if (endRun) {
            sortInts(out + a, static_cast<int>(idx + 1 - a));
            a = idx + 1;
          }
        }
      } else {
        sortInts(out + run, static_cast<int>(n - run));
      }
    }
    if (n < 2) return 0;
    // A short list counts its pairs outright: no branch to mispredict, and the compiler
    // runs the inner loop several ends at a time. The ends of an ordered start cross
    // nothing before them, and many pairs of ranks are in order throughout.
    if (n <= PAIR_COUNT) {
      size_t from = 1;
      while (from < n && out[from - 1] <= out[from]) from++;
      for (size_t j = from; j < n; j++) {
        const int x = out[j];
        int c = 0;
        for (size_t i = 0; i < j; i++) c += out[i] > x;
        total += c;
      }
      return total;
    }
    // Insertion: each step past a larger earlier end is one crossing, so an order with few
    // crossings costs little. Past a budget the sorted prefix goes into a Fenwick tree over
    // the slots, where each later end crosses the earlier ends in higher slots.
    const int64_t budget = static_cast<int64_t>(INSERT_BUDGET * n);
    // When this loop stops at the budget, the first j entries are sorted and total holds their
    // crossings, so the tree only has to account for the rest.
    size_t j = 1;
    for (; j < n && total <= budget; j++) {
      const int x = out[j];
      size_t i = j;
      while (i > 0 && out[i - 1] > x) {
        out[i] = out[i - 1];
        i--;
      }
      out[i] = x;
      total += static_cast<int64_t>(j - i);
    }
    if (j == n) return total;
    // t is 1-based: slot s is counted at index s + 1. Only the part this pair of ranks uses is
    // cleared.
    int* t = tree.data();
    std::fill(t, t + slots + 1, 0);
    for (size_t k = 0; k < j; k++)
      for (int i = out[k] + 1; i <= slots; i += i & -i) t[i]++;
    for (; j < n; j++) {
      const int x = out[j] + 1;
      // Earlier ends in this slot or a lower one do not cross. With earlier ends in slots 0, 2 and
      // 5 and a new one in slot 2, atMost is 2 and j - atMost adds 1.
      int64_t atMost = 0;
      for (int i = x; i > 0; i &= i - 1) atMost += t[i];
      total += static_cast<int64_t>(j) - atMost;
      for (int i = x; i <= slots; i += i & -i) t[i]++;
    }
    return total;
  }

  // The place of a segment's upper or lower end as one number that compares within its rank: the
  // node's position plus the end's fraction.
  double at(int s, bool up) const {
    int v = up ? g.EF[s] : g.ET[s];
    double x = g.pos[v];
    if (g.offsets) x += up ? fromFrac[s] : toFrac[s];
    return x;
  }

  // Compares two nodes of one rank by the group order: siblings under their nearest common
  // group compare by value, then by position.
  double groupCmp(int a, int b) const {
    // Climbs from both nodes to their nearest common group and keeps in ra and rb the last thing
    // passed on the way. For a in group 2 inside 0 and b directly in 0, a climbs once and group 2
    // is compared with node b. groupSort must have gathered this rank's sums first.
    int ra = a, rb = b;  // >= 0: node; < 0: group -(id+1)
    int ga = g.GRP[a], gb = g.GRP[b];
    int da = ga < 0 ? 0 : depth[ga], db = gb < 0 ? 0 : depth[gb];
    while (da > db) {
      ra = -(ga + 1);
      ga = g.groupParent[ga];
      da--;
    }
    while (db > da) {
      rb = -(gb + 1);
      gb = g.groupParent[gb];
      db--;
    }
    while (ga != gb) {
      ra = -(ga + 1);
      ga = g.groupParent[ga];
      rb = -(gb + 1);
      gb = g.groupParent[gb];
    }
    // A group's value is the mean over its members in this rank, those of inner groups included.
    auto value = [&](int x) {
      return x >= 0 ? bary[x] : groupSum[-x - 1] / groupCount[-x - 1];
    };
    auto place = [&](int x) {
      return x >= 0 ? static_cast<double>(g.layerStart[g.RANK[x]] + g.pos[x])
                    : static_cast<double>(groupFirst[-x - 1]);
    };
    return Or(value(ra) - value(rb), place(ra) - place(rb));
  }

  // True when the rank's order changed.
  bool groupSort(int r) {
    // Orders a rank so that each group's members stand together. bary must be set for all of its
    // nodes, as each one adds to the groups around it; sweep therefore gives a value even to nodes
    // without ends when there are groups.
    int L = g.layerStart[r], R = g.layerStart[r + 1];
    // A group starts afresh at its first member in the rank, found by the stamp.
    const int stamp = ++groupStamp;
    for (int i = L; i < R; i++) {
      int v = g.order[i];
      for (int q = g.GRP[v]; q >= 0; q = g.groupParent[q]) {
        if (groupSeen[q] != stamp) {
          groupSeen[q] = stamp;
          groupSum[q] = 0;
          groupCount[q] = 0;
          groupFirst[q] = i;
        }
        groupSum[q] += bary[v];
        groupCount[q]++;
      }
    }
    // treeSort gives up on a NaN value before it writes moving; the comparison sort then takes
    // over, where Or turns a NaN difference into a compare by place.
    if (!treeSort(L, R)) {
      moving.assign(g.order.begin() + L, g.order.begin() + R);
      sortBy(moving, [&](int a, int b) { return groupCmp(a, b); });
    }
    return place(L, R, moving.data());
  }

  // Writes the rank [L, R)'s new order and its positions in one walk; true when it changed.
  bool place(int L, int R, const int* now) {
    int* order = g.order.data();
    int* pos = g.pos.data();
    bool changed = false;
    for (int i = L; i < R; i++) {
      const int v = now[i - L];
      changed |= order[i] != v;
      order[i] = v;
      pos[v] = i - L;
    }
    return changed;
  }

  // The group order without climbing the group chains for every comparison: with no NaN
  // among the values, (value, position) orders the siblings under every group totally, and
  // the group order is the tree of the rank's groups walked depth first, each group's
  // children sorted so. Writes the rank's nodes to the first R - L entries of `moving`, which
  // keeps its size for the next sort; false, before touching it, when a value is NaN.
  bool treeSort(int L, int R) {
    // Each parent's children go straight to its own stretch of `items`, counted first; the
    // top is stretch 0, group q's stretch q + 1. A group enters once, with its first member.
    const int* order = g.order.data();
    const int* GRP = g.GRP.data();
    const int* up = g.groupParent.data();
    const double* baryOf = bary.data();
    const size_t B = g.groupParent.size() + 1;
    bucket.assign(B + 1, 0);
    size_t* at = bucket.data();
    for (int i = L; i < R; i++) {
      const int v = order[i];
      if (std::isnan(baryOf[v])) return false;
      at[GRP[v] + 1]++;
      // Climbs only while v is the first member of the group in this rank. Once an inner group was
      // seen earlier, the groups around it were seen with it, so stopping there misses none. This
      // is what enters each group once.
      for (int q = GRP[v]; q >= 0 && groupFirst[q] == i; q = up[q]) {
        if (std::isnan(groupSum[q] / groupCount[q])) return false;
        at[up[q] + 1]++;
      }
    }
    // Stretch starts, shifted by one: after the scatter at[k] is where stretch k ends.
    size_t run = 0;
    // Counts of 3 and 2 become starts 0 and 3; the scatter moves them on to 3 and 5, the two ends.
    for (size_t k = 0; k < B; k++) {
      const size_t here = at[k];
      at[k] = run;
      run += here;
    }
    at[B] = run;
    const size_t n = run;
    if (items.size() < n) items.resize(n);
    Item* it = items.data();
    for (int i = L; i < R; i++) {
      const int v = order[i];
      it[at[GRP[v] + 1]++] = {orderKey(baryOf[v]), i, v};
      for (int q = GRP[v]; q >= 0 && groupFirst[q] == i; q = up[q])
        it[at[up[q] + 1]++] = {orderKey(groupSum[q] / groupCount[q]), i, -(q + 1)};
    }
    // Now stretch k is items[k == 0 ? 0 : at[k - 1], at[k]).
    // No two items under one parent tie on (value, place), so any sort gives the one order.
    auto before = [](const Item& a, const Item& b) {
      return (a.value < b.value) | ((a.value == b.value) & (a.place < b.place));
    };
    // Insertion first: after the first sweeps a stretch is mostly in order already. Past a
    // budget of moves the general sort takes the rest. A stretch is scattered by growing
    // place, so the item inserted has the greatest place so far and goes in front of an
    // earlier item only on a smaller value.
    for (size_t k = 0; k < B; k++) {
      const size_t lo = k == 0 ? 0 : at[k - 1], hi = at[k];
      if (hi - lo < 2) continue;
      // For a short stretch the budget is the square of its length, more than insertion can ever
      // move, so it always finishes. A longer one may stop after 8 moves per entry.
      const size_t budget = hi - lo <= SHORT_SORT ? (hi - lo) * (hi - lo) : SORT_BUDGET * (hi - lo);
#ifndef NDEBUG
      for (size_t q = lo + 1; q < hi; q++) assert(it[q - 1].place < it[q].place);
#endif
      size_t moves = 0, i = lo + 1;
      for (; i < hi && moves <= budget; i++) {
        const Item x = it[i];
        size_t j = i;
        while (j > lo && x.value < it[j - 1].value) {
          it[j] = it[j - 1];
          j--;
        }
        it[j] = x;
        moves += i - j;
      }
      // The interrupted insertion leaves all items in the stretch, merely in another order, so the
      // general sort can take the whole of it.
      if (i < hi) std::sort(it + lo, it + hi, before);
    }
    // Each group item opens one stack entry, so the stack never outgrows the items.
    if (moving.size() < n) moving.resize(n);
    // Room for two numbers per open stretch: one for the top and at most one for each item. As
    // walk does not grow during the loop, the reference next stays valid.
    if (walk.size() < 2 * (n + 1)) walk.resize(2 * (n + 1));
    int* stack = walk.data();
    int* out = moving.data();
    size_t sp = 2, count = 0;
    stack[0] = 0;  // pairs: next item, end of the stretch
    stack[1] = static_cast<int>(at[0]);
    while (sp > 0) {
      int& next = stack[sp - 2];
      if (next == stack[sp - 1]) {
        sp -= 2;
        continue;
      }
      const int id = it[next++].id;
      if (id >= 0) {
        out[count++] = id;
      } else {
        // The id of group q is -(q + 1), so its negation is directly the number of the group's
        // stretch. Its members are written before the walk goes on in the stretch around it: a top
        // of node 4 and a group holding 1 and 2 comes out as 4, 1, 2.
        const size_t k = static_cast<size_t>(-id);  // the group's stretch
        stack[sp++] = static_cast<int>(at[k - 1]);
        stack[sp++] = static_cast<int>(at[k]);
      }
    }
    assert(count == static_cast<size_t>(R - L));
    return true;
  }

  // Sorts the first count entries of `moving` by value, ties by position. Without NaN the
  // order is total, so every sort gives the same result: insertion first, as a rank is
  // mostly in order already after the first sweeps, and the runs and merges once it has
  // moved too much. False when insertion found the entries in order.
  bool sortByBary(int count, bool right, bool nan) {
    // With right set, equal values swap sides: the node further right goes first. This turns ties
    // round in some sweeps and so lets the search leave an order in which every value is tied.
    auto before = [&](int a, int b) {
      if (bary[a] != bary[b]) return bary[a] < bary[b];
      return right ? g.pos[a] > g.pos[b] : g.pos[a] < g.pos[b];
    };
    if (!nan) {
      // The values ride along in movingKey, so that most steps compare without a lookup.
      int* id = moving.data();
      double* key = movingKey.data();
      const int* pos = g.pos.data();
      int budget = SORT_BUDGET * count;
      int i = 1;
      for (; i < count && budget >= 0; i++) {
        const int x = id[i];
        const double kx = key[i];
        int j = i;
        auto tieBefore = [&](int y) { return right ? pos[x] > pos[y] : pos[x] < pos[y]; };
        while (j > 0 && (key[j - 1] > kx || (key[j - 1] == kx && tieBefore(id[j - 1])))) {
          id[j] = id[j - 1];
          key[j] = key[j - 1];
          j--;
        }
        id[j] = x;
        key[j] = kx;
        budget -= i - j;
      }
      // An untouched budget means that no entry moved, and the caller then need not write the rank
      // again.
      if (i == count) return budget < SORT_BUDGET * count;
    }
    // Reached on a NaN or a spent budget. From here only the ids are sorted; movingKey no longer
    // matches them, and the caller does not read it again.
    if (spare.size() < static_cast<size_t>(count)) spare.resize(count);
    constexpr int RUN = 8;
    for (int s = 0; s < count; s += RUN) {
      int e = std::min(count, s + RUN);
      for (int i = s + 1; i < e; i++) {
        int x = moving[i], j = i;
        while (j > s && before(x, moving[j - 1])) {
          moving[j] = moving[j - 1];
          j--;
        }
        moving[j] = x;
      }
    }
    int* src = moving.data();
    int* dst = spare.data();
    // Merges runs of 8, then 16 and so on, between the two buffers. On a tie the left run goes
    // first, and after an odd number of rounds the result lies in spare and is copied back.
    for (int width = RUN; width < count; width *= 2) {
      for (int lo = 0; lo < count; lo += 2 * width) {
        int mid = std::min(count, lo + width), hi = std::min(count, lo + 2 * width);
        int i = lo, j = mid, k = lo;
        while (i < mid && j < hi) dst[k++] = before(src[j], src[i]) ? src[j++] : src[i++];
        while (i < mid) dst[k++] = src[i++];
        while (j < hi) dst[k++] = src[j++];
      }
      std::swap(src, dst);
    }
    if (src != moving.data()) std::copy(src, src + count, moving.data());
    return true;
  }

  // One sweep over the ranks; true when it changed the order.
  bool sweep(int attempt, int i) {
    // Sorts each rank by the mean position of its nodes' ends in the rank it faces. Ranks are
    // taken in sweep order and written at once, so each one sees its neighbour already sorted. pos
    // is kept in step with order throughout.
    bool changed = false;
    // Directions alternate, and the second attempt begins with the other one. Of every four sweeps
    // the first two leave ties as they stand and the last two turn them round.
    bool down = (attempt + i) % 2 == 0;
    bool biasRight = (i % 4) >= 2;
    for (int step = 0; step < g.maxRank; step++) {
      // Down goes from rank 1 to maxRank facing the rank above, up from maxRank - 1 to 0 facing
      // the rank below. The first rank of the direction only serves as reference.
      int r = down ? step + 1 : g.maxRank - 1 - step;
      if (g.fixed[r]) continue;
      int L = g.layerStart[r], R = g.layerStart[r + 1], size = R - L;
      int ref = down ? r - 1 : r + 1;
      int refSize = g.rankSize(ref);
      // A group sort reads only the rank's own order and the positions in the rank it faces:
      // when both orders are as at this rank's last sort the same way, its output is that
      // sort's. The sweeps swing between a few orders, so that is often the case.
      Memo& memo = memos[down ? 1 : 0];
      if (groups) {
        if (memo.set.empty()) {
          memo.in.resize(g.n);
          memo.ref.resize(g.n);
          memo.out.resize(g.n);
          memo.set.assign(g.maxRank + 1, 0);
        }
        const int refL = g.layerStart[ref];
        int* now = g.order.data();
        if (memo.set[r] && std::equal(now + L, now + R, memo.in.data() + L) &&
            std::equal(now + refL, now + refL + refSize, memo.ref.data() + refL)) {
          changed |= place(L, R, memo.out.data() + L);
          continue;
        }
        // Input is saved before the sort rewrites the order; the result follows after groupSort.
        // bary is not refreshed on the path that takes a remembered result, which is harmless
        // since each sort computes its values first.
        memo.set[r] = 1;
        std::copy(now + L, now + R, memo.in.data() + L);
        std::copy(now + refL, now + refL + refSize, memo.ref.data() + refL);
      }
      // Nodes without ends on the facing side keep their slots, and the others are dealt out over
      // the remaining ones. In A, B, C with values 3, none and 1, slots 0 and 2 go to C and A: the
      // result is C, B, A.
      std::vector<int>& slots = slotList;  // the slots of the movable nodes
      // Grown only: the sweep reads the first count entries, and growing each time would
      // clear them again.
      if (moving.size() < static_cast<size_t>(size)) moving.resize(size);
      if (movingKey.size() < static_cast<size_t>(size)) movingKey.resize(size);
      if (slots.size() < static_cast<size_t>(size)) slots.resize(size);
      // Loop invariants in plain pointers: the stores to bary would otherwise make the
      // compiler reload every vector's data on each step.
      const int* start = (down ? g.predStart : g.succStart).data();
      const int* list = (down ? g.predE : g.succE).data();
      const int* far = (down ? g.EF : g.ET).data();
      const double* frac = g.offsets ? (down ? fromFrac : toFrac).data() : nullptr;
      const int* order = g.order.data() + L;
      const int* pos = g.pos.data();
      const double* pinOf = pins.data();
      double* baryOf = bary.data();
      int* movingAt = moving.data();
      double* keyAt = movingKey.data();
      int* slotAt = slots.data();
      int count = 0;
      bool nan = false;
      // Without pins on a loop of its own, with and without end offsets: one end is then its
      // position, or its position plus its offset (0 + x is x for every x such a sum gives).
      auto unpinned = [&](auto withFrac) {
        auto end = [&](int s) {
          double x = pos[far[s]];
          if constexpr (decltype(withFrac)::value) x += frac[s];
          return x;
        };
        for (int idx = 0; idx < size; idx++) {
          const int v = order[idx];
          const int k0 = start[v], k1 = start[v + 1];
          double b;
          if (k1 - k0 == 1) {
            b = end(list[k0]);
          } else if (k0 < k1) {
            double sum = 0;
            for (int k = k0; k < k1; k++) sum += end(list[k]);
            b = sum / (k1 - k0);
          } else if (groups) {
            // A group needs a value from each member, so a node without ends takes its own place
            // scaled to the facing rank: index 2 of 4 against a rank of 10 gives 5.
            b = static_cast<double>(idx) * refSize / size;
          } else {
            continue;
          }
          baryOf[v] = b;
          nan |= std::isnan(b);
          keyAt[count] = b;
          movingAt[count] = v;
          slotAt[count] = L + idx;
          count++;
        }
      };
      if (!pinned && frac) unpinned(std::true_type{});
      else if (!pinned) unpinned(std::false_type{});
      for (int idx = 0; pinned && idx < size; idx++) {
        const int v = order[idx];
        const double p = pinOf[v];
        const int k0 = start[v], k1 = start[v + 1];
        // The pin replaces the mean outright, so a pinned node's ends have no say in where it
        // goes.
        if (p != 0) {
          baryOf[v] = p * PIN_WEIGHT;
        } else if (k0 < k1) {
          double sum = 0;
          if (frac) {
            for (int k = k0; k < k1; k++) {
              const int s = list[k];
              double x = pos[far[s]];
              x += frac[s];
              sum += x;
            }
          } else {
            for (int k = k0; k < k1; k++) sum += static_cast<double>(pos[far[list[k]]]);
          }
          // x / 1 is x: most nodes are dummies of one end, which then skip the division.
          baryOf[v] = k1 - k0 == 1 ? sum : sum / (k1 - k0);
        } else if (groups) {
          baryOf[v] = static_cast<double>(idx) * refSize / size;
        } else {
          continue;
        }
        nan |= std::isnan(baryOf[v]);
        keyAt[count] = baryOf[v];
        movingAt[count] = v;
        slotAt[count] = L + idx;
        count++;
      }
      if (groups) {
        changed |= groupSort(r);
        std::copy(g.order.data() + L, g.order.data() + R, memo.out.data() + L);
        continue;
      }
      if (count >= 2) {
        bool moved = false;
        // Only the movable nodes change slots; the others keep their positions.
#ifndef NDEBUG
        for (int i = L; i < R; i++) assert(g.pos[g.order[i]] == i - L);
#endif
        if (sortByBary(count, biasRight, nan)) {
          int* now = g.order.data();
          int* pos = g.pos.data();
          for (int k = 0; k < count; k++) {
            const int v = moving[k], at = slots[k];
            moved |= now[at] != v;
            now[at] = v;
            pos[v] = at - L;
          }
        }
        changed |= moved;
      }
    }
    return changed;
  }

  // The crossings between the segments of a and those of b when a stands directly left of b, on
  // both sides together. A pair crosses when b's end lies strictly left of a's: with a's ends at 1
  // and 3 and b's at 0 and 3 that is twice, as the two ends at 3 do not cross.
  int64_t cross(int a, int b) {
    int64_t c = 0;
    for (int side = 0; side < 2; side++) {
      const std::vector<int>& start = side == 0 ? g.predStart : g.succStart;
      const std::vector<int>& list = side == 0 ? g.predE : g.succE;
      bool up = side == 0;
      if (start[a] == start[a + 1] || start[b] == start[b + 1]) continue;
      crossBuf.clear();
      for (int k = start[b]; k < start[b + 1]; k++) crossBuf.push_back(at(list[k], up));
      std::sort(crossBuf.begin(), crossBuf.end());
      for (int k = start[a]; k < start[a + 1]; k++) {
        double x = at(list[k], up);
        c += std::lower_bound(crossBuf.begin(), crossBuf.end(), x) - crossBuf.begin();
      }
    }
    return c;
  }

  // cross(a, b) and cross(b, a) at once: both sides' values sorted once, then counted
  // against each other in one walk. Falls back to cross when a value is NaN, which has no
  // order to walk.
  std::pair<int64_t, int64_t> crossBoth(int a, int b) {
    // For a's ends 1 and 3 and b's 0 and 3 the walk gives ab = 2 and ba = 1, so swaps would put b
    // first. Equal values count for neither order.
    int64_t ab = 0, ba = 0;
    for (int side = 0; side < 2; side++) {
      const std::vector<int>& start = side == 0 ? g.predStart : g.succStart;
      const std::vector<int>& list = side == 0 ? g.predE : g.succE;
      bool up = side == 0;
      if (start[a] == start[a + 1] || start[b] == start[b + 1]) continue;
      if (start[a] + 1 == start[a + 1] && start[b] + 1 == start[b + 1]) {
        // One end each, as at every dummy: no lists to sort.
        const double x = at(list[start[a]], up), y = at(list[start[b]], up);
        if (std::isnan(x) || std::isnan(y)) return {cross(a, b), cross(b, a)};
        ab += y < x;
        ba += x < y;
        continue;
      }
      // Grown only; the first na and nb entries are this pair's.
      const size_t na = start[a + 1] - start[a], nb = start[b + 1] - start[b];
      if (crossBuf.size() < na) crossBuf.resize(na);
      if (otherBuf.size() < nb) otherBuf.resize(nb);
      double* A = crossBuf.data();
      double* B = otherBuf.data();
      bool nan = false;
      for (size_t k = 0; k < na; k++) {
        A[k] = at(list[start[a] + k], up);
        nan |= std::isnan(A[k]);
      }
      for (size_t k = 0; k < nb; k++) {
        B[k] = at(list[start[b] + k], up);
        nan |= std::isnan(B[k]);
      }
      // cross sums both sides itself, so the partial ab and ba are dropped rather than added to.
      if (nan) return {cross(a, b), cross(b, a)};
      sortShort(A, na);
      sortShort(B, nb);
      // For each of a's values, b's values below it; and the other way round.
      size_t j = 0;
      for (size_t k = 0; k < na; k++) {
        while (j < nb && B[j] < A[k]) j++;
        ab += static_cast<int64_t>(j);
      }
      size_t i = 0;
      for (size_t k = 0; k < nb; k++) {
        while (i < na && A[i] < B[k]) i++;
        ba += static_cast<int64_t>(i);
      }
    }
    return {ab, ba};
  }

  // True when a pair was swapped.
  bool swaps() {
    // Swaps neighbours wherever that lowers their crossings, pass after pass until one finds
    // nothing or the limit is reached. Sweeps place whole ranks by means; this catches single
    // pairs that means cannot tell apart.
    bool any = false;
    // A pair's counts read only the positions in the ranks next to it, so a rank needs
    // another look only after it or a neighbour swapped since its last one. Stamps order
    // the looks and swaps.
    const int R = g.maxRank + 1;
    lookedAt.assign(R, -1);
    swappedAt.assign(R, -1);
    int stamp = 0;
    for (int pass = 0; pass < MAX_SWAP_PASSES; pass++) {
      bool swapped = false;
      for (int r = 0; r <= g.maxRank; r++) {
        if (g.fixed[r]) continue;
        const int last = lookedAt[r];
        // Skips a rank when neither it nor a rank beside it has swapped since its last look. A
        // swap takes a later stamp than the look it happened in, so a rank that swapped is looked
        // at again in the next pass.
        if (last >= 0 && swappedAt[r] < last && (r == 0 || swappedAt[r - 1] < last) &&
            (r == g.maxRank || swappedAt[r + 1] < last))
          continue;
        lookedAt[r] = stamp++;
        for (int j = g.layerStart[r]; j + 1 < g.layerStart[r + 1]; j++) {
          int a = g.order[j], b = g.order[j + 1];
          // Nodes with different pins must keep their order, and a swap across a group's border
          // would tear the group apart.
          if (pin(a) != pin(b)) continue;
          if (groups && g.GRP[a] != g.GRP[b]) continue;
          // Only a strict gain swaps, so a tied pair is not turned back and forth from pass to
          // pass.
          if (auto [ab, ba] = crossBoth(a, b); ba < ab) {
            g.order[j] = b;
            g.order[j + 1] = a;
            // pos follows at once, because the next pair and the neighbouring ranks are compared
            // through it.
            g.pos[a]++;
            g.pos[b]--;
            swapped = true;
            swappedAt[r] = stamp++;
          }
        }
      }
      if (!swapped) break;
      any = true;
    }
    return any;
  }

  // Pairs of real nodes standing against their ids. Dummies have the higher ids, so a dummy on the
  // left is skipped and one on the right never counts. Quadratic in the rank size, and so called
  // for small graphs only.
  int64_t inversions() const {
    int64_t out = 0;
    for (int r = 0; r <= g.maxRank; r++)
      for (int i = g.layerStart[r]; i < g.layerStart[r + 1]; i++) {
        int u = g.order[i];
        if (u >= g.real) continue;
        for (int j = i + 1; j < g.layerStart[r + 1]; j++) out += g.order[j] < u;
      }
    return out;
  }
};

// Crossings are summed in 64 bits; the result fields take the largest int in place of a count that
// does not fit.
int clampCount(int64_t c) {
  return static_cast<int>(std::min<int64_t>(c, std::numeric_limits<int>::max()));
}

}  // namespace

// The cast is only for the type Crossing holds: prepare and count read the graph and write their
// own arrays. pos must match order.
int64_t countCrossings(const Graph& g) {
  Crossing c(const_cast<Graph&>(g), {});
  c.prepare();
  return c.count();
}

// Tries one or two series of sweeps, followed by swaps on small graphs, and keeps the order with
// the fewest crossings, then the one with the fewest inverted ids. order and pos must agree on
// entry and do so again on return. Without a rank of two nodes nothing can cross, and both counts
// are 0.
CrossingCounts reduceCrossings(Graph& g, std::span<LNode* const> nodes) {
  int widest = 0;
  for (int r = 0; r <= g.maxRank; r++) widest = std::max(widest, g.rankSize(r));
  if (widest < 2) return {};
  static thread_local CrossingArrays keep;
  Crossing c(g, nodes, &keep);
  c.prepare();
  const int64_t declared = c.count();
  int64_t best = declared;
  // The declared order may scatter a group, so each rank is first sorted by its own positions,
  // which gathers the groups and otherwise changes little. This can raise the count, and best is
  // then above declared.
  if (c.groups) {
    for (int r = 0; r <= g.maxRank; r++) {
      for (int i = g.layerStart[r]; i < g.layerStart[r + 1]; i++)
        c.bary[g.order[i]] = i - g.layerStart[r];
      c.groupSort(r);
    }
    best = c.count();
  }
  if (best == 0) return {0, clampCount(declared)};
  const bool small = g.n <= SMALL_GRAPH;
  const int attempts = small ? 2 : 1;
  // The orders kept aside, in the thread's room: copies into them reuse it.
  std::vector<int> &bestOrder = c.bestOrder, &foundOrder = c.foundOrder, &chosen = c.chosen;
  bestOrder = g.order;
  int64_t chosenCount = 0, chosenOut = std::numeric_limits<int64_t>::max();
  for (int a = 0; a < attempts; a++) {
    // The second attempt starts from the same order as the first, not from its result, so the two
    // explore different paths.
    if (a > 0) {
      g.order = bestOrder;
      computeAllPos(g);
    }
    int64_t found = std::min(declared, best);
    foundOrder = g.order;
    int stale = 0;
    // The sweeps start from the order counted as best; a sweep that moves nothing keeps it.
    int64_t current = best;
    // A sweep that improves resets stale and then counts itself, so three more without a gain end
    // the series; from the start it takes four. Worse orders in between are accepted, and
    // foundOrder keeps the best one met.
    for (int i = 0; i < MAX_SWEEPS && stale < 4; i++) {
      if (c.sweep(a, i)) current = c.count();
      const int64_t n = current;
      if (n < found) {
        foundOrder = g.order;
        found = n;
        stale = 0;
        if (n == 0) break;
      }
      stale++;
    }
    g.order = foundOrder;
    if (small && found > 0) {
      // g.order was just set back to foundOrder while pos still describes the last sweep; swaps
      // compares through pos.
      computeAllPos(g);
      // Without a swap the order is foundOrder again, which counts no less than found.
      const int64_t n = c.swaps() ? c.count() : found;
      if (n < found) {
        foundOrder = g.order;
        found = n;
      }
    }
    g.order = foundOrder;
    computeAllPos(g);
    int64_t out = small ? c.inversions() : 0;
    // The first attempt is taken as it is. The second must have fewer crossings, or as many with
    // fewer inversions, so an equal result leaves the first in place.
    if (a == 0 || found < chosenCount || (found == chosenCount && out < chosenOut)) {
      chosenCount = found;
      chosen = foundOrder;
      chosenOut = out;
    }
  }
  g.order = chosen;
  computeAllPos(g);
  std::vector<int>& initial = c.initial;
  initial = g.order;
  // With groups, found starts from the smaller of the declared and the grouped count, so it can
  // lie below what the chosen order really has. The order itself is counted again for the result.
  int64_t result = c.groups ? c.count() : chosenCount;
  if (small) {
    bool pinned = false;
    for (int v = 0; v < g.real; v++) pinned |= nodes[v]->Pin != 0;
    // Mirroring would carry pinned nodes and fixed ranks to the wrong side, and with no inversions
    // there is nothing to gain.
    if (!pinned && chosenOut != 0 && !g.fixed[0] && !g.fixed[g.maxRank]) {
      for (int r = 0; r <= g.maxRank; r++)
        std::reverse(g.order.begin() + g.layerStart[r], g.order.begin() + g.layerStart[r + 1]);
      computeAllPos(g);
      // Turning both ranks of a pair round keeps every crossing, so without end offsets,
      // which keep their own order, the count is the one before.
      int64_t mc = g.offsets ? c.count() : result;
      // The mirrored order stays only with no more crossings and strictly fewer inversions;
      // otherwise both order and pos go back.
      if (!(mc <= result && c.inversions() < chosenOut)) {
        g.order = initial;
        computeAllPos(g);
      }
    }
  }
  return {clampCount(result), clampCount(declared)};
}

// ---- coordinates ----

double combineFour(const double v[4]) {
  // The mean of the two middle values without a sort: the larger minimum and the smaller maximum
  // of the two pairs. For 1, 9, 4, 6 these are 4 and 6, which gives 5; the outermost values 1 and
  // 9 have no influence.
  double a = std::min(v[0], v[1]), b = std::max(v[0], v[1]);
  double c = std::min(v[2], v[3]), d = std::max(v[2], v[3]);
  return (std::max(a, c) + std::min(b, d)) / 2;
}

// Computes the centre x of each node, dummies included, without changing the order. Four variants
// line nodes up with a median neighbour above or below, packed from the left or from the right,
// and each node takes the mean of its two middle results. As a side effect succE and predE are
// left sorted by the positions of the far ends.
std::vector<double> position(Graph& g, const LayeredOptions& opt) {
  const int n = g.n;
  const int S = g.segments();
  // Kept by the thread between calls for their room. Arrays written in full before any read
  // are only resized; the others start as new.
  static thread_local struct {
    std::vector<double> half, results, shift, x, gaps;
    std::vector<int> key, root, align, indeg, queue, after, before;
    std::vector<uint8_t> conflict;
  } kept;
  // Grown only: a list sized down and up again would clear the entries it gets back.
  auto room = [](auto& list, size_t size) {
    if (list.size() < size) list.resize(size);
  };
  std::vector<double>& half = kept.half;
  room(half, n);
  for (int v = 0; v < n; v++) half[v] = halfRoom(g, v, opt);
  {
    std::vector<int>& key = kept.key;
    room(key, S);
    // The medians below are taken by index, so each node's segments must first stand in the order
    // of their far ends.
    for (int s = 0; s < S; s++) key[s] = g.pos[g.ET[s]];
    for (int v = 0; v < n; v++) sortRangeInt(g.succE, g.succStart[v], g.succStart[v + 1], key);
    for (int s = 0; s < S; s++) key[s] = g.pos[g.EF[s]];
    for (int v = 0; v < n; v++) sortRangeInt(g.predE, g.predStart[v], g.predStart[v + 1], key);
  }
  // Marks segments that cross one between two dummies. They may not line nodes up, so the long
  // edges win and run straight through their dummies.
  std::vector<uint8_t>& conflict = kept.conflict;
  conflict.assign(S, 0);
  for (int r = 1; r <= g.maxRank; r++) {
    int size = g.rankSize(r - 1);
    // k0 and k1 are the upper positions of the dummy-to-dummy segments that bound the stretch from
    // the left and right. A segment into a node of the stretch that starts outside them crosses
    // one of the two. The last node closes the final stretch, with the rank size as an open bound.
    int k0 = 0, L = g.layerStart[r], len = g.rankSize(r), scan = 0;
    for (int l = 0; l < len; l++) {
      int v = g.order[L + l];
      int k1 = size;
      bool inner = false;
      if (isDummy(g.KIND[v]) && g.predStart[v] < g.predStart[v + 1]) {
        int u = g.EF[g.predE[g.predStart[v]]];
        if (isDummy(g.KIND[u])) {
          inner = true;
          k1 = g.pos[u];
        }
      }
      if (inner || l == len - 1) {
        for (int wi = scan; wi <= l; wi++) {
          int w = g.order[L + wi];
          for (int k = g.predStart[w]; k < g.predStart[w + 1]; k++) {
            int e = g.predE[k];
            int u = g.EF[e];
            if ((g.pos[u] < k0 || g.pos[u] > k1) && !(isDummy(g.KIND[w]) && isDummy(g.KIND[u])))
              conflict[e] = 1;
          }
        }
        scan = l + 1;
        k0 = k1;
      }
    }
  }
  std::vector<double>& results = kept.results;
  room(results, 4 * static_cast<size_t>(n));
  double mins[4], maxs[4];
  std::vector<int> &root = kept.root, &align = kept.align, &indeg = kept.indeg,
                   &queue = kept.queue;
  room(root, n);
  room(align, n);
  room(indeg, n);
  std::vector<double> &shift = kept.shift, &x = kept.x;
  room(shift, n);
  room(x, n);
  room(kept.gaps, n);
  // Each node's neighbours in its rank, -1 at the ends: a block's members lead to the
  // blocks beside it, so the blocks' graph needs no lists of its own.
  std::vector<int> &after = kept.after, &before = kept.before;
  after.assign(n, -1);
  before.assign(n, -1);
  for (int r = 0; r <= g.maxRank; r++)
    for (int i = g.layerStart[r]; i + 1 < g.layerStart[r + 1]; i++) {
      after[g.order[i]] = g.order[i + 1];
      before[g.order[i + 1]] = g.order[i];
    }
  room(queue, n);
  // The mirrored variants as their own code: the side tests leave the inner loops.
  auto variantRun = [&](int variant, auto mirrored) {
    constexpr bool mirror = decltype(mirrored)::value;
    // Variants 0 and 1 line up with the rank above, 2 and 3 with the one below; the odd ones run
    // mirrored, from the right.
    const bool up = variant < 2;
    // Every node starts as a block of its own. align links a block's members into a ring, root
    // names its first node, and shift is a member's distance from the root.
    for (int v = 0; v < n; v++) {
      root[v] = v;
      align[v] = v;
      shift[v] = 0;
    }
    // Plain pointers: the stores to align, root and shift would otherwise make the compiler
    // load every vector's data again.
    const int* start = (up ? g.predStart : g.succStart).data();
    const int* list = (up ? g.predE : g.succE).data();
    const int* far = (up ? g.EF : g.ET).data();
    const double* farDx = (up ? g.EFD : g.ETD).data();
    const double* nearDx = (up ? g.ETD : g.EFD).data();
    const int* order = g.order.data();
    const int* pos = g.pos.data();
    const uint8_t* crossed = conflict.data();
    int* alignOf = align.data();
    int* rootOf = root.data();
    double* shiftOf = shift.data();
    for (int step = 0; step <= g.maxRank; step++) {
      int r = up ? step : g.maxRank - step;
      int L = g.layerStart[r], len = g.rankSize(r);
      // The ends all lie in the rank next to r, the way the blocks grow from.
      const int other = up ? r - 1 : r + 1;
      const int otherSize = other >= 0 && other <= g.maxRank ? g.rankSize(other) : 0;
      // The position of the last neighbour lined up with in this rank. The next must lie beyond
      // it, so no two blocks cross and no neighbour is taken twice.
      int last = -1;
      for (int i = 0; i < len; i++) {
        int v = order[mirror ? L + len - 1 - i : L + i];
        int d = start[v + 1] - start[v];
        if (d == 0) continue;
        // d >= 1, so halving by a shift is the division.
        int lowM = (d - 1) >> 1, highM = d >> 1;
        int tries[2] = {mirror ? highM : lowM, mirror ? lowM : highM};
        for (int t = 0; t < (lowM == highM ? 1 : 2); t++) {
          int e = list[start[v] + tries[t]];
          int w = far[e];
          int p = mirror ? otherSize - 1 - pos[w] : pos[w];
          if (alignOf[v] == v && p > last && !crossed[e]) {
            // Puts v at the end of the ring: the former last member points to v and v points back
            // to the root.
            alignOf[w] = v;
            rootOf[v] = rootOf[w];
            alignOf[v] = rootOf[v];
            double atW = farDx[e], atV = nearDx[e];
            // Shifted so that the segment itself is vertical, not the line of centres: with its
            // end at +8 on w and at -4 on v, v stands 12 to the right of w and both ends meet at
            // 8.
            shiftOf[v] = shiftOf[w] + atW - atV;
            last = p;
          }
        }
      }
    }
    // The blocks' graph: from a member's block to its neighbour's, the neighbour after it
    // (before it when mirrored), far enough for both halves.
    const int* next = (mirror ? before : after).data();
    // The least distance between the roots of two blocks that keeps members a and b their half
    // rooms apart. In the mirrored variants x grows to the left, hence the turned signs.
    auto gap = [&](int a, int b) {
      double sa = mirror ? -shift[a] : shift[a], sb = mirror ? -shift[b] : shift[b];
      return half[a] + half[b] + sa - sb;
    };
    // Plain pointers and a plain queue: each block enters once, and a push through the
    // vector would make the compiler load every array's data again.
    int* in = indeg.data();
    const int* rootAt = root.data();
    const int* alignAt = align.data();
    double* xAt = x.data();
    double* gapAt = kept.gaps.data();  // per member, its gap to the next block, for the pull back
    int* blocks = queue.data();
    std::fill(in, in + n, 0);
    // Counted per member, so a block that faces another in three ranks adds three; the queue loop
    // takes them off one by one in the same way.
    for (int v = 0; v < n; v++)
      if (next[v] >= 0) in[rootAt[next[v]]]++;
    int tail = 0;
    for (int v = 0; v < n; v++) {
      xAt[v] = 0;
      if (rootAt[v] == v && in[v] == 0) blocks[tail++] = v;
    }
    // Longest paths, then the pull back towards the right: both take max and min of the
    // same sums in any order that keeps each block after those it follows.
    for (int q = 0; q < tail; q++) {
      const int b = blocks[q];
      int v = b;
      do {
        if (const int u = next[v]; u >= 0) {
          const int to = rootAt[u];
          gapAt[v] = gap(v, u);
          xAt[to] = std::max(xAt[to], xAt[b] + gapAt[v]);
          // A block waits for at least this one, so tail is short of n here.
          blocks[tail] = to;
          // The slot is written each time but kept only when the last wait of that block ends.
          tail += --in[to] == 0;
        }
        v = alignAt[v];
      } while (v != b);
    }
    // Packing leaves each block as far towards the start as it can go. Backwards through the
    // queue, each moves on until it meets the nearest block after it; those with none after them
    // stay. The gaps stored in the first walk are used again.
    for (int q = tail - 1; q >= 0; q--) {
      const int b = blocks[q];
      double m = inf;
      bool any = false;
      int v = b;
      do {
        if (const int u = next[v]; u >= 0) {
          m = std::min(m, xAt[rootAt[u]] - gapAt[v]);
          any = true;
        }
        v = alignAt[v];
      } while (v != b);
      if (any && m > xAt[b]) xAt[b] = m;
    }
    // The bounds in locals: the stores to out would otherwise write them back every step.
    double* out = results.data() + static_cast<size_t>(variant) * n;
    const double* width = g.W.data();
    double least = inf, most = negInf;
    for (int v = 0; v < n; v++) {
      // Turns the mirrored variants back: there the packed x counts leftwards.
      const double at = mirror ? shiftOf[v] - xAt[rootAt[v]] : xAt[rootAt[v]] + shiftOf[v];
      out[v] = at;
      least = std::min(least, at - width[v] / 2);
      most = std::max(most, at + width[v] / 2);
    }
    mins[variant] = least;
    maxs[variant] = most;
  };
  for (int variant = 0; variant < 4; variant++) {
    if (variant % 2 == 1) variantRun(variant, std::true_type{});
    else variantRun(variant, std::false_type{});
  }
  // Variants are laid over the narrowest one, the first on a tie: the even ones by their left
  // edge, the odd ones by their right. If the narrowest spans 0 to 100, one from -20 to 120 moves
  // by 20 when even and by -20 when odd.
  int narrowest = 0;
  double bestWidth = inf;
  for (int k = 0; k < 4; k++)
    if (maxs[k] - mins[k] < bestWidth) {
      bestWidth = maxs[k] - mins[k];
      narrowest = k;
    }
  for (int k = 0; k < 4; k++) {
    double d = k % 2 == 0 ? mins[narrowest] - mins[k] : maxs[narrowest] - maxs[k];
    double* out = results.data() + static_cast<size_t>(k) * n;
    for (int v = 0; v < n; v++) out[v] += d;
  }
  std::vector<double> xs(n);
  for (int v = 0; v < n; v++) {
    double vals[4] = {results[v], results[static_cast<size_t>(n) + v],
                      results[2 * static_cast<size_t>(n) + v], results[3 * static_cast<size_t>(n) + v]};
    xs[v] = combineFour(vals);
  }
  return xs;
}

// ---- label alignment and settling ----

void freeEnds(const Graph& g, const std::vector<uint8_t>& EFK, const std::vector<uint8_t>& ETK,
              Free& free) {
  // free[0] counts a node's ends that are not held on its upper side, free[1] those on its lower
  // side.
  free[0].assign(g.n, 0);
  free[1].assign(g.n, 0);
  for (int s = 0; s < g.segments(); s++) {
    if (ETK[s] != EndHeld) free[0][g.ET[s]]++;
    if (EFK[s] != EndHeld) free[1][g.EF[s]]++;
  }
}

// Flags the inner ranks that hold plain dummies alone; a label or a real node keeps a rank out, as
// does having no nodes. With no such rank the list returned has no entries at all, so users test
// for that before they index it.
std::vector<uint8_t> emptyRanks(const Graph& g) {
  std::vector<uint8_t> empty(g.maxRank + 1, 0);
  bool any = false;
  for (int r = 1; r < g.maxRank; r++) {
    int L = g.layerStart[r], R = g.layerStart[r + 1];
    if (L == R) continue;
    bool all = true;
    for (int i = L; i < R && all; i++) all = g.KIND[g.order[i]] == KindDummy;
    if (all) {
      empty[r] = 1;
      any = true;
    }
  }
  if (!any) empty.clear();
  return empty;
}

// Walks from segment e upwards (side 0) or downwards (side 1) through dummies in flagged ranks,
// and returns the segment that reaches the first node outside them. A dummy has one segment on
// each side, so the first in its list is the one to take.
int follow(const Graph& g, const std::vector<uint8_t>& empty, int e, int side) {
  if (empty.empty()) return e;
  for (int step = 0; step < FOLLOW_STEPS; step++) {
    int v = side == 0 ? g.EF[e] : g.ET[e];
    if (g.KIND[v] != KindDummy || !empty[g.RANK[v]]) break;
    const std::vector<int>& start = side == 0 ? g.predStart : g.succStart;
    if (start[v] == start[v + 1]) break;
    e = side == 0 ? g.predE[start[v]] : g.succE[start[v]];
  }
  return e;
}

namespace {

// The range a node's centre may take between its neighbours; lo above hi means there is no place
// that keeps both separations.
struct Room {
  double lo, hi;
};

// Uses the neighbours' current places, so the result is out of date once one of them moves. At the
// ends of a rank the range is open.
Room roomOf(const Graph& g, const std::vector<double>& xs, int v, const LayeredOptions& opt) {
  auto s = [&](int u) {
    if (g.KIND[u] == KindNode) return opt.NodeSep / 2 + opt.EdgeSep / 2;
    if (g.KIND[u] == g.KIND[v]) return opt.EdgeSep;
    return opt.EdgeSep / 2;
  };
  int L = g.layerStart[g.RANK[v]], R = g.layerStart[g.RANK[v] + 1];
  int i = L + g.pos[v];
  Room room{negInf, inf};
  if (i > L) {
    int a = g.order[i - 1];
    room.lo = xs[a] + g.W[a] / 2 + g.W[v] / 2 + s(a);
  }
  if (i + 1 < R) {
    int b = g.order[i + 1];
    room.hi = xs[b] - g.W[b] / 2 - g.W[v] / 2 - s(b);
  }
  return room;
}

// Prefers the end with fewer free ends, as that one has less freedom to come to the label; on a
// tie, the nearer. The other end is next, and last the nearest border of the room. With cur 10,
// the upper end at 0 counting 1, the lower at 30 counting 3 and a room of 5 to 40, 0 lies outside
// and the result is 30.
double choosePlace(double cur, double upX, int upCount, double loX, int loCount, Room room) {
  bool upper = upCount != loCount ? upCount < loCount : std::fabs(upX - cur) <= std::fabs(loX - cur);
  double p = upper ? upX : loX, o = upper ? loX : upX;
  if (room.lo <= p && p <= room.hi) return p;
  if (room.lo <= o && o <= room.hi) return o;
  return std::max(room.lo, std::min(room.hi, p));
}

}  // namespace

// Moves the labels and the dummies outside flagged ranks so that an edge's chain hangs straight
// below or above one of its ends, as far as neighbours allow. Only x changes and the order stays.
void alignLabels(const Graph& g, std::span<LNode* const> nodes, std::vector<double>& xs,
                 const Free& free, const LayeredOptions& opt, const std::vector<uint8_t>& empty) {
  (void)nodes;
  auto inEmpty = [&](int v) { return !empty.empty() && empty[g.RANK[v]]; };
  // Dummies in flagged ranks are left out: they are laid on straight lines later and must not
  // narrow the room of their chain here.
  auto movable = [&](int v) {
    return g.KIND[v] == KindLabel || (g.KIND[v] == KindDummy && !inEmpty(v));
  };
  auto count = [&](int v, int side) { return g.KIND[v] == KindNode ? free[side][v] : 0; };
  std::vector<uint8_t> done(g.n, 0);
  std::vector<int> chain;
  for (int r = 1; r < g.maxRank; r++) {
    for (int i = g.layerStart[r]; i < g.layerStart[r + 1]; i++) {
      int v = g.order[i];
      if (!movable(v) || done[v]) continue;
      // Starts from whichever member of the edge comes first in the ranks and climbs to its
      // topmost dummy, so the chain is gathered whole and marked done once.
      int top = v;
      for (int steps = 0; steps < g.n; steps++) {
        if (g.predStart[top] == g.predStart[top + 1]) break;
        int u = g.EF[g.predE[g.predStart[top]]];
        if (!isDummy(g.KIND[u])) break;
        top = u;
      }
      chain.clear();
      Room room{negInf, inf};
      int cur = top;
      for (int steps = 0; steps < g.n; steps++) {
        if (movable(cur)) {
          done[cur] = 1;
          chain.push_back(cur);
          Room own = roomOf(g, xs, cur, opt);
          // The common room is where the rooms of all movable members overlap: 0 to 50 and 20 to
          // 80 leave 20 to 50.
          room.lo = std::max(room.lo, own.lo);
          room.hi = std::min(room.hi, own.hi);
        }
        if (g.succStart[cur] == g.succStart[cur + 1]) break;
        int w = g.ET[g.succE[g.succStart[cur]]];
        if (!isDummy(g.KIND[w])) break;
        cur = w;
      }
      if (chain.empty() || g.predStart[top] == g.predStart[top + 1] ||
          g.succStart[cur] == g.succStart[cur + 1])
        continue;
      int sUp = g.predE[g.predStart[top]], sLo = g.succE[g.succStart[cur]];
      double upX = xs[g.EF[sUp]] + g.EFD[sUp], loX = xs[g.ET[sLo]] + g.ETD[sLo];
      int upC = count(g.EF[sUp], 1), loC = count(g.ET[sLo], 0);
      if (room.lo <= room.hi) {
        double x = choosePlace(xs[chain[0]], upX, upC, loX, loC, room);
        for (int c : chain) xs[c] = x;
        continue;
      }
      // No single x suits the whole chain, so each member chooses for itself between the nearest
      // visible points above and below. One without any room stays where it is.
      for (int c : chain) {
        Room own = roomOf(g, xs, c, opt);
        if (own.lo > own.hi) continue;
        int a = follow(g, empty, g.predE[g.predStart[c]], 0);
        int b = follow(g, empty, g.succE[g.succStart[c]], 1);
        xs[c] = choosePlace(xs[c], xs[g.EF[a]] + g.EFD[a], count(g.EF[a], 1),
                            xs[g.ET[b]] + g.ETD[b], count(g.ET[b], 0), own);
      }
    }
  }
}

// Moves the free ends along the sides of their nodes towards where their edges lead, with nodes
// fixed. An end's wish depends on the offset at the far end, which moves as well, so up to six
// passes run, until none shifts by more than SAME. The results go to EFD and ETD.
void settle(Graph& g, std::span<LNode* const> nodes, const std::vector<double>& xs,
            const std::vector<uint8_t>& EFK, const std::vector<uint8_t>& ETK, const Free& free,
            const std::vector<uint8_t>& empty) {
  // One side of one node. ids and idsEnd bound its free ends in idsAt, room starts their distances
  // in roomAt, and all and allEnd bound its complete list, held ends included, in allAt. The order
  // does not change here, so these are gathered once.
  struct SideRun {
    int v, side;
    double span;
    int ids, idsEnd, room, all, allEnd;
  };
  std::vector<SideRun> runs;
  std::vector<int> idsAt, allAt, ids;
  std::vector<double> roomAt, room;
  for (int v = 0; v < g.real; v++) {
    if (nodes[v]->Kind != KindNode) continue;
    double span = std::min(nodes[v]->Span, g.W[v]);
    if (!(span > 0)) continue;
    for (int side = 0; side < 2; side++) {
      ids.clear();
      sideEnds(g, v, side, span, side == 0 ? ETK : EFK, ids, room);
      if (ids.empty()) continue;
      // sideEnds leaves room empty for a single end, while place reads one distance per end.
      if (ids.size() == 1) room.assign(1, 0);
      SideRun run{v, side, span, static_cast<int>(idsAt.size()), 0, static_cast<int>(roomAt.size()),
                  static_cast<int>(allAt.size()), 0};
      idsAt.insert(idsAt.end(), ids.begin(), ids.end());
      roomAt.insert(roomAt.end(), room.begin(), room.end());
      run.idsEnd = static_cast<int>(idsAt.size());
      const std::vector<int>& start = side == 0 ? g.predStart : g.succStart;
      const std::vector<int>& list = side == 0 ? g.predE : g.succE;
      const std::vector<int>& far = side == 0 ? g.EF : g.ET;
      std::vector<int> all(list.begin() + start[v], list.begin() + start[v + 1]);
      sortBy(all, [&](int a, int b) {
        return Or(static_cast<double>(g.pos[far[a]] - g.pos[far[b]]), static_cast<double>(a - b));
      });
      allAt.insert(allAt.end(), all.begin(), all.end());
      run.allEnd = static_cast<int>(allAt.size());
      runs.push_back(run);
    }
  }
  std::vector<double> c, y, bsum;
  std::vector<int> bcount, bstart;
  for (int pass = 0; pass < 6; pass++) {
    bool moved = false;
    for (const SideRun& run : runs) {
      const int v = run.v, side = run.side;
      const double span = run.span, hi = span / 2;
      const std::vector<uint8_t>& kinds = side == 0 ? ETK : EFK;
      std::vector<double>& off = side == 0 ? g.ETD : g.EFD;
      double lo = -span / 2;
      int next = run.ids;  // the next free end of ids
      int groupStart = next;
      // The offset from the middle of v at which end e would best sit; a lone free end belongs in
      // the middle.
      auto wanted = [&](int e) -> double {
        if (free[side][v] < 2) return 0;
        int cseg = follow(g, empty, e, side);
        int u = side == 0 ? g.EF[cseg] : g.ET[cseg];
        double d = xs[u] + (side == 0 ? g.EFD[cseg] : g.ETD[cseg]);
        // From the second pass on, a far end that already stands over this side is met exactly,
        // which makes the edge vertical.
        if (pass >= 1 && std::fabs(d - xs[v]) <= span / 2 + 0.5)
          return std::max(-span / 2, std::min(span / 2, d - xs[v]));
        double width = 0, middle = d;
        uint8_t farKind = side == 0 ? EFK[cseg] : ETK[cseg];
        if (u < g.real && nodes[u]->Kind == KindNode && farKind != EndHeld &&
            free[side == 0 ? 1 : 0][u] >= 2) {
          width = std::max(0.0, std::min(nodes[u]->Span, g.W[u]));
          middle = width == 0 ? d : xs[u];
        }
        // The stretch over which both sides face each other. The far side has a width only when
        // its ends can move too; otherwise it is the single point d.
        double olo = std::max(xs[v] - span / 2, middle - width / 2);
        double ohi = std::min(xs[v] + span / 2, middle + width / 2);
        // The sides do not face each other: the end leans towards the far one but keeps LEAN_CLEAR
        // from the corner. On a span of 120 it goes to at most 20 from the middle; on one of 80 or
        // less it stays in the middle.
        if (olo > ohi + 0.5) {
          double L = std::max(0.0, span / 2 - LEAN_CLEAR);
          return std::max(-L, std::min(L, d - xs[v]));
        }
        // Takes the same fraction of both halves. With v at 0 and 100 wide, and the far node at 60
        // and 50 wide, t is 40: 40 of 50 to the right of v, and 20 of 25 to the left of the far
        // middle.
        double t = (xs[v] * width + span * middle) / (span + width);
        return std::max(olo, std::min(ohi, t)) - xs[v];
      };
      // Places the free ends [from, to) between lo and D, in order and at least their distances
      // apart, as near to their wishes as that allows. Taking the running distance c off each wish
      // turns the task into finding levels that do not fall.
      auto place = [&](int from, int to, double D) {
        const int k = to - from;
        if (k <= 0) return;
        c.assign(k, 0);
        y.assign(k, 0);
        for (int i = 1; i < k; i++) c[i] = c[i - 1] + roomAt[run.room + (from - run.ids) + i];
        const double C = c[k - 1];
        for (int i = 0; i < k; i++) y[i] = wanted(idsAt[from + i]) - c[i];
        bsum.clear();
        bcount.clear();
        bstart.clear();
        for (int i = 0; i < k; i++) {
          double dist = roomAt[run.room + (from - run.ids) + i];
          // Distance 0 means one shared place, so the end joins the level before it whatever it
          // wishes.
          if (i > 0 && dist == 0) {
            bsum.back() += y[i];
            bcount.back()++;
          } else {
            bsum.push_back(y[i]);
            bcount.push_back(1);
            bstart.push_back(i);
          }
          // A level below the one before it would break the distances, so the two are pooled at
          // their mean. Wishes 0 and 4 at distance 16 give levels 0 and -12, pooled to -6: the
          // ends go to -6 and 10, still centred on 2.
          while (bsum.size() >= 2 &&
                 bsum.back() / bcount.back() < bsum[bsum.size() - 2] / bcount[bcount.size() - 2]) {
            bsum[bsum.size() - 2] += bsum.back();
            bcount[bcount.size() - 2] += bcount.back();
            bsum.pop_back();
            bcount.pop_back();
            bstart.pop_back();
          }
        }
        for (size_t b = 0; b < bsum.size(); b++) {
          // If the run is wider than its stretch it is centred over it: from -20 to 20 with a
          // width of 48 the level is -24 and the ends reach from -24 to 24. Otherwise the level is
          // held within the stretch, which keeps the levels in order.
          double level = lo > D - C ? (D + lo - C) / 2
                                    : std::max(lo, std::min(D - C, bsum[b] / bcount[b]));
          int end = b + 1 < bsum.size() ? bstart[b + 1] : k;
          for (int i = bstart[b]; i < end; i++) {
            double o = level + c[i];
            int e = idsAt[from + i];
            if (std::fabs(off[e] - o) > SAME) moved = true;
            off[e] = o;
          }
        }
      };
      // Held ends cut the side into stretches. The extra round at allEnd closes the last one at
      // the side's border. ids and the full list are sorted alike, so advancing next once per free
      // end keeps the two in step.
      for (int a = run.all; a <= run.allEnd; a++) {
        bool marker = a == run.allEnd;
        if (!marker && kinds[allAt[a]] != EndHeld) {
          if (next < run.idsEnd) next++;
          continue;
        }
        double D = marker ? hi : off[allAt[a]] - PORT_PITCH;
        place(groupStart, next, D);
        groupStart = next;
        if (!marker) lo = off[allAt[a]] + PORT_PITCH;
      }
    }
    if (!moved) break;
  }
}

// ---- snapping and straightening ----

void snap(const Graph& g, std::vector<double>& xs, const std::vector<uint8_t>& empty,
          const LayeredOptions& opt) {
  // Makes links that are nearly vertical exactly so, by moving one of the two blocks of nodes they
  // join. Blocks grow with each merge and move as a whole, which keeps the links straightened
  // before. The order and the separations from nodes outside the block are kept.
  struct Link {
    int u, w;
    double du, dw;
  };
  std::vector<Link> links;
  for (int e = 0; e < g.segments(); e++) {
    int u = g.EF[e];
    // A dummy in a flagged rank starts no link: the link that begins above it already passes
    // through to the next visible node.
    if (g.KIND[u] == KindDummy && !empty.empty() && empty[g.RANK[u]]) continue;
    int c = follow(g, empty, e, 1);
    links.push_back({u, g.ET[c], g.EFD[e], g.ETD[c]});
  }
  std::vector<int> block(g.n);
  std::vector<std::vector<int>> members(g.n);
  for (int v = 0; v < g.n; v++) {
    block[v] = v;
    members[v] = {v};
  }
  auto merge = [&](int u, int w) {
    int bu = block[u], bw = block[w];
    if (bu == bw) return;
    // The smaller block is renumbered into the larger, so a node's block at least doubles whenever
    // its number changes.
    int into = bu, gone = bw;  // on equal counts w's block joins u's
    if (members[bu].size() < members[bw].size()) std::swap(into, gone);
    for (int m : members[gone]) block[m] = into;
    members[into].insert(members[into].end(), members[gone].begin(), members[gone].end());
    members[gone].clear();
  };
  // Positive when the lower end lies to the right of the upper one.
  auto offset = [&](const Link& l) { return (xs[l.w] + l.dw) - (xs[l.u] + l.du); };
  std::vector<int> near;
  for (int i = 0; i < static_cast<int>(links.size()); i++) {
    double k = std::fabs(offset(links[i]));
    // Links that are straight already are merged first, so that later moves carry both ends along.
    if (k < SAME)
      merge(links[i].u, links[i].w);
    else if (k <= SNAP)
      near.push_back(i);
  }
  std::vector<double> key(links.size());
  for (int i : near) key[i] = std::fabs(offset(links[i]));
  sortBy(near, [&](int a, int b) { return Or(key[a] - key[b], static_cast<double>(a - b)); });
  std::vector<double> half(g.n);
  for (int v = 0; v < g.n; v++) half[v] = halfRoom(g, v, opt);
  // Checks each member against its two neighbours in the rank. Those of the same block move along
  // and need no check; SAME leaves slack for rounding.
  auto allowed = [&](int b, double by) {
    for (int v : members[b]) {
      int r = g.RANK[v], i = g.layerStart[r] + g.pos[v];
      double x = xs[v] + by;
      if (i > g.layerStart[r]) {
        int a = g.order[i - 1];
        if (block[a] != b && x - xs[a] < half[a] + half[v] - SAME) return false;
      }
      if (i + 1 < g.layerStart[r + 1]) {
        int c = g.order[i + 1];
        if (block[c] != b && xs[c] - x < half[c] + half[v] - SAME) return false;
      }
    }
    return true;
  };
  // The nearest misses go first. The offset is measured again since earlier moves may have changed
  // it; it may have closed by itself or grown past SNAP.
  for (int i : near) {
    const Link& l = links[i];
    double K = offset(l);
    if (std::fabs(K) < SAME) {
      merge(l.u, l.w);
      continue;
    }
    if (std::fabs(K) > SNAP || block[l.u] == block[l.w]) continue;
    int bu = block[l.u], bw = block[l.w];
    // The smaller block is tried first, then the other in the opposite direction. With the upper
    // end at 100 and the lower at 106, K is 6: either u's block goes 6 to the right or w's goes 6
    // to the left. If neither fits, the link stays slanted.
    bool uFirst = members[bu].size() <= members[bw].size();
    int first = uFirst ? bu : bw, second = uFirst ? bw : bu;
    double byFirst = uFirst ? K : -K, bySecond = uFirst ? -K : K;
    int moving = -1;
    double by = 0;
    if (allowed(first, byFirst)) {
      moving = first;
      by = byFirst;
    } else if (allowed(second, bySecond)) {
      moving = second;
      by = bySecond;
    }
    if (moving < 0) continue;
    for (int v : members[moving]) xs[v] += by;
    merge(l.u, l.w);
  }
}

// Lays each edge's run of dummies through flagged ranks on the line between the visible points at
// both ends, and sets edges with almost the same line sep apart. Runs after the visible nodes have
// their final x, since it reads them. onLine marks dummies that lie exactly on their line and need
// no point of their own.
void straighten(const Graph& g, std::vector<double>& xs, const std::vector<uint8_t>& empty,
                const std::vector<int>& firstDummy, const std::vector<int>& span, double sep,
                std::vector<uint8_t>& onLine) {
  if (empty.empty()) return;
  std::vector<double> entry(g.n, NaN), exit(g.n, NaN), want(g.n, NaN);
  for (size_t e = 0; e < firstDummy.size(); e++) {
    int d0 = firstDummy[e];
    if (d0 < 0) continue;
    int count = span[e] - 1;
    // An edge's dummies have consecutive numbers from the top rank down, so d0 + t is the one t
    // ranks below the first.
    for (int t = 0; t < count;) {
      if (!empty[g.RANK[d0 + t]]) {
        t++;
        continue;
      }
      int a = t;
      while (t < count && empty[g.RANK[d0 + t]]) t++;
      int first = d0 + a, last = d0 + t - 1;
      int sIn = g.predE[g.predStart[first]], sOut = g.succE[g.succStart[last]];
      double en = xs[g.EF[sIn]] + g.EFD[sIn], ex = xs[g.ET[sOut]] + g.ETD[sOut];
      int m = t - a;
      for (int k = 0; k < m; k++) {
        int d = first + k;
        entry[d] = en;
        exit[d] = ex;
        // Evenly spaced between both ends: from 0 to 30 over two dummies gives 10 and 20.
        want[d] = en + (k + 1) * (ex - en) / (m + 1);
      }
    }
  }
  std::vector<int> list, groupList;
  for (int r = 0; r <= g.maxRank; r++) {
    if (!empty[r]) continue;
    list.assign(g.order.begin() + g.layerStart[r], g.order.begin() + g.layerStart[r + 1]);
    // Dummies of edges that got no line (none in an empty rank) keep their place.
    list.erase(std::remove_if(list.begin(), list.end(), [&](int v) { return std::isnan(want[v]); }),
               list.end());
    sortBy(list, [&](int a, int b) {
      return Or(entry[a] - entry[b], Or(exit[a] - exit[b], static_cast<double>(a - b)));
    });
    for (size_t i = 0; i < list.size();) {
      int f = list[i];
      size_t j = i + 1;
      // A bundle is measured from its first member: both entry and exit must lie within 1 of it.
      while (j < list.size() && std::fabs(entry[list[j]] - entry[f]) < 1 &&
             std::fabs(exit[list[j]] - exit[f]) < 1)
        j++;
      groupList.assign(list.begin() + i, list.begin() + j);
      // Members stand side by side in the order of the rank, not of their entry, so they do not
      // change places with each other.
      sortBy(groupList, [&](int a, int b) { return static_cast<double>(g.pos[a] - g.pos[b]); });
      const size_t t = groupList.size();
      for (size_t k = 0; k < t; k++) {
        int v = groupList[k];
        // Centred on the line: three members with sep 10 get -10, 0 and 10.
        xs[v] = want[v] + (static_cast<double>(k) - (static_cast<double>(t) - 1) / 2) * sep;
        if (t == 1 || sep == 0) onLine[v] = 1;
      }
      i = j;
    }
  }
}

// Straightens an edge past ranks of labels where none stands in its way, joining it with the
// stretches straighten has already laid on lines next to it. Must run after straighten, whose
// onLine marks it extends.
void pastLabels(const Graph& g, std::vector<double>& xs, const std::vector<int>& firstDummy,
                const std::vector<int>& span, double clear, std::vector<uint8_t>& onLine) {
  std::vector<uint8_t> labelRank(g.maxRank + 1, 0);
  bool any = false;
  for (int r = 1; r < g.maxRank; r++) {
    bool label = false, only = true;
    for (int i = g.layerStart[r]; i < g.layerStart[r + 1]; i++) {
      Kind k = g.KIND[g.order[i]];
      label |= k == KindLabel;
      only &= k == KindLabel || k == KindDummy;
    }
    if (label && only) {
      labelRank[r] = 1;
      any = true;
    }
  }
  if (!any) return;
  for (size_t e = 0; e < firstDummy.size(); e++) {
    int d0 = firstDummy[e];
    if (d0 < 0) continue;
    int count = span[e] - 1;
    for (int j = 0; j < count; j++) {
      int dj = d0 + j;
      if (g.KIND[dj] != KindDummy || !labelRank[g.RANK[dj]]) continue;
      // Widens to the neighbouring dummies already on a line, so that the whole stretch gets one
      // common line instead of a bend at this rank.
      int idx = j, k = j;
      while (idx > 0 && onLine[d0 + idx - 1]) idx--;
      while (k + 1 < count && onLine[d0 + k + 1]) k++;
      int sIn = g.predE[g.predStart[d0 + idx]], sOut = g.succE[g.succStart[d0 + k]];
      double from = xs[g.EF[sIn]] + g.EFD[sIn], to = xs[g.ET[sOut]] + g.ETD[sOut];
      // Tests the full width between both ends and not just the line's place at this rank, so the
      // test does not depend on which rank of the stretch the label is in.
      double lo = std::min(from, to) - clear, hi = std::max(from, to) + clear;
      bool isClear = true;
      int r = g.RANK[dj];
      for (int i = g.layerStart[r]; i < g.layerStart[r + 1] && isClear; i++) {
        int l = g.order[i];
        if (g.KIND[l] != KindLabel) continue;
        double a = xs[l] - g.W[l] / 2, b = xs[l] + g.W[l] / 2;
        if (a < hi && b > lo) isClear = false;
      }
      if (!isClear) continue;
      onLine[dj] = 1;
      for (int l = idx; l <= k; l++)
        xs[d0 + l] = from + (l - idx + 1) * (to - from) / (k - idx + 2);
    }
  }
}

// ---- the driver and its output ----

int commonGroup(const Groups& G, int a, int b) {
  // The innermost group that contains both a and b, -1 when there is none or one of them is in no
  // group. Both climb to the same depth, then together. With parents -1, -1, 0, 2, groups 3 and 0
  // have depths 3 and 1, and 3 climbs over 2 to 0.
  const int NG = static_cast<int>(G.Parent.size());
  auto depthOf = [&](int q) {
    int d = 0;
    for (; q >= 0 && d <= NG; q = G.Parent[q]) d++;
    return d;
  };
  int da = depthOf(a), db = depthOf(b);
  while (da > db) {
    a = G.Parent[a];
    da--;
  }
  while (db > da) {
    b = G.Parent[b];
    db--;
  }
  while (a != b) {
    a = G.Parent[a];
    b = G.Parent[b];
  }
  return a;
}

// Runs the layout and writes ranks, places, offsets, labels and points into the given nodes and
// edges. An edge must join two different nodes within range. When opt.Ranked is set, Rank and
// Reversed are taken as the caller left them, and each edge's upper end must then have the smaller
// rank.
LayeredResult Layered(std::span<LNode* const> nodes, std::span<LEdge* const> edges,
                      const LayeredOptions& opt) {
  const int N = static_cast<int>(nodes.size());
  const int M = static_cast<int>(edges.size());
  if (N == 0) return {};
  if (N == 1 && M == 0 && nodes[0]->Kind == KindNode) {
    nodes[0]->Rank = 0;
    nodes[0]->X = nodes[0]->W / 2;
    nodes[0]->Y = nodes[0]->H / 2;
    return {nodes[0]->W, nodes[0]->H, 0, 0};
  }
#ifndef NDEBUG
  for (const LEdge* e : edges) {
    assert(e->Tail >= 0 && e->Tail < N && e->Head >= 0 && e->Head < N);
    assert(e->Tail != e->Head);
  }
  if (opt.Groups) {
    assert(static_cast<int>(opt.Groups->Of.size()) >= N);
    for (int v = 0; v < N; v++)
      assert(opt.Groups->Of[v] < static_cast<int>(opt.Groups->Parent.size()));
  }
#endif
  // Two steps a rank when an edge has a label or two edges join the same pair.
  int step = 1;
  for (const LEdge* e : edges) step = e->LabelW > 0 ? 2 : step;
  if (step == 1) {
    // The edges grouped by their lower end, counted out; within a group a repeated upper end
    // is a second edge on the pair. No sort: its compares would mispredict.
    static thread_local std::vector<int> start, byLow, seen;
    start.assign(N + 1, 0);
    for (const LEdge* e : edges) start[std::min(e->Tail, e->Head) + 1]++;
    for (int v = 0; v < N; v++) start[v + 1] += start[v];
    byLow.resize(M);
    for (const LEdge* e : edges) byLow[start[std::min(e->Tail, e->Head)]++] = std::max(e->Tail, e->Head);
    seen.assign(N, -1);
    // Filling byLow moved start[v] on to the end of v's group, so k walks the groups one after
    // another. Keyed by the lower id, a → b and b → a count as the same pair.
    for (int v = 0, k = 0; v < N && step == 1; v++)
      for (; k < start[v]; k++) {
        if (seen[byLow[k]] == v) step = 2;
        seen[byLow[k]] = v;
      }
  }
  if (!opt.Ranked) {
    Orient(nodes, edges);
    Rank(nodes, edges, step);
  }

  // The call's arrays are kept by the thread for their room; each starts as new.
  static thread_local struct {
    std::vector<int> span, firstDummy, labelNode, firstSeg, lastSeg, fs, fp, byRank, fill, slot,
        stack, pieceStart, below, trackCount;
    std::vector<uint8_t> direct, heads, EFK, ETK, visited, onLine, between, arrives, leaves;
    std::vector<double> H, KEY, run, gapUnder, room, tall, bandTop, bandBottom;
  } arrays;
  std::vector<int>& span = arrays.span;
  span.assign(M, 0);
  std::vector<uint8_t>& direct = arrays.direct;
  direct.assign(M, 0);
  int64_t dummies = 0;
  for (int e = 0; e < M; e++) {
    span[e] = std::abs(nodes[edges[e]->Head]->Rank - nodes[edges[e]->Tail]->Rank);
    if (span[e] >= 2) dummies += span[e] - 1;
  }
  // Past the limit the longest edges give up their dummies first, which frees the most room for
  // the fewest edges. A direct edge has no segments: it takes no part in ordering and is drawn
  // from end to end.
  if (dummies > MAX_DUMMIES) {
    std::vector<int> longs;
    for (int e = 0; e < M; e++)
      if (span[e] > 1) longs.push_back(e);
    std::sort(longs.begin(), longs.end(),
              [&](int a, int b) { return span[a] != span[b] ? span[a] > span[b] : a < b; });
    for (int e : longs) {
      if (dummies <= MAX_DUMMIES) break;
      direct[e] = 1;
      dummies -= span[e] - 1;
    }
  }

  // The working record's arrays outlive the call, so the next call on this thread reuses
  // their room; each starts cleared, as if new.
  static thread_local Graph kept;
  Graph g = std::move(kept);
  // Hands the arrays back on each way out, the early return for OrderOnly included.
  struct Keep {
    Graph& g;
    ~Keep() { kept = std::move(g); }
  } keep{g};
  for (auto* v : {&g.RANK, &g.EF, &g.ET, &g.succStart, &g.succE, &g.predStart, &g.predE,
                  &g.layerStart, &g.order, &g.pos, &g.GRP, &g.groupParent})
    v->clear();
  g.W.clear();
  g.EFD.clear();
  g.ETD.clear();
  g.KIND.clear();
  g.fixed.clear();
  g.maxRank = 0;
  g.offsets = false;
  g.real = N;
  g.n = N + static_cast<int>(dummies);
  g.W.assign(g.n, 0);
  g.KIND.assign(g.n, KindDummy);
  g.RANK.assign(g.n, 0);
  std::vector<double> &H = arrays.H, &KEY = arrays.KEY;
  H.assign(g.n, 0);
  KEY.assign(g.n, NaN);
  for (int v = 0; v < N; v++) {
    g.W[v] = nodes[v]->W;
    H[v] = nodes[v]->H;
    g.KIND[v] = nodes[v]->Kind;
    g.RANK[v] = nodes[v]->Rank;
    g.maxRank = std::max(g.maxRank, g.RANK[v]);
    KEY[v] = nodes[v]->Key;
  }
  int64_t segs = 0;
  for (int e = 0; e < M; e++)
    if (!direct[e]) segs += span[e];
  bool spreads = false;
  for (int v = 0; v < N; v++) spreads |= nodes[v]->Kind == KindNode && nodes[v]->Span > 0;
  std::vector<int> &firstDummy = arrays.firstDummy, &labelNode = arrays.labelNode,
                   &firstSeg = arrays.firstSeg, &lastSeg = arrays.lastSeg;
  firstDummy.assign(M, -1);
  labelNode.assign(M, -1);
  firstSeg.assign(M, -1);
  lastSeg.assign(M, -1);
  std::vector<uint8_t> &heads = arrays.heads, &EFK = arrays.EFK, &ETK = arrays.ETK;
  heads.assign(g.maxRank + 1, 0);
  EFK.clear();
  ETK.clear();
  // The segments are written in place, each edge's in turn from its upper end.
  g.EF.resize(static_cast<size_t>(segs));
  g.ET.resize(static_cast<size_t>(segs));
  g.EFD.resize(static_cast<size_t>(segs));
  g.ETD.resize(static_cast<size_t>(segs));
  int at = 0;  // the next segment
  if (spreads) {
    EFK.assign(segs, EndHeld);
    ETK.assign(segs, EndHeld);
  }
  int V = N;
  for (int e = 0; e < M; e++) {
    if (direct[e]) continue;
    const LEdge& E = *edges[e];
    const bool rev = E.Reversed;
    int from = rev ? E.Head : E.Tail, to = rev ? E.Tail : E.Head;
    double fromDx = rev ? E.HeadDx : E.TailDx, toDx = rev ? E.TailDx : E.HeadDx;
    if (fromDx != 0 || toDx != 0) g.offsets = true;
    int ra = g.RANK[from], rb = g.RANK[to], d = rb - ra;
    assert(d >= 1);
    int labelRank = -1;
    if (E.LabelW > 0) {
      // The middle of the edge, moved where needed by one rank towards its tail: with step 2 an
      // edge over up to 3 ranks has its label on an odd rank, a longer one on an even rank. From
      // rank 0, a span of 2 gives 1, a span of 4 gives 2, and a span of 6 moves from 3 to 2, or to
      // 4 when reversed.
      labelRank = ra + d / 2;
      if (step == 2) {
        int mv = rev ? 1 : -1;
        bool odd = (labelRank % 2) != 0;
        if ((d > 3 && odd) || (d <= 3 && !odd)) labelRank += mv;
      }
      // Without a rank strictly between the ends there is no label node; the label is then put
      // midway between the edge's end points.
      if (!(ra < labelRank && labelRank < rb)) labelRank = -1;
    }
    if (d > 1) firstDummy[e] = V;
    firstSeg[e] = at;
    // The upper end belongs to the head when the edge is reversed, so there it arrives; ends left
    // as EndHeld keep the caller's offset.
    if (spreads && !(rev ? E.HeadFixed : E.TailFixed))
      EFK[at] = rev ? EndArrives : EndLeaves;
    int prev = from;
    // The dummies come after the real nodes, so the ends' keys stay as read here.
    const double keyFrom = KEY[from], keyTo = KEY[to];
    const bool keyed = !std::isnan(keyFrom) && !std::isnan(keyTo);
    for (int r = ra + 1; r < rb; r++) {
      g.RANK[V] = r;
      // A dummy's key lies on the line between its ends' keys, so a keyed rank sorts passing edges
      // in between its nodes. One end without a key leaves it without one too.
      KEY[V] = keyed ? keyFrom + (r - ra) * (keyTo - keyFrom) / d : NaN;
      if (r == labelRank) {
        g.KIND[V] = KindLabel;
        g.W[V] = E.LabelW;
        H[V] = E.LabelH;
        labelNode[e] = V;
        // Bit 1 for a label of a forward edge, 2 for one of a reversed edge; 3 means that the rank
        // has both.
        heads[r] |= rev ? 2 : 1;
      }
      g.EF[at] = prev;
      g.ET[at] = V;
      // Only the edge's first and last segment carry its offsets; at dummies the ends are centred.
      g.EFD[at] = prev == from ? fromDx : 0;
      g.ETD[at] = 0;
      at++;
      prev = V++;
    }
    if (spreads && !(rev ? E.TailFixed : E.HeadFixed))
      ETK[at] = rev ? EndLeaves : EndArrives;
    g.EF[at] = prev;
    g.ET[at] = to;
    g.EFD[at] = prev == from ? fromDx : 0;
    g.ETD[at] = toDx;
    lastSeg[e] = at++;
  }
  assert(at == segs);
  if (opt.Groups) {
    const Groups& G = *opt.Groups;
    g.GRP.assign(g.n, -1);
    g.groupParent = G.Parent;
    for (int v = 0; v < N; v++) g.GRP[v] = G.Of[v];
    for (int e = 0; e < M; e++) {
      if (firstDummy[e] < 0) continue;
      // A dummy belongs to the innermost group around both ends. It may then pass among that
      // group's members, while an edge that leaves a group does not stretch it over further ranks.
      int a = commonGroup(G, G.Of[edges[e]->Tail], G.Of[edges[e]->Head]);
      for (int k = 0; k < span[e] - 1; k++) g.GRP[firstDummy[e] + k] = a;
    }
  }
  const int S = g.segments();
  // succStart and predStart bound each node's stretch in succE and predE; filled by rising segment
  // number, each stretch lists an edge given earlier first.
  g.succStart.assign(g.n + 1, 0);
  g.predStart.assign(g.n + 1, 0);
  for (int s = 0; s < S; s++) {
    g.succStart[g.EF[s] + 1]++;
    g.predStart[g.ET[s] + 1]++;
  }
  for (int v = 0; v < g.n; v++) {
    g.succStart[v + 1] += g.succStart[v];
    g.predStart[v + 1] += g.predStart[v];
  }
  g.succE.resize(S);
  g.predE.resize(S);
  {
    std::vector<int> &fs = arrays.fs, &fp = arrays.fp;
    fs.assign(g.succStart.begin(), g.succStart.end() - 1);
    fp.assign(g.predStart.begin(), g.predStart.end() - 1);
    for (int s = 0; s < S; s++) {
      g.succE[fs[g.EF[s]]++] = s;
      g.predE[fp[g.ET[s]]++] = s;
    }
  }
  const int R = g.maxRank + 1;
  g.layerStart.assign(R + 1, 0);
  for (int v = 0; v < g.n; v++) g.layerStart[g.RANK[v] + 1]++;
  for (int r = 0; r < R; r++) g.layerStart[r + 1] += g.layerStart[r];
  g.order.assign(g.n, 0);
  g.pos.assign(g.n, 0);
  {
    std::vector<int> &byRank = arrays.byRank, &fill = arrays.fill;
    byRank.assign(g.n, 0);
    fill.assign(g.layerStart.begin(), g.layerStart.end() - 1);
    for (int v = 0; v < g.n; v++) byRank[fill[g.RANK[v]]++] = v;
    std::vector<int> &slot = arrays.slot, &stack = arrays.stack;
    slot.assign(g.layerStart.begin(), g.layerStart.end() - 1);
    stack.clear();
    std::vector<uint8_t>& visited = arrays.visited;
    visited.assign(g.n, 0);
    // The starting order comes from a depth-first walk from the top rank down, each node taking
    // the next free slot of its rank, so connected nodes start near each other.
    for (int s0 : byRank) {
      if (visited[s0]) continue;
      stack.push_back(s0);
      while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        if (visited[v]) continue;
        visited[v] = 1;
        g.order[slot[g.RANK[v]]++] = v;
        // Pushed last to first, since the stack returns them in reverse: the first segment is
        // followed first.
        for (int k = g.succStart[v + 1] - 1; k >= g.succStart[v]; k--)
          if (!visited[g.ET[g.succE[k]]]) stack.push_back(g.ET[g.succE[k]]);
      }
    }
  }
  // A stable sort of one rank. Without NaN among the keys, insertion gives stable_sort's
  // order.
  auto rankSort = [&](int r, auto key, bool noNaN) {
    int* a = g.order.data() + g.layerStart[r];
    const int n = g.rankSize(r);
    if (n > SHORT_SORT || !noNaN) {
      std::stable_sort(a, a + n, [&](int x, int y) { return key(x) < key(y); });
      return;
    }
    for (int i = 1; i < n; i++) {
      const int x = a[i];
      int j = i;
      while (j > 0 && key(x) < key(a[j - 1])) {
        a[j] = a[j - 1];
        j--;
      }
      a[j] = x;
    }
  };
  for (int r = 0; r < R; r++) {
    if (g.rankSize(r) < 2) continue;
    // A rank is sorted by keys only when each of its nodes has one; NaN has no place in a sort
    // order.
    bool all = true;
    for (int i = g.layerStart[r]; i < g.layerStart[r + 1]; i++) all &= !std::isnan(KEY[g.order[i]]);
    if (all) rankSort(r, [&](int v) { return KEY[v]; }, true);
  }
  bool pins = false;
  for (int v = 0; v < N; v++) pins |= nodes[v]->Pin != 0;
  // After the keys: the sort is stable, so nodes with equal pins keep the order the keys gave
  // them. Dummies count as pin 0.
  if (pins)
    for (int r = 0; r < R; r++) rankSort(r, [&](int v) { return v < N ? nodes[v]->Pin : 0.0; }, false);
  g.fixed.assign(R, 0);
  // An outer rank made of ports that all have a hint is put in hint order and marked fixed, which
  // reduceCrossings honours. Coming last, this overrides keys and pins there.
  for (int r : {0, g.maxRank}) {
    if (g.rankSize(r) < 2) continue;
    bool ports = true;
    for (int i = g.layerStart[r]; i < g.layerStart[r + 1]; i++) {
      int v = g.order[i];
      ports &= v < N && (g.KIND[v] == KindStartPort || g.KIND[v] == KindEndPort) &&
               !std::isnan(nodes[v]->Hint);
    }
    if (ports) {
      rankSort(r, [&](int v) { return nodes[v]->Hint; }, true);
      g.fixed[r] = 1;
    }
  }
  computeAllPos(g);
  CrossingCounts counts;
  if (S > 0 && g.maxRank >= 1) {
    counts = reduceCrossings(g, nodes);
    computeAllPos(g);
  }

  // Here the points are pairs of rank and x, from the upper to the lower end even for a reversed
  // edge, and the size returned is 0. An edge over 3 ranks gets 4 points; a direct one gets 2.
  if (opt.OrderOnly) {
    std::vector<double> xs = position(g, opt);
    for (int v = 0; v < N; v++) nodes[v]->X = xs[v];
    for (int e = 0; e < M; e++) {
      LEdge& E = *edges[e];
      int upper = E.Reversed ? E.Head : E.Tail, lower = E.Reversed ? E.Tail : E.Head;
      E.Points.clear();
      E.Points.resize(2 * static_cast<size_t>(firstDummy[e] >= 0 ? span[e] + 1 : 2));
      double* out = E.Points.data();
      auto add = [&](int v) {
        *out++ = g.RANK[v];
        *out++ = xs[v];
      };
      add(upper);
      if (firstDummy[e] >= 0)
        for (int k = 0; k < span[e] - 1; k++) add(firstDummy[e] + k);
      add(lower);
      assert(out == E.Points.data() + E.Points.size());
    }
    return {0, 0, counts.final, counts.declared};
  }

  if (spreads) spread(g, nodes, EFK, ETK);
  std::vector<double> xs = position(g, opt);
  std::vector<uint8_t> empty = emptyRanks(g);
  // The order matters: labels line up with the spread ends, settle moves the ends towards the
  // labels' new places, and snap measures the offsets settle leaves.
  if (spreads) {
    Free free;
    freeEnds(g, EFK, ETK, free);
    alignLabels(g, nodes, xs, free, opt, empty);
    settle(g, nodes, xs, EFK, ETK, free, empty);
    snap(g, xs, empty, opt);
    for (int e = 0; e < M; e++) {
      if (direct[e]) continue;
      LEdge& E = *edges[e];
      // The offsets were moved by segment, upper and lower; for a reversed edge the upper one
      // belongs to the head.
      double top = g.EFD[firstSeg[e]], bottom = g.ETD[lastSeg[e]];
      E.TailDx = E.Reversed ? bottom : top;
      E.HeadDx = E.Reversed ? top : bottom;
    }
  }
  std::vector<uint8_t>& onLine = arrays.onLine;
  onLine.assign(g.n, 0);
  if (!empty.empty() && !opt.Tracks)
    straighten(g, xs, empty, firstDummy, span, opt.Apart ? 0 : opt.EdgeSep, onLine);
  if (!opt.Tracks) pastLabels(g, xs, firstDummy, span, opt.EdgeSep, onLine);

  // Bands, tracks and output.
  auto emptyAt = [&](int r) { return !empty.empty() && empty[r]; };
  const bool withPieces = opt.Tracks || (spreads && !opt.Straight);
  Pieces pieces;
  std::vector<int>& pieceStart = arrays.pieceStart;
  // Edge e's pieces are [pieceStart[e], pieceStart[e + 1]). The start is noted before the edge may
  // be skipped, so a skipped edge has an empty range and is drawn through its dummies.
  pieceStart.assign(M + 1, 0);
  if (withPieces) {
    const size_t cap = static_cast<size_t>(M) + g.n;
    pieces.from.reserve(cap);
    pieces.to.reserve(cap);
    pieces.rank.reserve(cap);
    pieces.lower.reserve(cap);
    for (int e = 0; e < M; e++) {
      pieceStart[e] = static_cast<int>(pieces.from.size());
      if (direct[e]) continue;
      const int d0 = firstDummy[e], nd = d0 < 0 ? 0 : span[e] - 1;
      if (!opt.Tracks) {
        bool plain = false;
        // Pieces pass over flagged ranks and stop at the others, so they fit only an edge that is
        // on its line in exactly the flagged ranks. One shifted within a bundle, or laid past
        // labels, is drawn point by point.
        for (int k = 0; k < nd && !plain; k++) plain = emptyAt(g.RANK[d0 + k]) != (onLine[d0 + k] != 0);
        if (plain) continue;
      }
      int s0 = firstSeg[e], s1 = lastSeg[e];
      // A piece runs from one visible point to the next and belongs to the rank it starts from;
      // lower is the dummy it ends at, or -1 for the edge's lower node.
      double x = g.EFD[s0] + xs[g.EF[s0]];
      int rank = g.RANK[g.EF[s0]];
      auto add = [&](double to, int lower) {
        pieces.from.push_back(x);
        pieces.to.push_back(to);
        pieces.rank.push_back(rank);
        pieces.lower.push_back(lower);
      };
      for (int k = 0; k < nd; k++) {
        int d = d0 + k;
        if (emptyAt(g.RANK[d])) continue;
        add(xs[d], d);
        x = xs[d];
        rank = g.RANK[d];
      }
      add(g.ETD[s1] + xs[g.ET[s1]], -1);
    }
    pieceStart[M] = static_cast<int>(pieces.from.size());
  }
  auto rankOnly = [&](int r, Kind port) {
    bool has = false, only = true;
    for (int i = g.layerStart[r]; i < g.layerStart[r + 1]; i++) {
      Kind k = g.KIND[g.order[i]];
      has |= k == port;
      only &= k == port || k == KindDummy;
    }
    return has && only;
  };
  const int startRanks = rankOnly(0, KindStartPort) ? step : 0;
  const int endRanks = rankOnly(g.maxRank, KindEndPort) ? step : 0;
  std::vector<double> &run = arrays.run, &gapUnder = arrays.gapUnder, &room = arrays.room,
                      &tall = arrays.tall, &bandTop = arrays.bandTop,
                      &bandBottom = arrays.bandBottom;
  for (auto* v : {&run, &gapUnder, &room, &tall, &bandTop, &bandBottom}) v->assign(R, 0);
  std::vector<int> &below = arrays.below, &trackCount = arrays.trackCount;
  below.assign(R, 0);
  trackCount.assign(R, 0);
  std::vector<uint8_t>& between = arrays.between;
  between.assign(R, 1);
  // How far the widest segment of each gap runs sideways, which decides below how much taller the
  // gap gets.
  for (int s = 0; s < S; s++) {
    double w = std::fabs(g.EFD[s] + xs[g.EF[s]] - xs[g.ET[s]] - g.ETD[s]);
    run[g.RANK[g.EF[s]]] = std::max(run[g.RANK[g.EF[s]]], w);
  }
  for (int r = 0; r < g.maxRank; r++) {
    double sep = (r < startRanks || r >= g.maxRank - endRanks) ? opt.PortSep : opt.RankSep;
    // Without pieces a gap grows to an eighth of its widest run, up to MAX_GAP rank separations:
    // RankSep 40 and a run of 480 give 60 with step 1. With pieces it starts plain and grows after
    // assignTracks.
    gapUnder[r] = withPieces ? sep / step
                             : std::max(sep / step, std::min(MAX_GAP * opt.RankSep / step, run[r] / 8));
  }
  for (int v = 0; v < N; v++) between[g.RANK[v]] = 0;
  if (!opt.Tracks) {
    for (int r = 1; r < g.maxRank; r++) {
      // In a rank whose labels all belong to edges of one direction, the labels shift away from
      // the side the heads are on, by at most half the gap they move into. What one gap loses the
      // other gains, so the height stays.
      if (!between[r] || (heads[r] != 1 && heads[r] != 2)) continue;
      int under = heads[r] == 1 ? r - 1 : r;
      double shift = std::min(opt.HeadRoom / 2, gapUnder[under] / 2);
      if (heads[r] == 1) {
        gapUnder[r - 1] -= shift;
        gapUnder[r] += shift;
      } else {
        gapUnder[r - 1] += shift;
        gapUnder[r] -= shift;
      }
    }
  }
  const double margin = opt.Tracks ? TRACK_MARGIN : LEVEL_MARGIN;
  const double mostPitch = opt.Tracks ? TRACK_SPREAD : LEVEL_PITCH;
  const double leastPitch = opt.Tracks ? TRACK_PITCH : LEVEL_PITCH;
  for (int r = 0; r < R; r++) below[r] = std::min(r + 1, g.maxRank);
  if (withPieces) {
    for (int r = 0; r < g.maxRank; r++) {
      if (emptyAt(r)) continue;
      // The free height from this rank to the next one not flagged, and below is that rank. Pieces
      // cross flagged ranks without a stop, so their tracks may use the gaps of all of them.
      room[r] = gapUnder[r];
      int q = r + 1;
      while (q < g.maxRank && emptyAt(q)) room[r] += gapUnder[q++];
      below[r] = q;
    }
    const size_t P = pieces.from.size();
    pieces.wide.assign(P, 0);
    // Wide means that the piece runs sideways more than twice the height it has, too flat for a
    // plain curve.
    for (size_t k = 0; k < P; k++)
      pieces.wide[k] = 2 * room[pieces.rank[k]] < std::fabs(pieces.from[k] - pieces.to[k]) ? 1 : 0;
    assignTracks(pieces, trackCount, !opt.Tracks, room, tall);
    // Adds what the tracks need beyond the room there is: 3 tracks take 2 * 18 + 2 * 10 = 56, so a
    // room of 40 gains 16. Without tracks, crossing curves may still ask for height through tall.
    for (int r = 0; r < g.maxRank; r++) {
      if (trackCount[r] > 0)
        gapUnder[r] += std::max(0.0, 2 * margin + (trackCount[r] - 1) * leastPitch - room[r]);
      else if (tall[r] > 0)
        gapUnder[r] += std::max(0.0, std::min(MAX_GAP * opt.RankSep, tall[r]) - room[r]);
    }
  }
  // Stacks the bands: each is as tall as its tallest node, followed by its gap. The last rank has
  // no gap, so y ends at the bottom of the drawing.
  double y = 0;
  for (int r = 0; r < R; r++) {
    double h = 0;
    for (int i = g.layerStart[r]; i < g.layerStart[r + 1]; i++) h = std::max(h, H[g.order[i]]);
    bandTop[r] = y;
    bandBottom[r] = y + h;
    y += h + gapUnder[r];
  }
  LayeredResult result;
  result.Height = y;
  double minX = inf, maxX = negInf;
  // Taken over dummies and labels too, so edges that run outside the nodes stay within the width;
  // minX then shifts all output to start at 0.
  for (int v = 0; v < g.n; v++) {
    minX = std::min(minX, xs[v] - g.W[v] / 2);
    maxX = std::max(maxX, xs[v] + g.W[v] / 2);
  }
  result.Width = maxX - minX;
  std::vector<uint8_t> &arrives = arrays.arrives, &leaves = arrays.leaves;
  arrives.assign(R, 0);
  leaves.assign(R, 0);
  if (spreads)
    for (int v = 0; v < N; v++) {
      if (g.KIND[v] != KindNode) continue;
      if (g.predStart[v] < g.predStart[v + 1]) arrives[g.RANK[v]] = 1;
      if (g.succStart[v] < g.succStart[v + 1]) leaves[g.RANK[v]] = 1;
    }
  for (int v = 0; v < N; v++) {
    LNode& nd = *nodes[v];
    int r = g.RANK[v];
    nd.X = xs[v] - minX;
    // Where nodes of a rank only send edges, they line up at the bottom of the band, and where
    // they only receive them, at the top, so that the ends of a row are level. Otherwise they are
    // centred.
    if (g.KIND[v] == KindNode && leaves[r] && !arrives[r])
      nd.Y = bandBottom[r] - nd.H / 2;
    else if (g.KIND[v] == KindNode && arrives[r] && !leaves[r])
      nd.Y = bandTop[r] + nd.H / 2;
    else
      nd.Y = (bandTop[r] + bandBottom[r]) / 2;
  }
  // In a rank of labels an edge's two points move in by a quarter of the band each: a band 40 tall
  // has them at 10 and 30.
  auto inset = [&](int d) {
    return g.KIND[d] == KindDummy && between[g.RANK[d]] && !opt.Tracks
               ? (bandBottom[g.RANK[d]] - bandTop[g.RANK[d]]) / 4
               : 0.0;
  };
  // The tracks are centred on the gap, with a pitch that shrinks if they would leave the margins.
  // For a gap from 0 to 100 with 3 tracks and opt.Tracks set, the pitch is 14 and the tracks lie
  // at 36, 50 and 64.
  auto trackY = [&](int k, int t) {
    int r = pieces.rank[k];
    double top = bandBottom[r], bottom = bandTop[below[r]];
    int count = opt.Tracks ? trackCount[r] : pieces.levels[k];
    double pitch = count > 1 ? std::min(mostPitch, (bottom - top - 2 * margin) / (count - 1)) : 0;
    return (top + bottom) / 2 + pitch * (t - (count - 1) / 2.0);
  };
  for (int e = 0; e < M; e++) {
    LEdge& E = *edges[e];
    const LNode& up = *nodes[E.Reversed ? E.Head : E.Tail];
    const LNode& lo = *nodes[E.Reversed ? E.Tail : E.Head];
    double upDx = E.Reversed ? E.HeadDx : E.TailDx, loDx = E.Reversed ? E.TailDx : E.HeadDx;
    std::vector<double>& p = E.Points;
    p.clear();
    // Room for every point the route can get, and the two a low or high end adds.
    const size_t through = withPieces && pieceStart[e + 1] > pieceStart[e]
                               ? 5 * static_cast<size_t>(pieceStart[e + 1] - pieceStart[e])
                               : (firstDummy[e] >= 0 ? 2 * static_cast<size_t>(span[e] - 1) : 0);
    // Pushed into the room reserved: sizing the list first would clear every number of it.
    p.reserve(2 * (through + 4));
    auto add = [&](double px, double py) {
      p.push_back(px);
      p.push_back(py);
    };
    auto throughDummy = [&](int d) {
      int r = g.RANK[d];
      add(xs[d] - minX, bandTop[r] + inset(d));
      // A band without height would repeat the same point.
      if (bandBottom[r] > bandTop[r]) add(xs[d] - minX, bandBottom[r] - inset(d));
    };
    add(up.X + upDx, up.Y + up.H / 2);
    if (withPieces && pieceStart[e + 1] > pieceStart[e]) {
      for (int k = pieceStart[e]; k < pieceStart[e + 1]; k++) {
        int t = pieces.track[k];
        // A piece with a track runs level at it, from its start's x to its end's x. Curved
        // drawings do this for wide pieces only.
        if (t >= 0 && (opt.Tracks || pieces.wide[k] == 1)) {
          double ty = trackY(k, t);
          add(pieces.from[k] - minX, ty);
          add(pieces.to[k] - minX, ty);
        }
        // A steeper piece packed below others keeps its x down to the level above its own, so that
        // it passes them before it begins to curve.
        if (t > 0 && !opt.Tracks && pieces.wide[k] == 0) add(pieces.from[k] - minX, trackY(k, t - 1));
        if (pieces.lower[k] >= 0) throughDummy(pieces.lower[k]);
      }
    } else if (firstDummy[e] >= 0) {
      for (int k = 0; k < span[e] - 1; k++)
        if (!onLine[firstDummy[e] + k]) throughDummy(firstDummy[e] + k);
    }
    add(lo.X + loDx, lo.Y - lo.H / 2);
    assert(p.size() <= 2 * (through + 2));
    // An end node lower than its band would have the edge leave (or enter) it slanting
    // through the rest of the band, where its neighbours in the rank stand: the edge drops
    // straight to the band's edge first, as in a gap.
    if (!direct[e] && p.size() >= 4) {
      const int ru = g.RANK[E.Reversed ? E.Head : E.Tail], rl = g.RANK[E.Reversed ? E.Tail : E.Head];
      const size_t last = p.size() - 2;
      const bool lowEnd = std::fabs(p[last - 2] - p[last]) >= 0.5 && p[last + 1] - bandTop[rl] > 0.5 &&
                          p[last - 1] < bandTop[rl];
      const bool highEnd = std::fabs(p[2] - p[0]) >= 0.5 && bandBottom[ru] - p[1] > 0.5 && p[3] > bandBottom[ru];
      // The lower end goes first: inserting near the front would move the index last. Both
      // conditions were read before either insert for the same reason.
      if (lowEnd) p.insert(p.begin() + static_cast<std::ptrdiff_t>(last), {p[last], bandTop[rl]});
      if (highEnd) p.insert(p.begin() + 2, {p[0], bandBottom[ru]});
    }
    // The route was built from top to bottom; a reversed edge has its tail below, and its points
    // must run from tail to head.
    if (E.Reversed) {
      for (size_t i = 0, j = p.size() - 2; i < j; i += 2, j -= 2) {
        std::swap(p[i], p[j]);
        std::swap(p[i + 1], p[j + 1]);
      }
    }
    if (labelNode[e] >= 0) {
      int d = labelNode[e];
      E.LabelX = xs[d] - minX;
      E.LabelY = (bandTop[g.RANK[d]] + bandBottom[g.RANK[d]]) / 2;
    } else if (E.LabelW > 0) {
      E.LabelX = (p[0] + p[p.size() - 2]) / 2;
      E.LabelY = (p[1] + p[p.size() - 1]) / 2;
    }
  }
  return result;
}

// ---- edge tracks ----

namespace {

// The level pieces of a gap as intervals LO to HI. Each piece comes down at from, runs level on
// its track and leaves downwards at to; the tests below follow from this shape.
struct TrackState {
  Pieces& P;
  std::vector<double> LO, HI;
  double lineA[34], lineB[34];

  explicit TrackState(Pieces& p) : P(p) {
    const size_t n = p.from.size();
    LO.resize(n);
    HI.resize(n);
    for (size_t k = 0; k < n; k++) {
      LO[k] = std::min(p.from[k], p.to[k]);
      HI[k] = std::max(p.from[k], p.to[k]);
    }
  }

  int within(double x, int k) const { return LO[k] - 0.5 <= x && x <= HI[k] + 0.5 ? 1 : 0; }
  bool overlaps(int a, int b) const { return LO[a] < HI[b] - 0.5 && LO[b] < HI[a] - 0.5; }
  // Pieces that start or end at the same x may share a track: there they read as one line that
  // branches.
  bool sharesEnd(int a, int b) const {
    return std::fabs(P.from[a] - P.from[b]) < 0.5 || std::fabs(P.to[a] - P.to[b]) < 0.5;
  }
  bool clash(int a, int b) const { return overlaps(a, b) && !sharesEnd(a, b); }
  // Crossings between a and b if a lies on the higher track: a's way down at to may cut b, and b's
  // way in at from may cut a. With a from 0 to 50 and b from 30 to 100 this gives 2 for a above b
  // and 0 for b above a.
  int crossings(int a, int b) const { return within(P.to[a], b) + within(P.from[b], a); }
  bool meet(int a, int b) const { return overlaps(a, b) || crossings(a, b) + crossings(b, a) > 0; }
  bool sameDirection(int a, int b) const {
    return (P.from[a] < P.to[a]) == (P.from[b] < P.to[b]);
  }

  // Pairs of indices into list, the smaller first, whose intervals overlap or nearly touch. Sorted
  // by LO, the inner loop ends at the first interval out of reach. The margin of 2 is wider than
  // the half units the other tests allow, so no pair that meets is missed.
  std::vector<std::pair<int, int>> nearPairs(const std::vector<int>& list) const {
    std::vector<int> idx(list.size());
    for (size_t i = 0; i < idx.size(); i++) idx[i] = static_cast<int>(i);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return LO[list[a]] < LO[list[b]]; });
    std::vector<std::pair<int, int>> pairs;
    for (size_t i = 0; i < idx.size(); i++) {
      double reach = HI[list[idx[i]]] + 2;
      for (size_t j = i + 1; j < idx.size(); j++) {
        if (LO[list[idx[j]]] > reach) break;
        pairs.push_back({std::min(idx[i], idx[j]), std::max(idx[i], idx[j])});
      }
    }
    return pairs;
  }

  // Puts the pieces on tracks so that clashing ones do not share one, and returns the number of
  // tracks. The widest come first; the further keys make the result independent of the order
  // given. Writes track and levels for each piece in list.
  int pack(std::vector<int> list, bool curved) {
    const int n = static_cast<int>(list.size());
    if (n == 0) return 0;
    std::sort(list.begin(), list.end(), [&](int a, int b) {
      double wa = HI[a] - LO[a], wb = HI[b] - LO[b];
      if (wa != wb) return wa > wb;
      if (LO[a] != LO[b]) return LO[a] < LO[b];
      return a < b;
    });
    std::vector<int> parent(n);
    for (int i = 0; i < n; i++) parent[i] = i;
    auto find = [&](int i) {
      while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
      }
      return i;
    };
    int rows = 0;
    if (n <= PAIR_LIMIT) {
      std::vector<std::vector<int>> clashes(n), above(n), after(n);
      std::vector<int> waiting(n, 0);
      auto pairs = nearPairs(list);
      for (auto [i, j] : pairs)
        if (clash(list[i], list[j])) {
          clashes[i].push_back(j);
          clashes[j].push_back(i);
        }
      // Each pair that meets joins one set, and the cheaper order of the two becomes a wish:
      // above[j] lists the pieces that should lie over j, and waiting counts those not yet placed.
      for (auto [i, j] : pairs) {
        int a = list[i], b = list[j];
        if (!meet(a, b)) continue;
        parent[find(i)] = find(j);
        int ab = crossings(a, b), ba = crossings(b, a);
        if (ab < ba) {
          above[j].push_back(i);
          after[i].push_back(j);
          waiting[j]++;
        } else if (ba < ab) {
          above[i].push_back(j);
          after[j].push_back(i);
          waiting[i]++;
        }
      }
      std::vector<uint8_t> placed(n, 0);
      std::vector<int> sequence;
      sequence.reserve(n);
      // Takes the first piece that waits for none. When the wishes form a circle there is no such
      // piece, and the one with the fewest goes next, so each round places one.
      for (int round = 0; round < n; round++) {
        int pick = -1;
        for (int i = 0; i < n; i++) {
          if (placed[i]) continue;
          if (pick < 0 || waiting[i] < waiting[pick]) pick = i;
          if (waiting[i] == 0) break;
        }
        placed[pick] = 1;
        sequence.push_back(pick);
        for (int j : after[pick]) waiting[j]--;
      }
      std::vector<int> pos(n, -1), taken(n + 1, 0);
      int stepNo = 0;
      for (int i : sequence) {
        stepNo++;
        int t = 0;
        // Starts below the placed pieces that belong above, then moves on past tracks taken by
        // clashing ones. The stamp in taken spares clearing it for each piece.
        for (int j : above[i])
          if (pos[j] >= 0) t = std::max(t, pos[j] + 1);
        for (int j : clashes[i])
          if (pos[j] >= 0 && pos[j] <= n) taken[pos[j]] = stepNo;
        while (t <= n && taken[t] == stepNo) t++;
        pos[i] = t;
        P.track[list[i]] = t;
        rows = std::max(rows, t + 1);
      }
    } else {
      auto [plainRows, ok] = plainTracks(list, P.from, P.to, LO, HI, P.track);
      if (ok) {
        rows = plainRows;
      } else {
        // First fit: each piece takes the topmost track on which it clashes with nothing, or opens
        // a new one.
        std::vector<std::vector<int>> onTrack;
        for (int k : list) {
          size_t t = 0;
          for (; t < onTrack.size(); t++) {
            bool free = true;
            for (int o : onTrack[t])
              if (clash(k, o)) {
                free = false;
                break;
              }
            if (free) break;
          }
          if (t == onTrack.size()) onTrack.emplace_back();
          onTrack[t].push_back(k);
          P.track[k] = static_cast<int>(t);
        }
        rows = static_cast<int>(onTrack.size());
      }
    }
    // The first and last track of each connected set. Above PAIR_LIMIT no sets were joined, so
    // there each piece is a set of its own with one level.
    std::vector<int> first(n, std::numeric_limits<int>::max()), last(n, -1);
    for (int i = 0; i < n; i++) {
      int rt = find(i);
      first[rt] = std::min(first[rt], P.track[list[i]]);
      last[rt] = std::max(last[rt], P.track[list[i]]);
    }
    for (int i = 0; i < n; i++) {
      int rt = find(i);
      // Curved sets are counted from 0 on their own, since each is centred in the gap by its own
      // number of levels.
      P.levels[list[i]] = last[rt] - first[rt] + 1;
      if (curved) P.track[list[i]] -= first[rt];
    }
    return rows;
  }

  // 17 points along the curve a piece would be drawn as, x and y in turn, over a height h.
  // Halfway, at t = 0.5, the point is the middle of both width and height whatever Ease returns.
  void sample(double* line, int k, double h) const {
    double from = P.from[k], to = P.to[k];
    double c = Ease(to - from, h);
    for (int i = 0; i <= 16; i++) {
      double t = i / 16.0, u = 1 - t;
      line[2 * i] = from + (to - from) * t * t * (3 - 2 * t);
      line[2 * i + 1] = h * (3 * c * t * u * u + 3 * (1 - c) * t * t * u + t * t * t);
    }
  }

  // True when one of the points comes nearer than limit to the line through the 17 samples. Each
  // is measured against the closest point of every section, with t held to the section's ends.
  static bool reaches(const double* points, const double* line, double limit) {
    for (int i = 0; i <= 16; i++) {
      double px = points[2 * i], py = points[2 * i + 1];
      for (int j = 0; j < 16; j++) {
        double ax = line[2 * j], ay = line[2 * j + 1];
        double dx = line[2 * j + 2] - ax, dy = line[2 * j + 3] - ay;
        double s = dx * dx + dy * dy;
        // A section without length would divide by zero; with 1 the distance is measured to its
        // start.
        if (s == 0 || std::isnan(s)) s = 1;
        double t = std::max(0.0, std::min(1.0, ((px - ax) * dx + (py - ay) * dy) / s));
        double ex = px - ax - t * dx, ey = py - ay - t * dy;
        // The squared compare is a cheap first test with a little slack; js::Hypot has the last
        // word on values at the limit.
        if (ex * ex + ey * ey < limit * limit * 1.000000001) {
          double v[2] = {ex, ey};
          if (js::Hypot(v) < limit) return true;
        }
      }
    }
    return false;
  }

  // Tested both ways, since a sample of one curve can be close to the other between its samples.
  // The curves are taken a little lower than the gap: a room of 100 gives 76, one of 40 gives 20.
  bool close(int a, int b, double room, double limit) {
    double h = std::max(room / 2, room - 24);
    sample(lineA, a, h);
    sample(lineB, b, h);
    return reaches(lineA, lineB, limit) || reaches(lineB, lineA, limit);
  }
};

}  // namespace

// Assigns the pieces of each gap their tracks; track stays -1 for a piece that gets none. With
// curved unset all sideways pieces are packed. With it set, only those that would run together as
// curves get levels, and a gap with mostly opposite crossings asks for more height through tall
// instead.
void assignTracks(Pieces& pieces, std::vector<int>& trackCount, bool curved,
                  const std::vector<double>& room, std::vector<double>& tall) {
  const int P = static_cast<int>(pieces.from.size());
  pieces.track.assign(P, -1);
  pieces.levels.assign(P, 0);
  std::vector<int> keys;
  std::vector<std::vector<int>> byRank(trackCount.size());
  for (int k = 0; k < P; k++) {
    // Less than half a unit sideways counts as vertical and needs no track.
    if (std::fabs(pieces.from[k] - pieces.to[k]) < 0.5) continue;
    int r = pieces.rank[k];
    if (byRank[r].empty()) keys.push_back(r);
    byRank[r].push_back(k);
  }
  if (keys.empty()) return;
  TrackState st(pieces);
  std::vector<uint8_t> level(P, 0), touched(P, 0);
  for (int r : keys) {
    const std::vector<int>& all = byRank[r];
    if (!curved) {
      trackCount[r] = st.pack(all, false);
      continue;
    }
    if (static_cast<int>(all.size()) > PAIR_LIMIT) continue;
    std::vector<int> far;
    for (int k : all)
      if (pieces.wide[k] == 1) far.push_back(k);
    // A trial: it shows which wide pieces meet others at several levels. The tracks it wrote are
    // wiped further down, before the final packing.
    st.pack(far, true);
    for (int k : all) level[k] = touched[k] = 0;
    bool any = false;
    for (int k : far)
      if (pieces.levels[k] > 1) {
        level[k] = 1;
        any = true;
      }
    auto pairs = st.nearPairs(all);
    for (auto [i, j] : pairs) {
      int a = all[i], b = all[j];
      if (level[a] && level[b]) continue;
      if (st.clash(a, b) && st.sameDirection(a, b)) {
        // Curves that run the same way without sharing an end become level lines when they come
        // closer than 8, or 4 if neither is wide.
        double limit = pieces.wide[a] || pieces.wide[b] ? 8 : 4;
        if (st.close(a, b, room[r], limit)) {
          level[a] = level[b] = 1;
          any = true;
        }
      }
    }
    for (int k : far) {
      pieces.track[k] = -1;
      pieces.levels[k] = 0;
    }
    if (!any) continue;
    int crossing = 0, alongside = 0;
    // Compares how many level pieces cross in opposite directions with how many run side by side.
    // Pieces without a level that meet one are noted, as they may have to make way.
    for (auto [i, j] : pairs) {
      int a = all[i], b = all[j];
      if (level[a] && level[b]) {
        if (st.overlaps(a, b)) {
          if (!st.sameDirection(a, b))
            crossing++;
          else if (!st.sharesEnd(a, b))
            alongside++;
        }
      } else if ((level[a] || level[b]) && st.meet(a, b)) {
        touched[a] = touched[b] = 1;
      }
    }
    // Mostly crossings: level lines would not separate these, so they stay curves and the gap is
    // asked to be half as tall as the longest piece is wide.
    if (crossing > alongside) {
      double most = 0;
      for (int k : all) most = std::max(most, (st.HI[k] - st.LO[k]) / 2);
      tall[r] = std::max(tall[r], most);
      continue;
    }
    std::vector<int> members;
    for (int k : all)
      if (level[k] || (touched[k] && !pieces.wide[k])) members.push_back(k);
    st.pack(members, true);
    // Sets that do not meet share the same heights, so the gap needs only the levels of the
    // deepest set, not their sum.
    int most = 0;
    for (int k : members) most = std::max(most, pieces.levels[k]);
    trackCount[r] = most;
  }
}

}  // namespace quilan::layout
