#include "vexa/internal/vec/vec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexa::vec {

namespace {

// Floor and ceiling of row and column bounds, taken in double precision and kept within a
// range where the integer arithmetic below cannot overflow (cells that far out are dropped or
// folded into column 0 either way).
constexpr double kFar = 1e12;

int64_t clampToInt(double v) {
  if (!(v > -kFar)) return static_cast<int64_t>(-kFar);  // also NaN
  if (v > kFar) return static_cast<int64_t>(kFar);
  return static_cast<int64_t>(v);
}
int64_t floorI(float v) { return clampToInt(std::floor(static_cast<double>(v))); }
int64_t ceilI(float v) { return clampToInt(std::ceil(static_cast<double>(v))); }

// Whether eight cells hold positive zero (cells start at +0 and stay +0 unless written).
inline bool zero8(const float* p) {
  uint64_t w[4];
  std::memcpy(w, p, sizeof w);
  return (w[0] | w[1] | w[2] | w[3]) == 0;
}

int curveSteps(double k, float dd) {
  double n = std::ceil(std::sqrt(k * std::sqrt(static_cast<double>(dd))));
  if (!(n >= 1)) return 1;
  if (n > Rasterizer::kMaxCurveSegments) return Rasterizer::kMaxCurveSegments;
  return static_cast<int>(n);
}

}  // namespace

void Rasterizer::Reset(int w, int h) {
  int nw = std::max(w, 0), nh = std::max(h, 0);
  size_t n = static_cast<size_t>(nw) * static_cast<size_t>(nh);
  if (acc_.size() < n) {
    acc_.assign(n, 0.0f);
  } else {
    // Only the cells written by the last shape can be non-zero.
    for (int y = 0; y < h_; ++y) {
      if (lo_[y] > hi_[y]) continue;
      float* row = acc_.data() + static_cast<size_t>(y) * static_cast<size_t>(w_);
      std::fill(row + lo_[y], row + hi_[y] + 1, 0.0f);
    }
  }
  w_ = nw;
  h_ = nh;
  if (lo_.size() < static_cast<size_t>(h_)) {
    lo_.resize(h_);
    hi_.resize(h_);
    span_begin_.resize(h_);
    span_end_.resize(h_);
  }
  std::fill_n(lo_.begin(), h_, INT32_MAX);
  std::fill_n(hi_.begin(), h_, -1);
  open_ = false;
}

void Rasterizer::MoveTo(float x, float y) {
  if (open_) LineTo(first_x_, first_y_);
  first_x_ = pen_x_ = x;
  first_y_ = pen_y_ = y;
  open_ = true;
}

void Rasterizer::LineTo(float x, float y) {
  float ax = pen_x_, ay = pen_y_;
  pen_x_ = x;
  pen_y_ = y;
  segment(ax, ay, x, y);
}

void Rasterizer::QuadTo(float bx, float by, float cx, float cy) {
  float ax = pen_x_, ay = pen_y_;
  float ex = ax - 2 * bx + cx, ey = ay - 2 * by + cy;
  int n = curveSteps(2, ex * ex + ey * ey);
  for (int i = 1; i <= n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
    LineTo(u * u * ax + 2 * u * t * bx + t * t * cx, u * u * ay + 2 * u * t * by + t * t * cy);
  }
}

void Rasterizer::CubeTo(float bx, float by, float cx, float cy, float dx, float dy) {
  float ax = pen_x_, ay = pen_y_;
  float ex = ax - 2 * bx + cx, ey = ay - 2 * by + cy;
  float fx = bx - 2 * cx + dx, fy = by - 2 * cy + dy;
  int n = curveSteps(3, std::max(ex * ex + ey * ey, fx * fx + fy * fy));
  for (int i = 1; i <= n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
    float p = u * u * u, q = 3 * u * u * t, r = 3 * u * t * t, s = t * t * t;
    LineTo(p * ax + q * bx + r * cx + s * dx, p * ay + q * by + r * cy + s * dy);
  }
}

void Rasterizer::ClosePath() {
  if (!open_) return;
  LineTo(first_x_, first_y_);
  open_ = false;
}

void Rasterizer::add(float* row, int64_t x, float v) const {
  if (x >= w_) return;
  row[x < 0 ? 0 : x] += v;
}

void Rasterizer::touch(int64_t y, int64_t a, int64_t b) {
  // The cells a row piece writes lie in [a, b], clamped as add clamps them.
  int32_t lo = static_cast<int32_t>(std::clamp<int64_t>(a, 0, w_ - 1));
  int32_t hi = static_cast<int32_t>(std::clamp<int64_t>(b, 0, w_ - 1));
  if (lo < lo_[y]) lo_[y] = lo;
  if (hi > hi_[y]) hi_[y] = hi;
}

