/*
 * Assigns pieces to tracks greedily, in the order of seq. plainTracks turns coordinates into
 * integer cells and picks a track for each piece, and cover merges the piece into that track's
 * sorted run list. freeRuns holds the complement of those lists, the unoccupied gaps [a, b), in a
 * segment tree over blocks of 64 tracks with one treap per tree node. Runs and gaps must change
 * together, since the choice of a track reads both.
 */
#include "quilan/internal/layout/tracks.h"

#include <algorithm>
#include <cmath>

namespace quilan::layout {

namespace {
constexpr double FAR_LIMIT = 1099511627776.0;  // 2^40
}

freeRuns::freeRuns(int tracks) {
  // A leaf stands for 64 tracks, so 130 tracks give size_ 4 and 8 roots. A track number of size_ *
  // 64 or more would index past root_.
  size_ = 1;
  while (static_cast<int64_t>(size_) * 64 < tracks) size_ *= 2;
  root_.assign(2 * static_cast<size_t>(size_), 0);
  nodes_.reserve(static_cast<size_t>(std::max(tracks, 0)) + 1);
  // Slot 0 stands for the null child, so real gaps start at index 1.
  nodes_.push_back(freeNode{0, 0, 0, 0, 0, 0, 0});
}

int32_t freeRuns::alloc(int32_t a, int32_t b, int32_t tr) {
  // Xorshift step for the treap priority; a seed_ of 0 would stay 0 and leave the treap
  // unbalanced.
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 17;
  seed_ ^= seed_ << 5;
  freeNode n{a, b, tr, b, 0, 0, seed_};
  if (!unused_.empty()) {
    int32_t i = unused_.back();
    unused_.pop_back();
    nodes_[i] = n;
    return i;
  }
  nodes_.push_back(n);
  return static_cast<int32_t>(nodes_.size() - 1);
}

void freeRuns::pull(int32_t x) {
  freeNode& n = nodes_[x];
  n.most = n.b;
  if (n.left) n.most = std::max(n.most, nodes_[n.left].most);
  if (n.right) n.most = std::max(n.most, nodes_[n.right].most);
}

// Finds the largest b among gaps starting at or before l, or -1. When a node qualifies, so does
// its whole left subtree, whose stored maximum saves a visit.
int32_t freeRuns::reach(int32_t x, int32_t l) const {
  int32_t best = -1;
  while (x) {
    const freeNode& n = nodes_[x];
    if (l < n.a) {
      x = n.left;
    } else {
      best = std::max(best, n.b);
      if (n.left) best = std::max(best, nodes_[n.left].most);
      x = n.right;
    }
  }
  return best;
}

// The treap operations walk down one path without recursion, keeping the path to update the
// subtree maxima on the way back.
void freeRuns::pullPath(std::vector<int32_t>& path) {
  // Parents precede their children in the path, so going backwards updates children first.
  for (size_t i = path.size(); i-- > 0;) pull(path[i]);
  path.clear();
}

std::pair<int32_t, int32_t> freeRuns::split(int32_t x, int32_t a, int32_t tr) {
  int32_t left = 0, right = 0;
  // lh and rh point at the links awaiting the next left and right node; they stay valid because
  // nodes_ does not grow during the walk.
  int32_t* lh = &left;
  int32_t* rh = &right;
  std::vector<int32_t>& path = splitPath_;
  while (x) {
    path.push_back(x);
    if (before(nodes_[x], a, tr)) {
      *lh = x;
      lh = &nodes_[x].right;
      x = nodes_[x].right;
    } else {
      *rh = x;
      rh = &nodes_[x].left;
      x = nodes_[x].left;
    }
  }
  *lh = 0;
  *rh = 0;
  pullPath(path);
  return {left, right};
}

// The keys in l must all precede those in r; the root with the higher priority becomes the parent.
int32_t freeRuns::join(int32_t l, int32_t r) {
  int32_t root = 0;
  int32_t* h = &root;
  std::vector<int32_t>& path = splitPath_;
  while (l && r) {
    if (nodes_[l].prio > nodes_[r].prio) {
      *h = l;
      path.push_back(l);
      h = &nodes_[l].right;
      l = nodes_[l].right;
    } else {
      *h = r;
      path.push_back(r);
      h = &nodes_[r].left;
      r = nodes_[r].left;
    }
  }
  *h = l ? l : r;
  pullPath(path);
  return root;
}

int32_t freeRuns::insert(int32_t x, int32_t n) {
  int32_t root = x;
  int32_t* h = &root;
  // split empties splitPath_, so the ancestors of n are kept in a separate path.
  std::vector<int32_t>& path = path_;
  while (*h && !(nodes_[n].prio > nodes_[*h].prio)) {
    int32_t cur = *h;
    path.push_back(cur);
    h = before(nodes_[n], nodes_[cur].a, nodes_[cur].tr) ? &nodes_[cur].left : &nodes_[cur].right;
  }
  // n takes over this place, and the subtree found here is divided around its key to become its
  // children.
  auto [l, r] = split(*h, nodes_[n].a, nodes_[n].tr);
  nodes_[n].left = l;
  nodes_[n].right = r;
  pull(n);
  *h = n;
  pullPath(path);
  return root;
}

// A key that is not found leaves the treap's contents unchanged.
int32_t freeRuns::del(int32_t x, int32_t a, int32_t tr) {
  int32_t root = x;
  int32_t* h = &root;
  std::vector<int32_t>& path = path_;
  while (*h) {
    int32_t cur = *h;
    if (nodes_[cur].a == a && nodes_[cur].tr == tr) {
      unused_.push_back(cur);
      *h = join(nodes_[cur].left, nodes_[cur].right);
      break;
    }
    path.push_back(cur);
    h = before(nodes_[cur], a, tr) ? &nodes_[cur].right : &nodes_[cur].left;
  }
  pullPath(path);
  return root;
}

void freeRuns::add(int32_t a, int32_t b, int32_t tr) {
  // A gap is stored once per tree level: with size_ 2, track 70 goes into root_[3] and root_[1].
  for (int node = size_ + tr / 64; node >= 1; node /= 2) root_[node] = insert(root_[node], alloc(a, b, tr));
}

void freeRuns::remove(int32_t a, int32_t /*b*/, int32_t tr) {
  for (int node = size_ + tr / 64; node >= 1; node /= 2) root_[node] = del(root_[node], a, tr);
}

std::vector<double> distinct(std::vector<double> vs) {
  std::sort(vs.begin(), vs.end());
  vs.erase(std::unique(vs.begin(), vs.end()), vs.end());
  return vs;
}

std::vector<int32_t> insertSorted(std::vector<int32_t> list, int32_t v) {
  auto it = std::lower_bound(list.begin(), list.end(), v);
  if (it == list.end() || *it != v) list.insert(it, v);
  return list;
}

// Lays the piece [l, s) with ends f and t over the runs r of track tr, which are sorted and
// disjoint, and takes the newly covered cells out of free. Only the affected stretch of r is
// rebuilt.
void cover(std::vector<coverRun>& r, std::vector<coverRun>& scratch, int32_t l, int32_t s,
           int32_t f, int32_t t, int32_t cells, int32_t tr, freeRuns& free) {
  const int32_t len = static_cast<int32_t>(r.size());
  int32_t i0 = static_cast<int32_t>(
      std::upper_bound(r.begin(), r.end(), l, [](int32_t v, const coverRun& c) { return v < c.b; }) -
      r.begin());
  int32_t hi = i0;
  while (hi < len && r[hi].a < s) hi++;
  // Replaces the gap before run j by what is left on either side of [from, to). It reads the old
  // r, so r must stay unmodified until the loop is done.
  auto fixGap = [&](int32_t j, int32_t from, int32_t to) {
    int32_t start = j == 0 ? 0 : r[j - 1].b;
    int32_t end = j == len ? cells : r[j].a;
    free.remove(start, end, tr);
    if (start < from) free.add(start, from, tr);
    if (to < end) free.add(to, end, tr);
  };
  int32_t lo = i0;
  std::vector<coverRun>& out = scratch;
  out.clear();
  // The left neighbour is included so that it can merge with an equal new run.
  if (i0 > 0) {
    lo = i0 - 1;
    out.push_back(r[i0 - 1]);
  }
  int32_t cur = l;
  for (int32_t j = i0; j < hi; j++) {
    coverRun c = r[j];
    if (c.a < l) out.push_back({c.a, l, c.f, c.t});
    if (cur < c.a) {
      fixGap(j, cur, c.a);
      out.push_back({cur, c.a, f, t});
    }
    // An end that differs becomes -1, which matches no piece. Run {2, 6, 1, 3} under piece [4, 8)
    // with f 1, t 5 becomes {2, 4, 1, 3}, {4, 6, 1, -1}, {6, 8, 1, 5}.
    out.push_back({std::max(c.a, l), std::min(c.b, s), f == c.f ? f : -1, t == c.t ? t : -1});
    cur = std::min(c.b, s);
    if (s < c.b) out.push_back({s, c.b, c.f, c.t});
  }
  if (cur < s) {
    fixGap(hi, cur, s);
    out.push_back({cur, s, f, t});
  }
  if (hi < len) out.push_back(r[hi++]);
  size_t kept = 0;
  for (size_t k = 0; k < out.size(); k++) {
    if (kept > 0 && out[kept - 1].b == out[k].a && out[kept - 1].f == out[k].f &&
        out[kept - 1].t == out[k].t)
      out[kept - 1].b = out[k].b;
    else
      out[kept++] = out[k];
  }
  out.resize(kept);
  r.erase(r.begin() + lo, r.begin() + hi);
  r.insert(r.begin() + lo, out.begin(), out.end());
}

std::pair<int, bool> plainTracks(const std::vector<int>& seq, const std::vector<double>& from,
                                 const std::vector<double>& to, const std::vector<double>& LO,
                                 const std::vector<double>& HI, std::vector<int>& track) {
  std::vector<double> ends, froms, tos;
  ends.reserve(2 * seq.size());
  for (int k : seq) {
    // Written as a negation so that NaN is refused too. Refusals come before any write to track,
    // and the last condition gives every piece at least one cell.
    if (!(std::fabs(from[k]) < FAR_LIMIT && std::fabs(to[k]) < FAR_LIMIT && LO[k] < HI[k] - 0.5))
      return {0, false};
    ends.push_back(LO[k]);
    // The half unit keeps touching pieces apart: [0, 10] and [10, 20] give ends 0, 9.5, 10, 19.5
    // and cells [0, 1) and [2, 3).
    ends.push_back(HI[k] - 0.5);
    froms.push_back(from[k]);
    tos.push_back(to[k]);
  }
  ends = distinct(std::move(ends));
  froms = distinct(std::move(froms));
  tos = distinct(std::move(tos));
  for (const auto* vs : {&froms, &tos})
    for (size_t i = 1; i < vs->size(); i++)
      if ((*vs)[i] - (*vs)[i - 1] < 0.5) return {0, false};
  const int32_t cells = static_cast<int32_t>(ends.size());
  // A piece opens at most one track, so the number of pieces bounds the track numbers.
  freeRuns free(static_cast<int>(seq.size()));
  std::vector<std::vector<coverRun>> runs;
  runs.reserve(16);
  std::vector<std::vector<int32_t>> fromTracks(froms.size()), toTracks(tos.size());
  std::vector<coverRun> scratch;
  int32_t rows = 0;
  auto index = [](const std::vector<double>& vs, double v) {
    return static_cast<int32_t>(std::lower_bound(vs.begin(), vs.end(), v) - vs.begin());
  };
  // The run of track x holding cell c, or null.
  auto runAt = [&](int32_t x, int32_t c) -> const coverRun* {
    const auto& r = runs[x];
    auto it = std::upper_bound(r.begin(), r.end(), c, [](int32_t v, const coverRun& q) { return v < q.b; });
    return it != r.end() && it->a <= c ? &*it : nullptr;
  };
  for (int k : seq) {
    int32_t l = index(ends, LO[k]), s = index(ends, HI[k] - 0.5);
    int32_t f = index(froms, from[k]), t = index(tos, to[k]);
    int32_t tr = free.lowest(l, s, [&](int32_t x) {
      return x < rows && !runAt(x, l) && !runAt(x, s - 1);
    });
    if (tr < 0) tr = rows;
    const auto& ft = fromTracks[f];
    const auto& tt = toTracks[t];
    size_t i = 0, j = 0;
    // Walks both lists merged in ascending order and stops at tr, so a track sharing an end wins
    // only when it is lower.
    while (i < ft.size() || j < tt.size()) {
      int32_t x;
      if (j >= tt.size() || (i < ft.size() && ft[i] <= tt[j]))
        x = ft[i++];
      else
        x = tt[j++];
      if (x >= tr) break;
      // A cell fits when it is empty or its run agrees with the piece in f or t.
      auto fits = [&](int32_t c) {
        const coverRun* run = runAt(x, c);
        return !run || run->f == f || run->t == t;
      };
      if (fits(l) && fits(s - 1)) {
        tr = x;
        break;
      }
    }
    if (tr == rows) {
      rows++;
      runs.push_back({coverRun{l, s, f, t}});
      if (l > 0) free.add(0, l, tr);
      if (s < cells) free.add(s, cells, tr);
    } else {
      cover(runs[tr], scratch, l, s, f, t, cells, tr, free);
    }
    track[k] = tr;
    // The lists stay ascending and free of duplicates, as the merged walk above needs.
    fromTracks[f] = insertSorted(std::move(fromTracks[f]), tr);
    toTracks[t] = insertSorted(std::move(toTracks[t]), tr);
  }
  return {rows, true};
}

}  // namespace quilan::layout
