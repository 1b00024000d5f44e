#include "vexa/internal/vec/winding.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "vexa/internal/vec/vec.h"

namespace vexa::vec {

namespace {

constexpr float kStrip = 1.0f / WindingRasterizer::kSubRows;

// Floors taken in double precision and kept where the integer arithmetic cannot overflow.
int64_t floorI(double v) {
  constexpr double kFar = 1e12;
  if (!(v > -kFar)) return static_cast<int64_t>(-kFar);  // also NaN
  if (v > kFar) return static_cast<int64_t>(kFar);
  return static_cast<int64_t>(std::floor(v));
}

template <bool kEvenOdd>
inline float density(float winding) {
  float v = std::fabs(winding);
  if constexpr (kEvenOdd) {
    v = v - 2 * std::trunc(v / 2);
    if (v > 1) v = 2 - v;
  } else {
    v = std::min(v, 1.0f);
  }
  return v > 1e-6f ? v : 0;  // also no coverage from a winding that is not a number
}

// Per-thread scratch for Row: coverage per cell, the row's chains and one strip's steps.
struct scratch {
  std::vector<float> cov;
  std::vector<WindingRasterizer::chain> chains;
  std::vector<WindingRasterizer::crossing> xs[WindingRasterizer::kSubRows];
};
thread_local scratch tls;

// Steps beyond the mask's sides fold onto them (and a step that is not a number onto the left).
float clampX(float x, float w) {
  if (!(x > 0)) return 0;
  return x < w ? x : w;
}

}  // namespace

void WindingRasterizer::Reset(int w, int h) {
  w_ = std::max(w, 0);
  h_ = std::max(h, 0);
  area_.Reset(w_, h_);
  pieces_.clear();
  if (head_.size() < static_cast<size_t>(h_)) head_.resize(static_cast<size_t>(h_));
  std::fill_n(head_.begin(), h_, -1);
  open_ = false;
}

void WindingRasterizer::MoveTo(float x, float y) {
  if (open_) LineTo(first_x_, first_y_);
  area_.MoveTo(x, y);
  first_x_ = pen_x_ = x;
  first_y_ = pen_y_ = y;
  open_ = true;
}

void WindingRasterizer::LineTo(float x, float y) {
  float ax = pen_x_, ay = pen_y_;
  pen_x_ = x;
  pen_y_ = y;
  area_.LineTo(x, y);
  segment(ax, ay, x, y);
}

void WindingRasterizer::QuadTo(float bx, float by, float cx, float cy) {
  float ax = pen_x_, ay = pen_y_;
  float ex = ax - 2 * bx + cx, ey = ay - 2 * by + cy;
  int n = CurveSteps(2, ex * ex + ey * ey);
  for (int i = 1; i <= n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
    LineTo(u * u * ax + 2 * u * t * bx + t * t * cx, u * u * ay + 2 * u * t * by + t * t * cy);
  }
}

void WindingRasterizer::CubeTo(float bx, float by, float cx, float cy, float dx, float dy) {
  float ax = pen_x_, ay = pen_y_;
  float ex = ax - 2 * bx + cx, ey = ay - 2 * by + cy;
  float fx = bx - 2 * cx + dx, fy = by - 2 * cy + dy;
  int n = CurveSteps(3, std::max(ex * ex + ey * ey, fx * fx + fy * fy));
  for (int i = 1; i <= n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
    float p = u * u * u, q = 3 * u * u * t, r = 3 * u * t * t, s = t * t * t;
    LineTo(p * ax + q * bx + r * cx + s * dx, p * ay + q * by + r * cy + s * dy);
  }
}

void WindingRasterizer::ClosePath() {
  if (!open_) return;
  LineTo(first_x_, first_y_);
  open_ = false;
}

void WindingRasterizer::segment(float ax, float ay, float bx, float by) {
  float dir = 1, x0 = ax, y0 = ay, x1 = bx, y1 = by;
  if (ay > by) {
    dir = -1;
    x0 = bx, y0 = by, x1 = ax, y1 = ay;
  }
  if (!(y1 - y0 > 0) || y1 <= 0 || y0 >= static_cast<float>(h_) || w_ == 0) return;
  float dxdy = (x1 - x0) / (y1 - y0);
  int64_t r = std::max<int64_t>(floorI(y0), 0);
  int64_t rend = std::min<int64_t>(floorI(std::ceil(static_cast<double>(y1))), h_);
  for (; r < rend; ++r) {
    float top = static_cast<float>(r);
    float ya = std::max(top, y0), yb = std::min(top + 1, y1);
    if (!(yb > ya)) continue;
    // The segment's own ends are kept exact, so the pieces of a chain of segments meet.
    float xa = ya == y0 ? x0 : x0 + dxdy * (ya - y0);
    float xb = yb == y1 ? x1 : x0 + dxdy * (yb - y0);
    int32_t& head = head_[static_cast<size_t>(r)];
    pieces_.push_back({xa, ya, xb, yb, dir, head});
    head = static_cast<int32_t>(pieces_.size() - 1);
  }
}

// The row's edges as chains of segments that run on in the same direction, with the cells
// they cross; whether the summed areas are exact in the row: every chain crosses the whole row
// and no two share a cell. Then the winding changes only across an edge and by one, where
// coverage is linear in it.
bool WindingRasterizer::chains(int y) const {
  auto& cs = tls.chains;
  cs.clear();
  int32_t i = head_[static_cast<size_t>(y)];
  const float top = static_cast<float>(y), bottom = top + 1;
  bool simple = true;
  while (i >= 0) {
    // The list runs newest first, so a chain's earlier segment follows its later one.
    const piece* p = &pieces_[static_cast<size_t>(i)];
    chain c{0, 0, p->dir, i, 1, false};
    float lo = std::min(p->xa, p->xb), hi = std::max(p->xa, p->xb), ya = p->ya, yb = p->yb;
    i = p->next;
    while (i >= 0) {
      const piece& q = pieces_[static_cast<size_t>(i)];
      bool on = q.dir == p->dir && (p->dir > 0 ? q.yb == ya && q.xb == p->xa : q.ya == yb && q.xa == p->xb);
      if (!on) break;
      lo = std::min({lo, q.xa, q.xb});
      hi = std::max({hi, q.xa, q.xb});
      ya = std::min(ya, q.ya);
      yb = std::max(yb, q.yb);
      p = &q;
      i = q.next;
      ++c.n;
    }
    c.full = ya == top && yb == bottom;
    simple = simple && c.full;
    // Cells left of the mask fold into column 0, which is exact for the sums: only cells of
    // the mask can be shared. A span that is not a number counts as left of the mask.
    int64_t a = floorI(lo), b = std::max(floorI(std::ceil(static_cast<double>(hi))) - 1, a);
    if (!(lo == lo) || !(hi == hi)) a = b = -1;
    if (a >= w_) continue;  // right of the mask: no drawn cell depends on it
    c.a = static_cast<int>(std::max<int64_t>(a, b < 0 ? -1 : 0));
    c.b = static_cast<int>(std::min<int64_t>(b, w_ - 1));
    if (c.b < 0) c.a = c.b = -1;
    cs.push_back(c);
  }
  std::sort(cs.begin(), cs.end(), [](const chain& l, const chain& r) { return l.a < r.a; });
  for (size_t k = 1; simple && k < cs.size(); ++k) {
    if (cs[k].a <= cs[k - 1].b && cs[k].b >= 0) simple = false;
  }
  return simple;
}

// Adds the steps of chain c's pieces to the lists of the strips they cross.
void WindingRasterizer::crossings(int y, const chain& c, std::vector<crossing>* xs) const {
  const float fw = static_cast<float>(w_), top = static_cast<float>(y);
  int32_t i = c.first;
  for (int n = 0; n < c.n; ++n) {
    const piece& p = pieces_[static_cast<size_t>(i)];
    i = p.next;
    float dxdy = (p.xb - p.xa) / (p.yb - p.ya);
    int k0 = std::clamp(static_cast<int>((p.ya - top) * kSubRows), 0, kSubRows - 1);
    for (int k = k0; k < kSubRows; ++k) {
      float st = top + static_cast<float>(k) * kStrip;
      if (st >= p.yb) break;
      float ya = std::max(st, p.ya), yb = std::min(st + kStrip, p.yb);
      if (!(yb > ya)) continue;
      float xa = p.xa + dxdy * (ya - p.ya), xb = p.xa + dxdy * (yb - p.ya);
      float wt = p.dir * (yb - ya) * kSubRows;
      std::vector<crossing>& list = xs[k];
      if (xa > xb) std::swap(xa, xb);
      int64_t ca = std::max<int64_t>(floorI(xa), -1), cb = std::min<int64_t>(floorI(xb), w_);
      if (ca >= cb) {
        list.push_back({clampX(0.5f * (xa + xb), fw), wt});
        continue;
      }
      // A piece across several cells steps in each of them by its share of the width there,
      // so a shallow edge ramps across the cells as its area does.
      float per = wt / (xb - xa);
      for (int64_t cc = ca; cc <= cb; ++cc) {
        float lo = cc == ca ? xa : static_cast<float>(cc), hi = cc == cb ? xb : static_cast<float>(cc + 1);
        if (!(hi > lo)) continue;
        list.push_back({clampX(0.5f * (lo + hi), fw), per * (hi - lo)});
      }
    }
  }
}

// A row where edges share cells or start or end inside it. The winding of each strip is
// followed from cluster to cluster of chains whose cells touch. A lone chain crossing the whole
// row where every strip has the same winding keeps the summed areas; so do the cells between
// clusters while the strips agree, and where they do not, those cells are flat at the strips'
// mean coverage. Only the cells of the other clusters are worked out strip by strip.
template <bool kEvenOdd>
int WindingRasterizer::mixedRow(int y, uint8_t* out, std::pair<int, int>* runs) const {
  scratch& t = tls;
  const auto& cs = t.chains;
  const float* acc = area_.Cells(y);
  if (t.cov.size() < static_cast<size_t>(w_)) t.cov.assign(static_cast<size_t>(w_), 0.0f);
  float* cov = t.cov.data();
  float wind[kSubRows] = {};
  auto& xs = t.xs;
  size_t ci = 0;
  // Chains wholly left of the mask carry their winding into every strip.
  for (auto& l : xs) l.clear();
  for (; ci < cs.size() && cs[ci].b < 0; ++ci) crossings(y, cs[ci], xs);
  for (int k = 0; k < kSubRows; ++k) {
    for (const crossing& c : xs[k]) wind[k] += c.w;
  }
  auto agree = [&] {
    for (int k = 1; k < kSubRows; ++k) {
      if (std::fabs(wind[k] - wind[0]) > 1e-4f) return false;
    }
    return true;
  };
  auto flat = [&] {
    float v = 0;
    for (int k = 0; k < kSubRows; ++k) v += density<kEvenOdd>(wind[k]);
    return v * kStrip;
  };
  // Runs split at gaps of 8 or more empty cells, the last run taking the rest when runs are
  // used up.
  int n = 0;
  auto put = [&](int from, int to, float v) {
    if (from >= to) return;
    uint8_t byte = static_cast<uint8_t>(static_cast<int>(255 * std::clamp(v, 0.0f, 1.0f) + 0.5f));
    if (!byte) return;
    if (n > 0 && (from - runs[n - 1].second < 8 || n == kMaxRuns)) {
      std::fill(out + runs[n - 1].second, out + from, 0);
    } else {
      runs[n++] = {from, from};
    }
    std::fill(out + from, out + to, byte);
    runs[n - 1].second = to;
  };
  float sum = 0;
  int x = 0;
  // Cells [x, end) hold no piece: the sums change at most in the first, just past a cluster
  // (or column 0, where cells left of the mask fold), and the strips' windings not at all.
  auto plain = [&](int end) {
    if (x >= end) return;
    sum += acc[x];
    float v = agree() ? density<kEvenOdd>(sum) : flat();
    put(x, end, v);
    x = end;
  };
  while (ci < cs.size()) {
    size_t cj = ci + 1;
    int b = cs[ci].b;
    while (cj < cs.size() && cs[cj].a <= b) b = std::max(b, cs[cj++].b);
    int a = cs[ci].a;
    plain(a);
    if (cj == ci + 1 && cs[ci].full && agree()) {
      for (; x <= b; ++x) {
        sum += acc[x];
        put(x, x + 1, density<kEvenOdd>(sum));
      }
      for (int k = 0; k < kSubRows; ++k) wind[k] += cs[ci].dir;
    } else {
      std::fill(cov + a, cov + b + 1, 0.0f);
      for (int c = a; c <= b; ++c) sum += acc[c];
      for (auto& l : xs) l.clear();
      for (size_t q = ci; q < cj; ++q) crossings(y, cs[q], xs);
      for (int k = 0; k < kSubRows; ++k) {
        std::vector<crossing>& list = xs[k];
        std::sort(list.begin(), list.end(), [](const crossing& l, const crossing& r) { return l.x < r.x; });
        float wk = wind[k];
        size_t j = 0;
        for (int c = a; c <= b; ++c) {
          float at = static_cast<float>(c), end = at + 1, part = 0;
          for (; j < list.size() && list[j].x < end; ++j) {
            float cx = std::max(list[j].x, at);
            part += (cx - at) * density<kEvenOdd>(wk);
            wk += list[j].w;
            at = cx;
          }
          part += (end - at) * density<kEvenOdd>(wk);
          cov[c] += part * kStrip;
        }
        for (; j < list.size(); ++j) wk += list[j].w;
        wind[k] = wk;
      }
      for (int c = a; c <= b; ++c) put(c, c + 1, cov[c]);
      x = b + 1;
    }
    ci = cj;
  }
  plain(w_);
  return n;
}

int WindingRasterizer::Row(int y, bool evenOdd, uint8_t* out, std::pair<int, int>* runs) const {
  if (y < 0 || y >= h_ || !area_.Written(y)) return 0;
  if (chains(y)) return area_.Row(y, evenOdd, out, runs);
  return evenOdd ? mixedRow<true>(y, out, runs) : mixedRow<false>(y, out, runs);
}

void WindingRasterizer::read(bool evenOdd, std::span<uint8_t> dst, int stride) const {
  std::pair<int, int> runs[kMaxRuns];
  for (int y = 0; y < h_; ++y) {
    uint8_t* out = dst.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    std::fill(out, out + w_, 0);
    Row(y, evenOdd, out, runs);
  }
}

void WindingRasterizer::Mask(std::span<uint8_t> dst, int stride) {
  ClosePath();
  read(false, dst, stride);
}

void WindingRasterizer::MaskEvenOdd(std::span<uint8_t> dst, int stride) {
  ClosePath();
  read(true, dst, stride);
}

}  // namespace vexa::vec
