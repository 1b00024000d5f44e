#include "vexa/internal/vec/vec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <sys/mman.h>

namespace vexa::vec {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeFrom = size_t{4} << 20;
}  // namespace

void* allocateBytes(size_t bytes) {
  if (bytes < kHugeFrom) return ::operator new(bytes);
  size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = ::operator new(rounded, std::align_val_t(kHugePage));
#ifdef MADV_HUGEPAGE
  madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return p;
}

void freeBytes(void* p, size_t bytes) {
  if (bytes < kHugeFrom) {
    ::operator delete(p);
    return;
  }
  ::operator delete(p, std::align_val_t(kHugePage));
}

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
  uint64_t a, b, c, d;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 2, 8);
  std::memcpy(&c, p + 4, 8);
  std::memcpy(&d, p + 6, 8);
  return (a | b | c | d) == 0;
}

}  // namespace

int CurveSteps(double k, float dd) {
  double n = std::ceil(std::sqrt(k * std::sqrt(static_cast<double>(dd))));
  if (!(n >= 1)) return 1;
  if (n > Rasterizer::kMaxCurveSegments) return Rasterizer::kMaxCurveSegments;
  return static_cast<int>(n);
}

void Rasterizer::Reset(int w, int h) {
  int nw = std::max(w, 0), nh = std::max(h, 0);
  size_t n = static_cast<size_t>(nw) * static_cast<size_t>(nh);
  if (acc_.size() < n) {
    acc_.assign(n, 0.0f);
  } else {
    // Only the blocks written by the last shape can hold non-zero cells.
    int bs = 1 << shift_;
    for (int y = 0; y < h_; ++y) {
      float* row = acc_.data() + static_cast<size_t>(y) * static_cast<size_t>(w_);
      for (uint64_t bits = written_[y]; bits; bits &= bits - 1) {
        int x0 = std::countr_zero(bits) * bs;
        std::fill(row + x0, row + std::min(w_, x0 + bs), 0.0f);
      }
    }
  }
  w_ = nw;
  h_ = nh;
  shift_ = 6;
  while (w_ > (64 << shift_)) ++shift_;
  if (written_.size() < static_cast<size_t>(h_)) written_.resize(h_);
  std::fill_n(written_.begin(), h_, 0);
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
  int n = CurveSteps(2, ex * ex + ey * ey);
  for (int i = 1; i <= n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
    LineTo(u * u * ax + 2 * u * t * bx + t * t * cx, u * u * ay + 2 * u * t * by + t * t * cy);
  }
}

void Rasterizer::CubeTo(float bx, float by, float cx, float cy, float dx, float dy) {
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
  int lo = static_cast<int>(std::clamp<int64_t>(a, 0, w_ - 1)) >> shift_;
  int hi = static_cast<int>(std::clamp<int64_t>(b, 0, w_ - 1)) >> shift_;
  uint64_t upto = hi == 63 ? ~uint64_t{0} : (uint64_t{2} << hi) - 1;
  written_[y] |= upto & ~((uint64_t{1} << lo) - 1);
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
int Rasterizer::row(int y, uint8_t* out, std::pair<int, int>* runs) const {
  uint64_t bits = written_[y];
  if (!bits) return 0;
  const float* cells = acc_.data() + static_cast<size_t>(y) * static_cast<size_t>(w_);
  int bs = 1 << shift_, n = 0;
  float sum = 0;
  uint8_t cur = 0;
  auto extend = [&](int x0, int x1) {
    if (n > 0 && runs[n - 1].second == x0) {
      runs[n - 1].second = x1;
    } else {
      runs[n++] = {x0, x1};
    }
  };
  // Left of the first written block the sum is exactly 0.
  int first = std::countr_zero(bits), last = 63 - std::countl_zero(bits);
  for (int b = first; b <= last; ++b) {
    int x0 = b * bs, x1 = std::min(w_, x0 + bs);
    if (!(bits >> b & 1)) {
      // An unwritten block keeps the sum: the last byte repeats, and 0 needs no run.
      if (cur) {
        std::fill(out + x0, out + x1, cur);
        extend(x0, x1);
      }
      continue;
    }
    for (int x = x0; x < x1;) {
      // Runs of empty cells keep the sum too; they are found eight cells at a time.
      if (x + 8 <= x1 && zero8(cells + x)) {
        std::fill_n(out + x, 8, cur);
        x += 8;
        continue;
      }
      sum += cells[x];
      out[x] = cur = coverage<kEvenOdd>(sum);
      ++x;
    }
    extend(x0, x1);
  }
  // Right of the last written block the sum no longer changes.
  int end = std::min(w_, (last + 1) * bs);
  if (cur && end < w_) {
    std::fill(out + end, out + w_, cur);
    extend(end, w_);
  }
  return n;
}

int Rasterizer::Row(int y, bool evenOdd, uint8_t* out, std::pair<int, int>* runs) const {
  return evenOdd ? row<true>(y, out, runs) : row<false>(y, out, runs);
}

void Rasterizer::read(bool evenOdd, std::span<uint8_t> dst, int stride) const {
  std::pair<int, int> runs[kMaxRuns];
  for (int y = 0; y < h_; ++y) {
    uint8_t* out = dst.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    std::fill(out, out + w_, 0);
    Row(y, evenOdd, out, runs);
  }
}

void Rasterizer::Mask(std::span<uint8_t> dst, int stride) {
  ClosePath();
  read(false, dst, stride);
}

void Rasterizer::MaskEvenOdd(std::span<uint8_t> dst, int stride) {
  ClosePath();
  read(true, dst, stride);
}

}  // namespace vexa::vec