void Rasterizer::segment(float ax, float ay, float bx, float by) {
  float dir = 1, x0 = ax, y0 = ay, x1 = bx, y1 = by;
  if (ay > by) {
    dir = -1;
    x0 = bx, y0 = by, x1 = ax, y1 = ay;
  }
  if (!(y1 - y0 > 0) || y1 <= 0 || y0 >= static_cast<float>(h_) || w_ == 0) return;
  float dxdy = (x1 - x0) / (y1 - y0);
  float x = x0, ytop = y0;
  int64_t yi = floorI(y0);
  if (yi < 0) {
    x = x0 + dxdy * (0 - y0);
    ytop = 0;
    yi = 0;
  }
  int64_t yend = std::min<int64_t>(ceilI(y1), h_);
  for (; yi < yend; ++yi) {
    float* row = acc_.data() + static_cast<size_t>(yi) * static_cast<size_t>(w_);
    float dy = std::min(static_cast<float>(yi + 1), y1) - std::max(static_cast<float>(yi), ytop);
    float xn = x + dxdy * dy;
    float d = dy * dir;
    float xa = std::min(x, xn), xb = std::max(x, xn);
    int64_t x0i = floorI(xa), x1i = ceilI(xb);
    touch(yi, x0i, std::max(x1i, x0i + 1));
    if (x1i <= x0i + 1) {
      float xmf = 0.5f * (x + xn) - static_cast<float>(x0i);
      add(row, x0i, d - d * xmf);
      add(row, x0i + 1, d * xmf);
    } else {
      float s = 1 / (xb - xa);
      float x0f = xa - static_cast<float>(x0i);
      float x1f = xb - static_cast<float>(x1i) + 1;
      float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
      float am = 0.5f * s * x1f * x1f;
      add(row, x0i, d * a0);
      if (x1i == x0i + 2) {
        add(row, x0i + 1, d * (1 - a0 - am));
      } else {
        float a1 = s * (1.5f - x0f);
        add(row, x0i + 1, d * (a1 - a0));
        // Full-slope cells: those left of the mask all land in column 0, the ones past its
        // right edge are dropped, so only the visible run is walked.
        float ds = d * s;
        int64_t lo = x0i + 2, hi = x1i - 2;
        if (lo < 0) {
          int64_t left = std::min<int64_t>(hi, -1) - lo + 1;
          if (left > 0) row[0] += ds * static_cast<float>(left);
          lo = 0;
        }
        for (int64_t k = lo, e = std::min<int64_t>(hi, w_ - 1); k <= e; ++k) row[k] += ds;
        float a2 = a1 + s * static_cast<float>(x1i - x0i - 3);
        add(row, x1i - 1, d * (1 - a2 - am));
      }
      add(row, x1i, d * am);
    }
    x = xn;
  }
}

template <bool kEvenOdd>
static inline uint8_t coverage(float sum) {
  float v = std::fabs(sum);
  if constexpr (kEvenOdd) {
    v = v - 2 * std::trunc(v / 2);
    if (v > 1) v = 2 - v;
  } else {
    v = std::min(v, 1.0f);
  }
  if (!(v > 0)) v = 0;  // no byte from a sum that is not a number
  return static_cast<uint8_t>(static_cast<int>(255 * v + 0.5f));
}

template <bool kEvenOdd>
void Rasterizer::read(std::span<uint8_t> dst, int stride) {
  for (int y = 0; y < h_; ++y) {
    const float* row = acc_.data() + static_cast<size_t>(y) * static_cast<size_t>(w_);
    uint8_t* out = dst.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    // Left of the written run the sum is exactly 0; right of it, it no longer changes.
    int lo = lo_[y], hi = hi_[y];
    if (lo > hi) {
      std::fill_n(out, w_, 0);
      span_begin_[y] = span_end_[y] = 0;
      continue;
    }
    std::fill_n(out, lo, 0);
    float sum = 0;
    uint8_t cur = 0;
    for (int x = lo; x <= hi;) {
      // Runs of empty cells (a stroke crossing a row twice leaves many) keep the sum, so they
      // repeat the last byte; they are found eight cells at a time.
      if (x + 8 <= hi + 1 && zero8(row + x)) {
        std::fill_n(out + x, 8, cur);
        x += 8;
        continue;
      }
      sum += row[x];
      out[x] = cur = coverage<kEvenOdd>(sum);
      ++x;
    }
    uint8_t rest = coverage<kEvenOdd>(sum);
    std::fill(out + hi + 1, out + w_, rest);
    span_begin_[y] = lo;
    span_end_[y] = rest != 0 ? w_ : hi + 1;
  }
}

void Rasterizer::Mask(std::span<uint8_t> dst, int stride) {
  ClosePath();
  read<false>(dst, stride);
}

void Rasterizer::MaskEvenOdd(std::span<uint8_t> dst, int stride) {
  ClosePath();
  read<true>(dst, stride);
}

}  // namespace vexa::vec
