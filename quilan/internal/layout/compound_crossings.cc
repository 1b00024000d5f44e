// Route crossings: routes sampled into straight pieces the way the style draws them, bucketed
// into horizontal bands and swept by left end.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cmath>
#include <utility>

#include "quilan/internal/js/number.h"
#include "quilan/internal/layout/compound.h"

namespace quilan::layout {

namespace {

constexpr size_t RADIX_FROM = 1024, RADIX_FIX = 4;
constexpr int STEP_PIECES = 3, CURVE_PIECES = 3, CORNER_PIECES = 2, MAX_INSERT = 128;
constexpr double SAME = 0.01, NEAR = 0.5, SHARED_CLEAR = 24, CORNER_PULL = 0.38;

struct Piece {
  double ax, ay, bx, by, low, high;  // left end first
  int owner;
  uint8_t ends;
};

struct PieceList {
  std::vector<Piece> v;
  double top = inf, bottom = negInf;
  double sx = 0, sy = 0, ex = 0, ey = 0;  // the last piece as added, for merging

  void reserve(size_t n) { v.reserve(n); }
  size_t size() const { return v.size(); }
  const Piece& operator[](size_t i) const { return v[i]; }
  void add(double x0, double y0, double x1, double y1, int e, uint8_t part) {
    if (!v.empty()) {
      const Piece& back = v.back();
      if (back.owner == e && back.ends == part && ex == x0 && ey == y0) {
        const double px = sx, py = sy;
        const bool line = (y0 == y1 && y0 == py) || (x0 == x1 && x0 == px);
        if (line && (x1 - x0) * (x0 - px) + (y1 - y0) * (y0 - py) > 0) {
          v.pop_back();
          x0 = px, y0 = py;
        }
      }
    }
    const bool first = x0 <= x1;
    Piece q;
    q.ax = first ? x0 : x1, q.ay = first ? y0 : y1;
    q.bx = first ? x1 : x0, q.by = first ? y1 : y0;
    q.low = std::min(y0, y1), q.high = std::max(y0, y1);
    sx = x0, sy = y0, ex = x1, ey = y1;
    q.owner = e, q.ends = part;
    v.push_back(q);
    top = std::min(top, q.low);
    bottom = std::max(bottom, q.high);
  }
};

double length(double dx, double dy) {
  const double v[2] = {dx, dy};
  return js::Hypot(v);
}

// The distance from (x, y) to the segment (x0, y0)-(x1, y1).
double toSegment(double x, double y, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy;
  double t = 0;
  if (l2 > 0) t = std::clamp(((x - x0) * dx + (y - y0) * dy) / l2, 0.0, 1.0);
  return length(x - (x0 + t * dx), y - (y0 + t * dy));
}

struct Keyed {
  uint64_t key;
  int id;
};

// By key, ties in the given order (ids ascending): what sorting (value, index) pairs gives.
// Long lists go by the top half's digits, with no comparison to mispredict, and insertion
// then orders the few runs that share a top half (equal halves stay by id, as given); short
// lists do not pay for the digit tables.
void radixSort(std::vector<Keyed>& v, std::vector<Keyed>& spare) {
  const size_t n = v.size();
  auto before = [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.id < b.id;
  };
  if (n < RADIX_FROM) {
    std::sort(v.begin(), v.end(), before);
    return;
  }
#ifndef NDEBUG
  for (size_t k = 1; k < n; k++) assert(v[k - 1].id < v[k].id);
#endif
  spare.resize(n);
  constexpr int FROM = 4;  // the first digit of the top half
  size_t counts[8][256] = {};
  for (const Keyed& k : v)
    for (int d = FROM; d < 8; d++) counts[d][(k.key >> (8 * d)) & 255]++;
  Keyed* src = v.data();
  Keyed* dst = spare.data();
  for (int d = FROM; d < 8; d++) {
    size_t* c = counts[d];
    if (c[(src[0].key >> (8 * d)) & 255] == n) continue;  // one digit for all: no move
    size_t at = 0;
    for (int x = 0; x < 256; x++) {
      const size_t here = c[x];
      c[x] = at;
      at += here;
    }
    for (size_t i = 0; i < n; i++) dst[c[(src[i].key >> (8 * d)) & 255]++] = src[i];
    std::swap(src, dst);
  }
  if (src != v.data()) std::copy(src, src + n, v.data());
  // Past a budget of moves the runs are long: the general sort finishes the order instead.
  // An entry moves only within its run, whose earlier entries all have smaller ids: a tie
  // leaves it where it is.
  Keyed* a = v.data();
  size_t moves = 0, i = 1;
  for (; i < n && moves <= RADIX_FIX * n; i++) {
    const Keyed x = a[i];
    size_t j = i;
    while (j > 0 && x.key < a[j - 1].key) {
      a[j] = a[j - 1];
      j--;
    }
    a[j] = x;
    moves += i - j;
  }
  if (i < n) std::sort(v.begin(), v.end(), before);
}

void sample(PieceList& P, const std::vector<double>& r, int e, Style style) {
  const int n = static_cast<int>(r.size() / 3);
  auto X = [&](int k) { return r[3 * k]; };
  auto Y = [&](int k) { return r[3 * k + 1]; };
  auto axisStep = [&](int from, int to, bool& vert) {
    const double dx = X(to) - X(from), dy = Y(to) - Y(from);
    vert = std::fabs(dx) < SAME;
    const bool hor = std::fabs(dy) < SAME;
    return (vert || hor) && std::fabs(dx) + std::fabs(dy) >= SAME;
  };
  auto corner = [&](int k) {
    if (k < 1 || k + 1 >= n) return false;
    bool v1, v2;
    if (!axisStep(k - 1, k, v1) || !axisStep(k, k + 1, v2)) return false;
    return v1 != v2;
  };
  double px = X(0), py = Y(0);
  for (int k = 1; k < n; k++) {
    const double x = X(k), y = Y(k), f = r[3 * k + 2];
    const uint8_t part = (k == 1 ? 1 : 0) | (k == n - 1 ? 2 : 0);
    const double dx = x - px, dy = y - py;
    const bool vert = std::fabs(dx) < SAME, hor = std::fabs(dy) < SAME;
    if (!vert && !hor && style != StyleLinear) {
      if (style == StyleStepped) {
        static_assert(STEP_PIECES == 3);
        if (f != 0) {
          const double mx = (px + x) / 2;
          P.add(px, py, mx, py, e, part);
          P.add(mx, py, mx, y, e, part);
          P.add(mx, y, x, y, e, part);
        } else {
          const double my = (py + y) / 2;
          P.add(px, py, px, my, e, part);
          P.add(px, my, x, my, e, part);
          P.add(x, my, x, y, e, part);
        }
      } else {
        const double c = f == 0 ? Ease(dx, dy) : Ease(dy, dx);
        double lx = px, ly = py;
        for (int i = 1; i <= CURVE_PIECES; i++) {
          const double t = static_cast<double>(i) / CURVE_PIECES, u = 1 - t;
          const double s = t * t * (3 - 2 * t);
          const double q = t * t * t + 3 * (1 - c) * t * t * u + 3 * c * t * u * u;
          const double sx = f == 0 ? px + s * dx : px + q * dx;
          const double sy = f == 0 ? py + q * dy : py + s * dy;
          P.add(lx, ly, sx, sy, e, part);
          lx = sx, ly = sy;
        }
      }
      px = x, py = y;
      continue;
    }
    if (style == StyleCurved && k != n - 1 && corner(k)) {
      double before = length(x - X(k - 1), y - Y(k - 1));
      double after = length(X(k + 1) - x, Y(k + 1) - y);
      const double ux = (x - X(k - 1)) / before, uy = (y - Y(k - 1)) / before;
      const double vx = (X(k + 1) - x) / after, vy = (Y(k + 1) - y) / after;
      if (k - 1 >= 1 && corner(k - 1)) before /= 2;
      if (k + 1 < n - 1 && corner(k + 1)) after /= 2;
      const double sx = x - before * ux, sy = y - before * uy;
      P.add(px, py, sx, sy, e, part);
      const double c1x = x - CORNER_PULL * before * ux, c1y = y - CORNER_PULL * before * uy;
      const double c2x = x + CORNER_PULL * after * vx, c2y = y + CORNER_PULL * after * vy;
      const double ex = x + after * vx, ey = y + after * vy;
      const uint8_t turn = part | (k + 1 == n - 1 ? 2 : 0);
      static_assert(CORNER_PIECES == 2);
      const double mx = (sx + 3 * c1x + 3 * c2x + ex) / 8, my = (sy + 3 * c1y + 3 * c2y + ey) / 8;
      P.add(sx, sy, mx, my, e, turn);
      P.add(mx, my, ex, ey, e, turn);
      px = ex, py = ey;
      continue;
    }
    P.add(px, py, x, y, e, part);
    px = x, py = y;
  }
}

// The band's pieces in sweep order with just what the pair tests read, side by side: the
// inner scan then walks memory in order instead of jumping between whole pieces, and only a
// crossing reads the piece itself.
struct Near {
  double ax, bx, low, high, ay, by;
  int owner, first;
};

// RouteCrossings' arrays, kept by the thread for their room; each call sets every entry it
// reads.
struct CrossingRoom {
  std::vector<Piece> pieces;
  std::vector<int> first, last, bandStart, inBand, fill, list, candidates;
  std::vector<Keyed> byLeft, spare;
  std::vector<double> runs;
  std::vector<Near> swept;
};

}  // namespace

int compound::pieceCount(const std::vector<double>& route, Style style) {
  PieceList P;
  if (route.size() >= 6) sample(P, route, 0, style);
  return static_cast<int>(P.size());
}

int RouteCrossings(std::span<const CNode> nodes, std::span<const CEdge> edges, Style style,
                   int limit) {
  const int M = static_cast<int>(edges.size());
  size_t room = 0;
  for (const CEdge& E : edges)
    if (E.Src != E.Dst && E.Route.size() >= 6) room += 3 * (E.Route.size() / 3 - 1);
  static thread_local CrossingRoom kept;
  PieceList P;
  P.v = std::move(kept.pieces);
  P.v.clear();
  struct Keep {
    PieceList& P;
    ~Keep() { kept.pieces = std::move(P.v); }
  } keep{P};
  P.reserve(room);
  for (int e = 0; e < M; e++) {
    const CEdge& E = edges[e];
    if (E.Src != E.Dst && E.Route.size() >= 6) sample(P, E.Route, e, style);
  }
  const int count = static_cast<int>(P.size());
  if (count < 2) return 0;

  // Bands of equal height, about the square root of the piece count; NaN and infinities
  // never reach an int.
  int bands = 1;
  double scale = 0;
  if (P.top < P.bottom && std::isfinite(P.top) && std::isfinite(P.bottom)) {
    bands = static_cast<int>(js::Round(std::sqrt(static_cast<double>(count))));
    scale = bands / (P.bottom - P.top);
  }
  // The floor of v, clamped to the bands: below 1 (or NaN) the floor is at most 0, and from
  // 1 up to the last band truncation is the floor.
  auto band = [&](double y) {
    const double v = scale * (y - P.top);
    if (!(v >= 1)) return 0;
    if (v >= bands - 1) return bands - 1;
    return static_cast<int>(v);
  };
  std::vector<int> &first = kept.first, &last = kept.last, &bandStart = kept.bandStart;
  first.resize(count);
  last.resize(count);
  bandStart.assign(bands + 1, 0);
  for (int p = 0; p < count; p++) {
    first[p] = band(P[p].low);
    last[p] = band(P[p].high);
    for (int b = first[p]; b <= last[p]; b++) bandStart[b + 1]++;
  }
  for (int b = 0; b < bands; b++) bandStart[b + 1] += bandStart[b];
  // Each band's pieces by left end, ties by index. Without NaN that is one sort of all the
  // pieces, handed out to the bands in order; with NaN each band sorts its own.
  bool nan = false;
  for (int p = 0; p < count; p++) nan |= std::isnan(P[p].ax);
  std::vector<Keyed> &byLeft = kept.byLeft, &spare = kept.spare;
  byLeft.resize(count);
  for (int p = 0; p < count; p++) byLeft[p] = {nan ? 0 : orderKey(P[p].ax), p};
  radixSort(byLeft, spare);
  std::vector<int> &inBand = kept.inBand, &fill = kept.fill;
  inBand.resize(bandStart[bands]);
  fill.assign(bandStart.begin(), bandStart.end() - 1);
  for (const Keyed& left : byLeft)
    for (int b = first[left.id]; b <= last[left.id]; b++) inBand[fill[b]++] = left.id;

  // Start and end runs: the stretches along which an edge leaves and reaches its nodes.
  std::vector<double>& runs = kept.runs;
  runs.assign(8 * static_cast<size_t>(M), 0);
  for (int e = 0; e < M; e++) {
    const std::vector<double>& r = edges[e].Route;
    const int n = static_cast<int>(r.size() / 3);
    if (n < 2) continue;
    auto X = [&](int k) { return r[3 * k]; };
    auto Y = [&](int k) { return r[3 * k + 1]; };
    auto near = [&](int i, int j, int to) {
      return (std::fabs(X(i) - X(to)) <= NEAR && std::fabs(X(j) - X(to)) <= NEAR) ||
             (std::fabs(Y(i) - Y(to)) <= NEAR && std::fabs(Y(j) - Y(to)) <= NEAR);
    };
    int k = 1;
    while (k + 1 < n && near(k, k + 1, 0)) k++;
    int j = n - 2;
    while (j >= 1 && near(j, j - 1, n - 1)) j--;
    double* run = &runs[8 * static_cast<size_t>(e)];
    run[0] = X(0), run[1] = Y(0), run[2] = X(k), run[3] = Y(k);
    run[4] = X(j), run[5] = Y(j), run[6] = X(n - 1), run[7] = Y(n - 1);
  }
  auto nearEnd = [&](int e, int which, double x, double y) {
    const double* r = &runs[8 * static_cast<size_t>(e) + (which == 1 ? 0 : 4)];
    return toSegment(x, y, r[0], r[1], r[2], r[3]) < NEAR;
  };
  auto inBox = [&](int v, double x, double y) {
    const CNode& c = nodes[v];
    return std::fabs(x - c.X) < c.W / 2 + SHARED_CLEAR && std::fabs(y - c.Y) < c.H / 2 + SHARED_CLEAR;
  };

  int total = 0;
  std::vector<int>& list = kept.list;
  std::vector<Near>& swept = kept.swept;
  std::vector<int>& candidates = kept.candidates;
  for (int b = 0; b < bands; b++) {
    list.assign(inBand.begin() + bandStart[b], inBand.begin() + bandStart[b + 1]);
    const int L = static_cast<int>(list.size());
    if (nan && L <= MAX_INSERT) {
      for (int i = 1; i < L; i++) {
        const int x = list[i];
        int j = i;
        while (j > 0 && P[list[j - 1]].ax > P[x].ax) list[j] = list[j - 1], j--;
        list[j] = x;
      }
    } else if (nan) {
      sortBy(list, [&](int p, int q) { return P[p].ax - P[q].ax; });
    }
    swept.resize(L);
    candidates.resize(L);
    for (int i = 0; i < L; i++) {
      const Piece& q = P[list[i]];
      swept[i] = {q.ax, q.bx, q.low, q.high, q.ay, q.by, q.owner, first[list[i]]};
    }
    for (int i = 0; i < L; i++) {
      const int p = list[i];
      const Near np = swept[i];
      // The pieces that share height, owner apart and counted in this band only, listed
      // without a branch: whether heights overlap follows no pattern a branch could learn.
      int* pair = candidates.data();
      int pairs = 0;
      for (int j = i + 1; j < L && !(swept[j].ax > np.bx); j++) {
        const Near& nq = swept[j];
        pair[pairs] = j;
        pairs += !(nq.high < np.low) & !(np.high < nq.low) & (np.owner != nq.owner) &
                 ((b == np.first) | (b == nq.first));
      }
      // Then those whose ends lie on both sides of each other's line, the same way.
      const double pdx = np.bx - np.ax, pdy = np.by - np.ay;
      int crossing = 0;
      for (int k = 0; k < pairs; k++) {
        const int j = pair[k];
        const Near& nq = swept[j];
        const double qdx = nq.bx - nq.ax, qdy = nq.by - nq.ay;
        const double d1 = (nq.ay - np.ay) * pdx - (nq.ax - np.ax) * pdy;
        const double d2 = (nq.by - np.ay) * pdx - (nq.bx - np.ax) * pdy;
        const double d3 = (np.ay - nq.ay) * qdx - (np.ax - nq.ax) * qdy;
        const double d4 = (np.by - nq.ay) * qdx - (np.bx - nq.ax) * qdy;
        pair[crossing] = j;
        crossing += ((d1 > 0) != (d2 > 0)) & ((d3 > 0) != (d4 > 0));
      }
      for (int k = 0; k < crossing; k++) {
        const int j = pair[k];
        const Near& nq = swept[j];
        const double qdx = nq.bx - nq.ax, qdy = nq.by - nq.ay;
        const double d3 = (np.ay - nq.ay) * qdx - (np.ax - nq.ax) * qdy;
        const double d4 = (np.by - nq.ay) * qdx - (np.bx - nq.ax) * qdy;
        const int q = list[j];
        const double t = d3 / (d3 - d4);
        const double x = np.ax + t * pdx, y = np.ay + t * pdy;
        const int ep = P[p].owner, eq = P[q].owner;
        const CEdge &Ep = edges[ep], &Eq = edges[eq];
        // Crossings next to a shared end node are the drawing's fan, not a crossing.
        auto shared = [&](int pBit, int qBit, int node, int pWhich, int qWhich) {
          return ((P[p].ends & pBit) && (P[q].ends & qBit)) || inBox(node, x, y) ||
                 (nearEnd(ep, pWhich, x, y) && nearEnd(eq, qWhich, x, y));
        };
        if (Ep.Src == Eq.Src && shared(1, 1, Ep.Src, 1, 1)) continue;
        if (Ep.Src == Eq.Dst && shared(1, 2, Ep.Src, 1, 2)) continue;
        if (Ep.Dst == Eq.Src && shared(2, 1, Ep.Dst, 2, 1)) continue;
        if (Ep.Dst == Eq.Dst && shared(2, 2, Ep.Dst, 2, 2)) continue;
        if (++total >= limit) return total;
      }
    }
  }
  return total;
}

}  // namespace quilan::layout
