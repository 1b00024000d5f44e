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

// Per-thread scratch rows for Row: partial coverage per cell and steps of full coverage.
struct scratch {
  std::vector<float> cov, steps;
  std::vector<int32_t> head, next;  // crossings chained by cell, -1 ending a chain
  std::vector<uint64_t> bits;       // cells holding crossings
  std::vector<std::pair<float, float>> xs;
};
thread_local scratch tls;

// Steps beyond the mask's sides fold onto them (and a step that is not a number onto the left).
float clampX(float x, float w) {
  if (!(x > 0)) return 0;
  return x < w ? x : w;
}

}  // namespace

void WindingRasterizer::Reset(int w, int h) {
  size_t used = static_cast<size_t>(h_) * kSubRows;
  for (size_t i = 0; i < used && i < strips_.size(); ++i) strips_[i].clear();
  w_ = std::max(w, 0);
  h_ = std::max(h, 0);
  size_t n = static_cast<size_t>(h_) * kSubRows;
  if (strips_.size() < n) strips_.resize(n);
  open_ = false;
}

void WindingRasterizer::MoveTo(float x, float y) {
  if (open_) LineTo(first_x_, first_y_);
  first_x_ = pen_x_ = x;
  first_y_ = pen_y_ = y;
  open_ = true;
}

void WindingRasterizer::LineTo(float x, float y) {
  float ax = pen_x_, ay = pen_y_;
  pen_x_ = x;
  pen_y_ = y;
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
  float fh = static_cast<float>(h_), fw = static_cast<float>(w_);
  if (!(y1 - y0 > 0) || y1 <= 0 || y0 >= fh || w_ == 0) return;
  float dxdy = (x1 - x0) / (y1 - y0);
  int64_t s = std::max<int64_t>(floorI(static_cast<double>(y0) * kSubRows), 0);
  int64_t send = std::min<int64_t>(floorI(std::ceil(static_cast<double>(y1) * kSubRows)),
                                   static_cast<int64_t>(h_) * kSubRows);
  for (; s < send; ++s) {
    float top = static_cast<float>(s) * kStrip;
    float ya = std::max(top, y0), yb = std::min(top + kStrip, y1);
    if (!(yb > ya)) continue;
    float xa = x0 + dxdy * (ya - y0), xb = x0 + dxdy * (yb - y0);
    float wt = dir * (yb - ya) * kSubRows;
    std::vector<crossing>& list = strips_[static_cast<size_t>(s)];
    if (xa > xb) std::swap(xa, xb);
    int64_t ca = std::max<int64_t>(floorI(xa), -1), cb = std::min<int64_t>(floorI(xb), w_);
    if (ca >= cb) {
      list.push_back({clampX(0.5f * (xa + xb), fw), wt});
      continue;
    }
    // A piece across several cells steps in each of them by its share of the width there, so
    // a shallow edge ramps across the cells as its area does.
    float per = wt / (xb - xa);
    for (int64_t c = ca; c <= cb; ++c) {
      float lo = c == ca ? xa : static_cast<float>(c), hi = c == cb ? xb : static_cast<float>(c + 1);
      if (!(hi > lo)) continue;
      list.push_back({clampX(0.5f * (lo + hi), fw), per * (hi - lo)});
    }
  }
}

template <bool kEvenOdd>
int WindingRasterizer::row(int y, uint8_t* out, std::pair<int, int>* runs) const {
  scratch& t = tls;
  size_t cells = static_cast<size_t>(w_) + 2;
  if (t.cov.size() < cells) {
    t.cov.assign(cells, 0.0f);
    t.steps.assign(cells, 0.0f);
    t.head.assign(cells, -1);
    t.bits.assign(cells / 64 + 1, 0);
  }
  float* cov = t.cov.data();
  float* steps = t.steps.data();
  int32_t* head = t.head.data();
  uint64_t* bits = t.bits.data();
  int lo = w_, hi = -1;
  // Coverage v over whole cells [a, b).
  auto whole = [&](int a, int b, float v) {
    if (a >= b) return;
    steps[a] += v;
    steps[b] -= v;
  };
  for (int k = 0; k < kSubRows; ++k) {
    const std::vector<crossing>& list = strips_[static_cast<size_t>(y) * kSubRows + k];
    if (list.empty()) continue;
    // The crossings are chained by cell, and the cells holding any marked in a bit set: the
    // winding is constant between marked cells, and only a cell's own crossings are sorted.
    t.next.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      int c = std::min(static_cast<int>(list[i].x), w_ - 1);
      if (head[c] < 0) bits[c >> 6] |= uint64_t{1} << (c & 63);
      t.next[i] = head[c];
      head[c] = static_cast<int32_t>(i);
    }
    float winding = 0;
    int from = -1;
    for (size_t word = 0; word <= static_cast<size_t>(w_ - 1) >> 6; ++word) {
      for (uint64_t b = bits[word]; b; b &= b - 1) {
        int c = static_cast<int>(word * 64) + std::countr_zero(b);
        if (from < 0) {
          lo = std::min(lo, c);
        } else {
          float d = density<kEvenOdd>(winding);
          if (d > 0) whole(from, c, d * kStrip);
        }
        auto& xs = t.xs;
        xs.clear();
        for (int32_t i = head[c]; i >= 0; i = t.next[static_cast<size_t>(i)]) {
          xs.push_back({list[static_cast<size_t>(i)].x - static_cast<float>(c), list[static_cast<size_t>(i)].w});
        }
        head[c] = -1;
        for (size_t i = 1; i < xs.size(); ++i) {
          for (size_t j = i; j > 0 && xs[j].first < xs[j - 1].first; --j) std::swap(xs[j], xs[j - 1]);
        }
        float at = 0, part = 0;
        for (const auto& [x, step] : xs) {
          part += (x - at) * density<kEvenOdd>(winding);
          winding += step;
          at = x;
        }
        part += (1 - at) * density<kEvenOdd>(winding);
        cov[c] += part * kStrip;
        from = c + 1;
        hi = std::max(hi, c);
      }
      bits[word] = 0;
    }
  }
  if (hi < 0) return 0;
  hi = std::min(hi, w_ - 1);
  lo = std::min(lo, hi);
  // Bytes from the first to the last cell a crossing lies in; runs split at gaps of empty
  // cells, the last run taking the rest when runs are used up.
  int n = 0, gap = 0;
  float full = 0;
  for (int x = lo; x <= hi; ++x) {
    full += steps[x];
    float v = std::clamp(cov[x] + full, 0.0f, 1.0f);
    cov[x] = 0;
    steps[x] = 0;
    uint8_t b = static_cast<uint8_t>(static_cast<int>(255 * v + 0.5f));
    if (!b) {
      ++gap;
      continue;
    }
    if (n > 0 && (gap < 8 || n == kMaxRuns)) {
      std::fill(out + runs[n - 1].second, out + x, 0);
    } else {
      runs[n++] = {x, x};
    }
    out[x] = b;
    runs[n - 1].second = x + 1;
    gap = 0;
  }
  cov[hi + 1] = 0;
  steps[hi + 1] = 0;
  return n;
}

int WindingRasterizer::Row(int y, bool evenOdd, uint8_t* out, std::pair<int, int>* runs) const {
  if (y < 0 || y >= h_) return 0;
  return evenOdd ? row<true>(y, out, runs) : row<false>(y, out, runs);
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
