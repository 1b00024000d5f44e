#include "vexa/internal/vec/vec.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <tuple>

#include <sys/mman.h>

#ifdef __SSE__
#include <immintrin.h>
#endif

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
// Inside the mask's usual range an integer conversion gives the same floor and ceiling for
// far less than the library's rounding.
int64_t floorI(float v) {
  if (v >= 0 && v < 1e9f) return static_cast<int64_t>(v);
  return clampToInt(std::floor(static_cast<double>(v)));
}
int64_t ceilI(float v) {
  if (v >= 0 && v < 1e9f) {
    const int64_t i = static_cast<int64_t>(v);
    return i + (static_cast<float>(i) < v);
  }
  return clampToInt(std::ceil(static_cast<double>(v)));
}

}  // namespace

int CurveSteps(double k, float dd) {
  double n = std::ceil(std::sqrt(k * std::sqrt(static_cast<double>(dd))));
  if (!(n >= 1)) return 1;
  if (n > Rasterizer::kMaxCurveSegments) return Rasterizer::kMaxCurveSegments;
  return static_cast<int>(n);
}

VEXA_VEC_WIDE void Rasterizer::Reset(int w, int h) {
  int nw = std::max(w, 0), nh = std::max(h, 0);
  size_t n = static_cast<size_t>(nw) * static_cast<size_t>(nh);
  const int nwords = (nw + 63) / 64;
  const size_t nbits = static_cast<size_t>(nwords) * static_cast<size_t>(nh);
  if (acc_.size() < n) {
    acc_.assign(n, 0.0f);
    own_.assign(n, 0);
    cells_.assign(nbits, 0);
  } else {
    // Only the cells whose bit is set can hold a non-zero sum or mark: a word with few set
    // clears just those, a fuller one all its cells.
    for (int y = 0; y < h_; ++y) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w_);
      float* acc = acc_.data() + at;
      uint32_t* own = own_.data() + at;
      uint64_t* cellRow = cells_.data() + static_cast<size_t>(y) * static_cast<size_t>(words_);
      for (int k = 0; k < words_; ++k) {
        uint64_t m = cellRow[k];
        if (!m) continue;
        const int base = k << 6;
        // Every cell without a bit is zero already, so the span of the set bits is cleared
        // sixteen cells at a time in fixed stores, past its end too while inside the storage
        // (a call to fill it, or a loop over the bits, costs more for the few cells here).
        const int lo = std::countr_zero(m), hi = 63 - std::countl_zero(m);
        const size_t from = at + static_cast<size_t>(base + lo);
        const int chunks = (hi - lo) / 16 + 1;
        if (from + 16 * static_cast<size_t>(chunks) <= acc_.size()) {
          for (int i = 0; i < chunks; ++i) {
            std::memset(acc + base + lo + 16 * i, 0, 16 * sizeof(float));
            std::memset(own + base + lo + 16 * i, 0, 16 * sizeof(uint32_t));
            // Kept as fixed stores, not merged into a call.
            asm("" ::: "memory");
          }
        } else {
          for (; m; m &= m - 1) {
            const int c = base + std::countr_zero(m);
            acc[c] = 0;
            own[c] = 0;
          }
        }
        cellRow[k] = 0;
      }
    }
  }
  // Every bit set lies in a written block, cleared above whatever the new width.
  if (cells_.size() < nbits) cells_.resize(nbits, 0);
  words_ = nwords;
  w_ = nw;
  h_ = nh;
  shift_ = 6;
  while (w_ > (64 << shift_)) ++shift_;
  if (shared_.size() < static_cast<size_t>(h_)) shared_.resize(h_), mixedSpan_.resize(h_);
  std::fill_n(shared_.begin(), h_, 0);
  edges_.clear();
  indexed_ = false;
  chain_ = 1;
  seg_ = 0;
  chainDir_ = 0;
  open_ = false;
}

size_t Rasterizer::Bytes() const {
  return acc_.capacity() * sizeof(float) + own_.capacity() * sizeof(uint32_t) + cells_.capacity() * 8 +
         shared_.capacity() + mixedSpan_.capacity() * sizeof(mixedSpan_[0]) + edges_.capacity() * sizeof(edge) +
         (starts_.capacity() + order_.capacity() + active_.capacity()) * 4 +
         (reach_.capacity() + pick_.capacity()) * sizeof(reach) + (exact_.capacity() + ys_.capacity() + lanes_.capacity()) * 4 +
         slab_.capacity() * sizeof(slabEdge) + stack_.capacity() * 8;
}

void Rasterizer::MoveTo(float x, float y) {
  if (open_) LineTo(first_x_, first_y_);
  // A subpath's first edge is not numbered next to the last subpath's, which it does not join.
  chain_ = nextChain(chain_);
  seg_ += 2;
  firstSeg_ = seg_ + 1;
  chainDir_ = 0;
  first_x_ = pen_x_ = x;
  first_y_ = pen_y_ = y;
  open_ = true;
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

namespace {

// kInside: the caller knows the cell lies in the row.
template <bool kInside = false>
[[gnu::always_inline]] inline void add(float* row, int w, int64_t x, float v) {
  if constexpr (kInside) {
    row[x] += v;
    return;
  }
  if (x >= w) return;
  row[x < 0 ? 0 : x] += v;
}

// Adds to a row of w cells the signed area d of an edge piece running from x at its top to xn
// at its bottom: the running sum along the row then rises by the part of each cell right of
// the piece. Returns the first and last cells written, before clamping.
// kInside: every cell the piece writes lies in the row, none left of it.
template <bool kInside = false>
[[gnu::always_inline]] inline std::pair<int64_t, int64_t> spread(float* row, int w, float x, float xn, float d) {
  float xa = std::min(x, xn), xb = std::max(x, xn);
  int64_t x0i, x1i;
  if constexpr (kInside) {
    // The piece ends at most one column right of its first one's start just where ceil(xb) <=
    // x0i + 1: that is xb <= x0i + 1 (exact in floats this small), so the usual steep piece
    // skips its ceiling.
    x0i = static_cast<int64_t>(xa);
    const float fx0 = static_cast<float>(x0i);
    if (xb <= fx0 + 1) {
      float xmf = 0.5f * (x + xn) - fx0;
      add<kInside>(row, w, x0i, d - d * xmf);
      add<kInside>(row, w, x0i + 1, d * xmf);
      return {x0i, x0i + 1};
    }
    x1i = static_cast<int64_t>(xb);
    x1i += static_cast<float>(x1i) < xb;
  } else if (xa >= 0 && xb < 1e9f) {
    // The usual piece, inside the mask's columns or near them: the same floor and ceiling
    // from integer conversions, which cost far less than the library's rounding.
    x0i = static_cast<int64_t>(xa);
    x1i = static_cast<int64_t>(xb);
    x1i += static_cast<float>(x1i) < xb;
  } else {
    x0i = floorI(xa), x1i = ceilI(xb);
  }
  if (x1i <= x0i + 1) {
    float xmf = 0.5f * (x + xn) - static_cast<float>(x0i);
    add<kInside>(row, w, x0i, d - d * xmf);
    add<kInside>(row, w, x0i + 1, d * xmf);
    return {x0i, x0i + 1};
  }
  float s = 1 / (xb - xa);
  float x0f = xa - static_cast<float>(x0i);
  float x1f = xb - static_cast<float>(x1i) + 1;
  float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
  float am = 0.5f * s * x1f * x1f;
  add<kInside>(row, w, x0i, d * a0);
  if (x1i == x0i + 2) {
    add<kInside>(row, w, x0i + 1, d * (1 - a0 - am));
  } else {
    float a1 = s * (1.5f - x0f);
    add<kInside>(row, w, x0i + 1, d * (a1 - a0));
    // Full-slope cells: those left of the mask all land in column 0, the ones past its right
    // edge are dropped, so only the visible run is walked.
    float ds = d * s;
    int64_t lo = x0i + 2, hi = x1i - 2;
    if (!kInside && lo < 0) {
      int64_t left = std::min<int64_t>(hi, -1) - lo + 1;
      if (left > 0) row[0] += ds * static_cast<float>(left);
      lo = 0;
    }
    for (int64_t k = lo, e = kInside ? hi : std::min<int64_t>(hi, w - 1); k <= e; ++k) row[k] += ds;
    float a2 = a1 + s * static_cast<float>(x1i - x0i - 3);
    add<kInside>(row, w, x1i - 1, d * (1 - a2 - am));
  }
  add<kInside>(row, w, x1i, d * am);
  return {x0i, x1i};
}

// spread's sums for a piece from x to xn (xa the lesser, xb the greater) that ends within two
// columns of a = floor(xa), every cell from a to a + 2 in the row: those of one crossed cell and
// of two are both worked out and one kept, without a branch on which (it mispredicts along
// slanted edges). The cell a + 2 takes +0 where one is crossed, which keeps it as it is.
// Returns whether two cells are crossed.
// kFour: the cell a + 3 lies in the storage too, and the three sums are added in one four-lane
// step (a + 3 taking −0, which leaves every value as it was); the same sums either way.
template <bool kFour = false>
[[gnu::always_inline]] inline bool spreadTwo(float* row, int64_t a, float x, float xn, float xa, float xb, float d) {
  const float fx0 = static_cast<float>(a);
  const bool two = !(xb <= fx0 + 1);
  const float xmf = 0.5f * (x + xn) - fx0;
  const float s = 1 / (xb - xa);
  const float x0f = xa - fx0;
  const float x1f = xb - (fx0 + 2) + 1;
  const float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
  const float am = 0.5f * s * x1f * x1f;
#ifdef __SSE2__
  if constexpr (kFour) {
    // The choice made in the float lanes: a move of each sum to an integer register and back
    // costs more than the sums.
    const __m128 ifTwo = _mm_mul_ps(_mm_set1_ps(d), _mm_setr_ps(a0, 1 - a0 - am, am, 0));
    const __m128 ifOne = _mm_setr_ps(d - d * xmf, d * xmf, 0.0f, 0.0f);
    const __m128 keep = _mm_castsi128_ps(_mm_set1_epi32(-static_cast<int>(two)));
    __m128 v = _mm_or_ps(_mm_and_ps(keep, ifTwo), _mm_andnot_ps(keep, ifOne));
    v = _mm_or_ps(_mm_and_ps(v, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))), _mm_setr_ps(0, 0, 0, -0.0f));
    _mm_storeu_ps(row + a, _mm_add_ps(_mm_loadu_ps(row + a), v));
    return two;
  }
#endif
  const uint32_t keep = 0u - static_cast<uint32_t>(two);
  auto pick = [keep](float ifTwo, float ifOne) __attribute__((always_inline)) {
    return std::bit_cast<float>((std::bit_cast<uint32_t>(ifTwo) & keep) | (std::bit_cast<uint32_t>(ifOne) & ~keep));
  };
  row[a] += pick(d * a0, d - d * xmf);
  row[a + 1] += pick(d * (1 - a0 - am), d * xmf);
  row[a + 2] += pick(d * am, 0.0f);
  return two;
}

// Far or not-a-number columns are pinned for the rows computed again, whose sorts need
// ordered numbers.
float pinColumn(float v) {
#ifdef __SSE__
  // max(v, −1e7) also takes a value that is not a number to −1e7; no branches.
  return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(-1e7f)), _mm_set_ss(1e7f)));
#else
  return v > -1e7f ? (v < 1e7f ? v : 1e7f) : -1e7f;
#endif
}

// Insertion sort for the few items a row's stretch holds; std::sort past that.
template <class T, class Less>
void sortSmall(T* v, size_t n, Less less) {
  if (n > 24) {
    std::sort(v, v + n, less);
    return;
  }
  for (size_t i = 1; i < n; ++i) {
    T t = v[i];
    size_t j = i;
    for (; j > 0 && less(t, v[j - 1]); --j) v[j] = v[j - 1];
    v[j] = t;
  }
}

template <class T, class Less>
void sortSmall(std::vector<T>& v, Less less) {
  sortSmall(v.data(), v.size(), less);
}

// Cuts in increasing order: finite, positive numbers, so the few of most rows go through a
// network of minima and maxima (without branches), which leaves them as any sort would.
[[gnu::always_inline]] inline void sortCuts(float* v, size_t n) {
#ifdef __SSE__
  if (n <= 4) {
    auto order = [&](size_t i, size_t j) __attribute__((always_inline)) {
      const __m128 a = _mm_set_ss(v[i]), b = _mm_set_ss(v[j]);
      v[i] = _mm_cvtss_f32(_mm_min_ss(a, b));
      v[j] = _mm_cvtss_f32(_mm_max_ss(a, b));
    };
    if (n == 2) {
      order(0, 1);
    } else if (n == 3) {
      order(0, 1), order(1, 2), order(0, 1);
    } else if (n == 4) {
      order(0, 1), order(2, 3), order(0, 2), order(1, 3), order(1, 2);
    }
    return;
  }
  if (n <= 8) {
    // Up to eight through the network for eight, the places past n filled with a value above
    // every cut (a row's cuts are many where a dash's corners share it).
    float e[8];
    __m128 r[8];
    for (size_t i = 0; i < 8; ++i) e[i] = i < n ? v[i] : 3e38f;
    for (int i = 0; i < 8; ++i) r[i] = _mm_set_ss(e[i]);
    auto order = [&](int i, int j) __attribute__((always_inline)) {
      const __m128 a = r[i], b = r[j];
      r[i] = _mm_min_ss(a, b);
      r[j] = _mm_max_ss(a, b);
    };
    order(0, 2), order(1, 3), order(4, 6), order(5, 7);
    order(0, 4), order(1, 5), order(2, 6), order(3, 7);
    order(0, 1), order(2, 3), order(4, 5), order(6, 7);
    order(2, 4), order(3, 5);
    order(1, 4), order(3, 6);
    order(1, 2), order(3, 4), order(5, 6);
    for (int i = 0; i < 8; ++i) e[i] = _mm_cvtss_f32(r[i]);
    for (size_t i = 0; i < n; ++i) v[i] = e[i];
    return;
  }
#endif
  sortSmall(v, n, [](float a, float b) { return a < b; });
}

// A slab's edges in order of their middles, ties in the order given (as sortSmall leaves
// them). The few edges of most slabs are ranked without branches instead: each key is the
// middle's bits made to order as unsigned numbers (−0 made +0 first, as it compares equal),
// above the edge's place, so every key differs and an edge's rank is how many keys are less.
template <class E>
[[gnu::always_inline]] inline void sortSlab(E* v, size_t n) {
#ifdef __SSE2__
  // Most slabs hold two to eight edges: swaps of neighbours, each made only where the right
  // one's middle is less, give the same order (stable, as any sort of neighbour swaps is), each
  // swap a blend of the two. Rounds of swaps at even places, then odd ones, N rounds in all, keep
  // the swaps of a round apart from each other.
  static_assert(sizeof(E) == 16);
  // A count known when compiled: a copy of a counted run of items would become a string move.
  auto bubble = [v]<int N>() __attribute__((always_inline)) {
    __m128 e[N];
    for (int i = 0; i < N; ++i) e[i] = _mm_loadu_ps(&v[i].xa);
    auto swap = [&](int i, int j) __attribute__((always_inline)) {
      const __m128 less = _mm_cmplt_ps(e[j], e[i]);
      const __m128 m = _mm_shuffle_ps(less, less, _MM_SHUFFLE(2, 2, 2, 2));
      const __m128 t = _mm_and_ps(m, _mm_xor_ps(e[i], e[j]));
      e[i] = _mm_xor_ps(e[i], t), e[j] = _mm_xor_ps(e[j], t);
    };
    for (int round = 0; round < N; ++round) {
      for (int i = round & 1; i + 1 < N; i += 2) swap(i, i + 1);
    }
    for (int i = 0; i < N; ++i) _mm_storeu_ps(&v[i].xa, e[i]);
  };
  if (n <= 8) {
    switch (n) {
      case 2: bubble.template operator()<2>(); break;
      case 3: bubble.template operator()<3>(); break;
      case 4: bubble.template operator()<4>(); break;
      case 5: bubble.template operator()<5>(); break;
      case 6: bubble.template operator()<6>(); break;
      case 7: bubble.template operator()<7>(); break;
      case 8: bubble.template operator()<8>(); break;
      default: break;
    }
    return;
  }
#endif
  constexpr size_t kRanked = 12;
  if (n > kRanked) {
    sortSmall(v, n, [](const E& a, const E& b) { return a.xm < b.xm; });
    return;
  }
  uint64_t key[kRanked];
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = std::bit_cast<uint32_t>(v[i].xm + 0.0f);
    u ^= static_cast<uint32_t>(static_cast<int32_t>(u) >> 31) | 0x80000000U;
    key[i] = static_cast<uint64_t>(u) << 32 | i;
  }
  E sorted[kRanked];
  for (size_t i = 0; i < n; ++i) {
    size_t rank = 0;
    for (size_t j = 0; j < n; ++j) rank += key[j] < key[i];
    sorted[rank] = v[i];
  }
#ifdef __SSE2__
  // Each item through a register the compiler cannot see into, which keeps the loop from
  // becoming a string move (slow to start for the few items here).
  for (size_t i = 0; i < n; ++i) {
    __m128 t = _mm_loadu_ps(&sorted[i].xa);
    asm("" : "+x"(t));
    _mm_storeu_ps(&v[i].xa, t);
  }
#else
  std::copy(sorted, sorted + n, v);
#endif
}

}  // namespace

#ifdef __SSE2__
namespace {
// Two edges' direction and slope (side by side in an edge), the first edge's in the low half.
template <class E>
[[gnu::always_inline]] inline __m128 dirSlopePair(const E* a, const E* b) {
  static_assert(offsetof(E, dxdy) == offsetof(E, dir) + 4);
  double da, db;
  std::memcpy(&da, &a->dir, sizeof da);
  std::memcpy(&db, &b->dir, sizeof db);
  return _mm_castpd_ps(_mm_set_pd(db, da));
}
}  // namespace
#endif

// Both run for every row piece of every edge: kept inside the edge loop.
template <bool kInside>
[[gnu::always_inline]] inline void Rasterizer::touch(int64_t y, int64_t a, int64_t b) {
  // The cells a row piece writes lie in [a, b], clamped as add clamps them.
  const int c0 = kInside ? static_cast<int>(a) : static_cast<int>(std::clamp<int64_t>(a, 0, w_ - 1));
  const int c1 = kInside ? static_cast<int>(b) : static_cast<int>(std::clamp<int64_t>(b, c0, w_ - 1));
  uint64_t* row = cells_.data() + static_cast<size_t>(y) * static_cast<size_t>(words_);
  const int k0 = c0 >> 6, k1 = c1 >> 6;
  const uint64_t first = ~uint64_t{0} << (c0 & 63), last = ~uint64_t{0} >> (63 - (c1 & 63));
  if (k0 == k1) {
    row[k0] |= first & last;
    return;
  }
  row[k0] |= first;
  for (int k = k0 + 1; k < k1; ++k) row[k] = ~uint64_t{0};
  row[k1] |= last;
}

[[gnu::always_inline]] inline void Rasterizer::touchPair(int64_t y, int64_t a, uint64_t bits) {
  // Cells a and a + 1 (bits 3), or a to a + 2 (bits 7), all in the row: the bits past 63 go to
  // the next word. The column is taken as an int, as touch takes it (a column that is not a
  // number lands in 0).
  const int c = static_cast<int>(a);
  uint64_t* w = cells_.data() + static_cast<size_t>(y) * static_cast<size_t>(words_) + (c >> 6);
  const int at = c & 63;
  w[0] |= bits << at;
  if (at >= 62) w[1] |= bits >> 1 >> (63 - at);
}

template <bool kInside>
[[gnu::always_inline]] inline void Rasterizer::mark(int64_t y, int64_t a, int64_t b, uint32_t cur) {
  // Cells [a, b] of row y are crossed by the current run (clamped as add clamps them; the
  // caller has touched their blocks); cur is the mark of the edge being drawn.
  if (!kInside && a >= w_) return;
  int64_t lo = a, hi = b;
  if constexpr (!kInside) lo = std::clamp<int64_t>(a, 0, w_ - 1), hi = std::clamp<int64_t>(b, lo, w_ - 1);
  uint32_t* own = own_.data() + static_cast<size_t>(y) * static_cast<size_t>(w_);
  unsigned mixed = 0;
  for (int64_t k = lo; k <= hi; ++k) {
    const uint32_t n = markOf(own[k], cur);
    own[k] = n;
    mixed |= n == kMixed;
  }
  if (mixed) shareSpan(y, lo, hi);
}

[[gnu::always_inline]] inline uint32_t Rasterizer::markOf(uint32_t o, uint32_t cur) const {
  // The mark of a cell that held o once the edge marked cur crosses it.
  if (o == 0) return cur;
  if (o == kMixed || o == cur) return o;
  if (o >> 17 == cur >> 17 && !(o & kPair)) return cur | kMulti;
  if (!(o & (kPair | kMulti)) &&
      (((o + 1) & kSegMask) == (cur & kSegMask) || ((o & kSegMask) == (firstSeg_ & kSegMask) && closing()))) {
    // The next run's first edge starts at the vertex that ends the one edge here (or the
    // edge closing a subpath meets its first one): two edges from one point cannot cross,
    // so on every line across the cell the winding still takes two neighbouring values.
    return cur | kPair;
  }
  return kMixed;
}

[[gnu::always_inline]] inline void Rasterizer::shareSpan(int64_t y, int64_t lo, int64_t hi) {
  auto& span = mixedSpan_[static_cast<size_t>(y)];
  if (!shared_[static_cast<size_t>(y)]) span = {static_cast<int>(lo), static_cast<int>(hi)};
  span = {std::min(span.first, static_cast<int>(lo)), std::max(span.second, static_cast<int>(hi))};
  shared_[static_cast<size_t>(y)] = 1;
}

VEXA_VEC_WIDE void Rasterizer::segment(float ax, float ay, float bx, float by) {
  ++seg_;
  if (w_ == 0) return;
  if (!(ay != by)) {
    // A level edge inside a pixel row steps the winding of the cells under it between the
    // row's top and bottom: those cells count as crossed by the current run.
    if (!(ay >= 0 && ay < static_cast<float>(h_))) return;
    float y = std::floor(ay);
    if (ay == y) return;
    float xa = std::min(ax, bx), xb = std::max(ax, bx);
    if (!(xb > 0) || xa == xb) return;
    int64_t yi = static_cast<int64_t>(y), a = floorI(xa), b = ceilI(xb) - 1;
    if (a >= w_) return;
    touch(yi, a, std::max(a, b));
    mark(yi, a, std::max(a, b), static_cast<uint32_t>(chain_) << 17 | (seg_ & kSegMask));
    return;
  }
  float dir = 1, x0 = ax, y0 = ay, x1 = bx, y1 = by;
  if (ay > by) {
    dir = -1;
    x0 = bx, y0 = by, x1 = ax, y1 = ay;
  }
  // A turn in y direction starts a new run of edges.
  if (chainDir_ != dir) {
    if (chainDir_ != 0) chain_ = nextChain(chain_);
    chainDir_ = dir;
  }
  if (!(y1 - y0 > 0) || y1 <= 0 || y0 >= static_cast<float>(h_)) return;
  indexed_ = false;
  float dxdy = (x1 - x0) / (y1 - y0);
  {
    // The kept slope is of the pinned columns: the same quotient unless a column was far.
    float a = pinColumn(x0), b = pinColumn(x1);
    // Pinning keeps a column's bits or moves it (a far one, or one that is not a number, which
    // compares unequal either way): one test of the bits for both.
    const uint32_t moved = (std::bit_cast<uint32_t>(a) ^ std::bit_cast<uint32_t>(x0)) |
                           (std::bit_cast<uint32_t>(b) ^ std::bit_cast<uint32_t>(x1));
    edges_.push_back({a, y0, b, y1, dir, moved == 0 ? dxdy : (b - a) / (y1 - y0)});
  }
  // The edge's mark, worked out once: a store to the marks could alias the counters it is made of.
  const uint32_t cur = static_cast<uint32_t>(chain_) << 17 | (seg_ & kSegMask);
  float x = x0, ytop = y0;
  int64_t yi = floorI(y0);
  if (yi < 0) {
    // An upright edge from far above keeps its column: 0 times an infinite height is no number.
    x = dxdy == 0 ? x0 : x0 + dxdy * (0 - y0);
    ytop = 0;
    yi = 0;
  }
  int64_t yend = std::min<int64_t>(ceilI(y1), h_);
  // Below 2^24 the row's top counted in a float stays exact, which saves a conversion (that
  // waits on the register it writes) per row.
  const bool counted = yend <= int64_t{1} << 24;
  float fy = static_cast<float>(yi);
  auto pieces = [&]<bool kInside>() __attribute__((always_inline)) {
    auto step = [&](float dy) __attribute__((always_inline)) {
      float* row = acc_.data() + static_cast<size_t>(yi) * static_cast<size_t>(w_);
      float xn = x + dxdy * dy;
      const float d = dy * dir;
      if constexpr (kInside) {
        // A piece within two columns of its first one's start writes three cells at most,
        // and its marks two, without a branch on which.
        const float xa = std::min(x, xn), xb = std::max(x, xn);
        const int64_t a = static_cast<int64_t>(xa);
        const float fx0 = static_cast<float>(a);
        if (xb <= fx0 + 2) {
          // The slack keeps a + 3 in the row.
          const bool two = spreadTwo<true>(row, a, x, xn, xa, xb, d);
          const uint32_t keep = 0u - static_cast<uint32_t>(two);
          touchPair(yi, a, 3 | uint64_t{two} << 2);
          // The second cell's mark is worked out from an empty cell where one is crossed, and
          // the cell keeps its own.
          uint32_t* own = own_.data() + static_cast<size_t>(yi) * static_cast<size_t>(w_);
          const uint32_t o0 = own[a], o1 = own[a + 1];
          const uint32_t n0 = markOf(o0, cur), n1 = markOf(o1 & keep, cur);
          own[a] = n0;
          own[a + 1] = (n1 & keep) | (o1 & ~keep);
          if ((n0 == kMixed) | (two & (n1 == kMixed))) shareSpan(yi, a, a + two);
          x = xn;
          return;
        }
      }
      auto [a, b] = spread<kInside>(row, w_, x, xn, d);
      if (b == a + 1) {
        // The usual steep piece crosses one cell (as spread's own test for it found, which
        // this branch follows): the marks take it without a loop whose length mispredicts.
        touch<kInside>(yi, a, a + 1);
        mark<kInside>(yi, a, a, cur);
      } else {
        touch<kInside>(yi, a, std::max(b, a + 1));
        // The cell right of the last one crossed only takes the piece's remainder.
        mark<kInside>(yi, a, std::max(b - 1, a), cur);
      }
      x = xn;
    };
    // One loop for all rows, the whole ones between the first and the last too (their height
    // works out to exactly 1 from the exact tops): a second loop's end mispredicts per edge.
    for (; yi < yend; ++yi, fy += 1) {
      if (!counted) fy = static_cast<float>(yi);
      step(std::min(fy + 1, y1) - std::max(fy, ytop));
    }
  };
  // Most edges lie well inside the mask: their pieces skip the clamps to the row. The stepped
  // columns stray from the edge by rounding only, under a unit in the last place a row, which
  // the slack covers (a cell of margin besides).
  const float left = std::min(x0, x1), right = std::max(x0, x1);
  const float slack = static_cast<float>(yend - yi + 2) * (std::fabs(left) + std::fabs(right) + 1) * 0x1p-23f;
  // Inside, columns stay below 2^24, where the pieces' quick tests are exact in floats.
  // Each end is tested itself: the min and max of a column that is not a number and a column
  // that is would both give the number, and the quick pieces would convert the other. A slope
  // past the floats (a height below them) steps the columns out to infinity.
  const float last = static_cast<float>(w_ - 3);
  if (x0 >= 1 + slack && x1 >= 1 + slack && x0 + slack < last && x1 + slack < last &&
      std::fabs(dxdy) <= FLT_MAX && w_ <= 1 << 24) {
    pieces.template operator()<true>();
  } else {
    pieces.template operator()<false>();
  }
}

// Most byte spans a row writes between the cells its edges wrote are a few bytes long, for
// which a library memset call costs more than the stores.
[[gnu::always_inline]] inline void fillBytes(uint8_t* p, uint8_t* e, uint8_t v) {
  const size_t n = static_cast<size_t>(e - p);
  if (n > 16) {
    std::memset(p, v, n);
  } else if (n >= 8) {
    const uint64_t w = 0x0101010101010101ULL * v;
    std::memcpy(p, &w, 8);
    std::memcpy(e - 8, &w, 8);
  } else if (n >= 4) {
    const uint32_t w = 0x01010101U * v;
    std::memcpy(p, &w, 4);
    std::memcpy(e - 4, &w, 4);
  } else if (n > 0) {
    p[0] = v;
    p[n / 2] = v;
    e[-1] = v;
  }
}

// The byte of coverage v clamped to [0, 1], 0 for a value that is not a number.
[[gnu::always_inline]] inline uint8_t coverageByte(float v) {
#ifdef __SSE__
  // The clamps in the instructions' own order, without the branches the compiler makes of
  // them, which mispredict along every edge of a row: min(1, v) keeps a value that is not a
  // number, and the max turns it into 0.
  __m128 m = _mm_max_ss(_mm_min_ss(_mm_set_ss(1.0f), _mm_set_ss(v)), _mm_setzero_ps());
  return static_cast<uint8_t>(_mm_cvttss_si32(_mm_add_ss(_mm_mul_ss(m, _mm_set_ss(255.0f)), _mm_set_ss(0.5f))));
#else
  v = std::min(v, 1.0f);
  if (!(v > 0)) v = 0;
  return static_cast<uint8_t>(static_cast<int>(255 * v + 0.5f));
#endif
}

template <bool kEvenOdd>
static inline uint8_t coverage(float sum);

// The bytes of four running sums, stored at out: the nonzero rule's four at once, with the
// clamps of coverageByte in the same order.
template <bool kEvenOdd>
[[gnu::always_inline]] inline void coverage4(const float* s, uint8_t* out) {
#ifdef __SSE2__
  if constexpr (!kEvenOdd) {
    __m128 v = _mm_and_ps(_mm_loadu_ps(s), _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    v = _mm_max_ps(_mm_min_ps(_mm_set1_ps(1.0f), v), _mm_setzero_ps());
    const __m128i i = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i w = _mm_packs_epi32(i, i);
    const uint32_t b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
    std::memcpy(out, &b, 4);
    return;
  }
#endif
  for (int i = 0; i < 4; ++i) out[i] = coverage<kEvenOdd>(s[i]);
}

template <bool kEvenOdd>
static inline uint8_t coverage(float sum) {
  float v = std::fabs(sum);
  if constexpr (kEvenOdd) {
    v = v - 2 * std::trunc(v / 2);
    if (v > 1) v = 2 - v;
  }
  return coverageByte(v);
}

template <bool kEvenOdd>
VEXA_VEC_WIDE int Rasterizer::row(int y, uint8_t* out, std::pair<int, int>* runs) const {
  // A block is written where any of its cells is: the row's words tell, which costs less than
  // keeping a bit per block up to date at every row piece. Blocks of one word (masks up to
  // 4096 wide) are read as their word, found from both ends; wider ones take a bit each.
  const uint64_t* bitRow = cells_.data() + static_cast<size_t>(y) * static_cast<size_t>(words_);
  uint64_t bits = 0;
  int first = 0, last = words_ - 1;
  if (shift_ == 6) {
    while (first < words_ && !bitRow[first]) ++first;
    if (first == words_) return 0;
    while (!bitRow[last]) --last;
  } else {
    for (int k = 0, per = shift_ - 6; k < words_; ++k) bits |= static_cast<uint64_t>(bitRow[k] != 0) << (k >> per);
    if (!bits) return 0;
    first = std::countr_zero(bits), last = 63 - std::countl_zero(bits);
  }
  auto written = [&](int b) { return shift_ == 6 ? bitRow[b] != 0 : (bits >> b & 1) != 0; };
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
  for (int b = first; b <= last; ++b) {
    int x0 = b * bs, x1 = std::min(w_, x0 + bs);
    if (!written(b)) {
      // An unwritten block keeps the sum: the last byte repeats, and 0 needs no run.
      if (cur) {
        std::fill(out + x0, out + x1, cur);
        extend(x0, x1);
      }
      continue;
    }
    if (everyCell_) {
      for (int x = x0; x < x1; ++x) {
        sum += cells[x];
        out[x] = cur = coverage<kEvenOdd>(sum);
      }
      extend(x0, x1);
      continue;
    }
    // Cells no edge wrote hold +0 and keep the sum: spans of them take the last byte in one
    // fill, and only the written cells are summed.
    for (int k = x0 >> 6; k << 6 < x1; ++k) {
      const int base = k << 6, end = std::min(x1, base + 64);
      int x = base;
      for (uint64_t m = bitRow[k]; m;) {
        const int from = base + std::countr_zero(m);
        const uint64_t ones = ~(m | ((uint64_t{1} << (from - base)) - 1));
        const int to = ones ? base + std::countr_zero(ones) : base + 64;
        if (from - x <= 16 && x + 16 <= end) {
          // Every byte up to the word's end is written after this, in order: a short gap takes
          // sixteen bytes at once, without the branches on its length.
          const uint64_t b8 = 0x0101010101010101ULL * cur;
          std::memcpy(out + x, &b8, 8);
          std::memcpy(out + x + 8, &b8, 8);
        } else {
          fillBytes(out + x, out + from, cur);
        }
        // Runs are summed four cells at a time and their bytes written in one store, without
        // a loop over each cell to mispredict. The cells past a run hold +0 (or start the next
        // run, summed in order all the same), which keep the sum and its byte.
        int upto = from;
        for (; upto < to && upto + 4 <= end; upto += 4) {
          float s4[4];
          s4[0] = sum + cells[upto];
          s4[1] = s4[0] + cells[upto + 1];
          s4[2] = s4[1] + cells[upto + 2];
          s4[3] = s4[2] + cells[upto + 3];
          sum = s4[3];
          coverage4<kEvenOdd>(s4, out + upto);
          cur = out[upto + 3];
        }
        for (; upto < to; ++upto) {
          sum += cells[upto];
          out[upto] = cur = coverage<kEvenOdd>(sum);
        }
        x = upto;
        m = upto - base < 64 ? m & (~uint64_t{0} << (upto - base)) : 0;
      }
      fillBytes(out + x, out + end, cur);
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

VEXA_VEC_WIDE void Rasterizer::activeAt(int y) const {
  if (!indexed_) {
    // Edges by first row: counted two places up, summed, then placed, so that afterwards
    // starts_[r] is where row r's edges begin.
    starts_.assign(static_cast<size_t>(h_) + 2, 0);
    // Each edge's first row is worked out once, kept in active_ (cleared below) until the edges
    // are placed.
    active_.resize(edges_.size());
    for (size_t i = 0; i < edges_.size(); ++i) {
      const int32_t first = static_cast<int32_t>(std::clamp<int64_t>(floorI(edges_[i].y0), 0, h_ - 1));
      active_[i] = first;
      starts_[static_cast<size_t>(first) + 2]++;
    }
    for (size_t r = 2; r < starts_.size(); ++r) starts_[r] += starts_[r - 1];
    order_.resize(edges_.size());
    for (size_t i = 0; i < edges_.size(); ++i) {
      order_[static_cast<size_t>(starts_[static_cast<size_t>(active_[i]) + 1]++)] = static_cast<int32_t>(i);
    }
    indexed_ = true;
    sweepRow_ = -1;
    active_.clear();
  }
  if (y < sweepRow_) {
    sweepRow_ = -1;
    active_.clear();
  }
  for (int32_t k = starts_[static_cast<size_t>(sweepRow_ + 1)]; k < starts_[static_cast<size_t>(y) + 1]; ++k) {
    active_.push_back(order_[static_cast<size_t>(k)]);
  }
  sweepRow_ = y;
}

template <bool kEvenOdd>
VEXA_VEC_WIDE void Rasterizer::exactRegion(int y, int r0, int r1, std::span<const reach> edges, float wind,
                                           uint8_t* out) const {
  // Slabs thinner than this are not cut further: an edge crossing there moves at most this
  // much coverage.
  constexpr float kThin = 1.0f / 4096;
  constexpr float kTie = 1e-4f;
  const float top = static_cast<float>(y), bottom = top + 1;
  // The cuts written in place, each end kept or not without a branch.
  if (ys_.size() < 2 * edges.size() + 2) ys_.resize(2 * edges.size() + 2);
  float* const cuts = ys_.data();
  size_t ny = 1;
  cuts[0] = top;
  float turns = 0;  // the edges' directions summed
  for (const reach& r : edges) {
    const edge& e = edges_[static_cast<size_t>(r.edge)];
    cuts[ny] = e.y0;
    ny += static_cast<size_t>(e.y0 > top);
    cuts[ny] = e.y1;
    ny += static_cast<size_t>(e.y1 < bottom);
    turns += e.dir;
  }
  const float wind0 = std::floor(wind + 0.5f);
  auto inside = [](float wind) {
    if constexpr (kEvenOdd) {
      return (static_cast<int64_t>(wind) & 1) != 0;
    } else {
      return wind != 0;
    }
  };
  const bool in0 = inside(wind0);
  // The winding passes through 0 nowhere in the stretch when even all of its edges of one
  // direction, taken first, cannot bring it there (for the even-odd rule, when it has no
  // edges): then no edge bounds the union (none is spread, in any slab or along any line), and
  // every cell is as the cell before it.
  const float count = static_cast<float>(edges.size());
  const bool unbounded =
      kEvenOdd ? count == 0 : wind0 > 0.5f * (count - turns) || wind0 + 0.5f * (count + turns) < 0;
  if (unbounded) {
    std::fill(out + r0, out + r1, coverageByte(in0 ? 1.0f : 0.0f));
    return;
  }
  // The edges are active in the row, so every end kept lies strictly between its top and
  // bottom: only those few are put in order.
  sortCuts(cuts + 1, ny - 1);
  cuts[ny++] = bottom;
  ny = static_cast<size_t>(std::unique(cuts, cuts + ny) - cuts);
  int64_t lo = w_, hi = -1, work = 0;
  // Left of this a piece's cells, the one right of its end too, lie in the row (and its columns
  // are exact in floats).
  const float inRow = w_ <= 1 << 24 ? static_cast<float>(w_ - 1) : 0.0f;
  // The edges of a slab, ns of them, written in place (four at a time, past ns too).
  if (slab_.size() < edges.size() + 4) slab_.resize(edges.size() + 4);
  slabEdge* const sl = slab_.data();
  size_t ns = 0;
  // Along slab_, in order: the edges where the rule's answer changes bound the union, and
  // only they add their areas, h times their direction of change.
  auto bound = [&](float h) __attribute__((always_inline)) {
    float wind = wind0;
    bool in = in0;
    for (const slabEdge& e : std::span<const slabEdge>(sl, ns)) {
      wind += e.dir;
      bool now = inside(wind);
      if (now == in) continue;
      in = now;
      // An edge whose cells all lie in the row skips the clamps (the same sums either way).
      const float l = std::min(e.xa, e.xb), r = std::max(e.xa, e.xb);
      int64_t a, b;
      if (l >= 0 && r < inRow) {
        // Cells up to a + 2 lie in the row's w_ + 1 (a piece's right neighbour too), and a + 3
        // in the storage.
        a = static_cast<int64_t>(l);
        if (r <= static_cast<float>(a) + 2) {
          b = a + 1 + spreadTwo<true>(exact_.data(), a, e.xa, e.xb, l, r, now ? h : -h);
        } else {
          std::tie(a, b) = spread<true>(exact_.data(), w_, e.xa, e.xb, now ? h : -h);
        }
      } else {
        std::tie(a, b) = spread(exact_.data(), w_, e.xa, e.xb, now ? h : -h);
      }
      lo = std::min(lo, std::clamp<int64_t>(a, 0, w_ - 1));
      hi = std::max(hi, std::clamp<int64_t>(std::max(b, a + 1), 0, w_ - 1));
    }
  };
#ifdef __SSE2__
  // The edges' numbers by field, four to a group, for the slabs to take four at a time; the
  // lanes past the last edge start below every slab, so none keeps them.
  const size_t groups = (edges.size() + 3) / 4;
  if (lanes_.size() < 5 * 4 * groups) lanes_.resize(5 * 4 * groups);
  float* const lane = lanes_.data();
  // Four edges' x0..y1 a load each, put by field through a transpose; the places past the
  // last edge take one starting below every slab.
  static constexpr edge kNone{0, 3e38f, 0, 0, 0, 0};
  for (size_t g = 0; g < groups; ++g) {
    const edge* e[4];
    const bool full = 4 * g + 4 <= edges.size();
    for (size_t j = 0; j < 4; ++j) {
      const size_t i = 4 * g + j;
      e[j] = full || i < edges.size() ? &edges_[static_cast<size_t>(edges[i].edge)] : &kNone;
    }
    __m128 x0 = _mm_loadu_ps(&e[0]->x0), y0 = _mm_loadu_ps(&e[1]->x0), x1 = _mm_loadu_ps(&e[2]->x0),
           y1 = _mm_loadu_ps(&e[3]->x0);
    _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
    const __m128 d01 = dirSlopePair(e[0], e[1]), d23 = dirSlopePair(e[2], e[3]);
    float* l = lane + g * 20;
    _mm_storeu_ps(l, x0);
    _mm_storeu_ps(l + 4, y0);
    _mm_storeu_ps(l + 8, y1);
    _mm_storeu_ps(l + 12, _mm_shuffle_ps(d01, d23, _MM_SHUFFLE(3, 1, 3, 1)));
    _mm_storeu_ps(l + 16, _mm_shuffle_ps(d01, d23, _MM_SHUFFLE(2, 0, 2, 0)));
  }
#endif
  bool capped = false;
  for (size_t k = 0; k + 1 < ny && !capped; ++k) {
    // The slab between two cuts is taken first; the parts of a slab cut where edges cross
    // wait on the stack, the last part taken first.
    stack_.clear();
    float sa = cuts[k], sb = cuts[k + 1];
    for (bool more = true; more; more = !stack_.empty()) {
      if (!stack_.empty()) {
        std::tie(sa, sb) = stack_.back();
        stack_.pop_back();
      }
      // Every edge is written and only those spanning the slab are kept: no branch on which.
      ns = 0;
#ifdef __SSE2__
      // The same sums as one edge at a time, lane by lane.
      const __m128 va = _mm_set1_ps(sa), vb = _mm_set1_ps(sb);
      const __m128 far = _mm_set1_ps(1e7f), near = _mm_set1_ps(-1e7f), half = _mm_set1_ps(0.5f);
      for (size_t g = 0; g < groups; ++g) {
        const float* l = lane + g * 20;
        const __m128 x0 = _mm_loadu_ps(l), y0 = _mm_loadu_ps(l + 4), y1 = _mm_loadu_ps(l + 8);
        const __m128 dxdy = _mm_loadu_ps(l + 12);
        __m128 xa = _mm_min_ps(_mm_max_ps(_mm_add_ps(x0, _mm_mul_ps(dxdy, _mm_sub_ps(va, y0))), near), far);
        __m128 xb = _mm_min_ps(_mm_max_ps(_mm_add_ps(x0, _mm_mul_ps(dxdy, _mm_sub_ps(vb, y0))), near), far);
        __m128 xm = _mm_mul_ps(half, _mm_add_ps(xa, xb));
        __m128 dir = _mm_loadu_ps(l + 16);
        const unsigned keep =
            static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(y0, va), _mm_cmpge_ps(y1, vb))));
        _MM_TRANSPOSE4_PS(xa, xb, xm, dir);
        _mm_storeu_ps(&sl[ns].xa, xa);
        ns += keep & 1;
        _mm_storeu_ps(&sl[ns].xa, xb);
        ns += keep >> 1 & 1;
        _mm_storeu_ps(&sl[ns].xa, xm);
        ns += keep >> 2 & 1;
        _mm_storeu_ps(&sl[ns].xa, dir);
        ns += keep >> 3;
      }
#else
      for (const reach& r : edges) {
        const edge& e = edges_[static_cast<size_t>(r.edge)];
        float xa = pinColumn(e.x0 + e.dxdy * (sa - e.y0)), xb = pinColumn(e.x0 + e.dxdy * (sb - e.y0));
        sl[ns] = {xa, xb, 0.5f * (xa + xb), e.dir};
        ns += static_cast<size_t>(e.y0 <= sa) & static_cast<size_t>(e.y1 >= sb);
      }
#endif
      work += static_cast<int64_t>(ns) + 1;
      if (work > kRowWork) {
        capped = true;
        break;
      }
      // Most slabs hold two edges: those are put in order here, without the call.
      if (ns == 2) {
#ifdef __SSE2__
        // A blend as sortSlab's swaps, without a branch to mispredict.
        const __m128 e0 = _mm_loadu_ps(&sl[0].xa), e1 = _mm_loadu_ps(&sl[1].xa);
        const __m128 less = _mm_cmplt_ps(e1, e0);
        const __m128 t = _mm_and_ps(_mm_shuffle_ps(less, less, _MM_SHUFFLE(2, 2, 2, 2)), _mm_xor_ps(e0, e1));
        _mm_storeu_ps(&sl[0].xa, _mm_xor_ps(e0, t));
        _mm_storeu_ps(&sl[1].xa, _mm_xor_ps(e1, t));
#else
        if (sl[1].xm < sl[0].xm) std::swap(sl[0], sl[1]);
#endif
      } else if (ns > 2) {
        sortSlab(sl, ns);
      }
      // Where neighbours in the middle's order swap at the top or bottom, they cross: cut the
      // slab there and sort each part again.
      size_t before = stack_.size();
      if (sb - sa > 2 * kThin) {
        for (size_t j = 0; j + 1 < ns; ++j) {
          const slabEdge &l = sl[j], &r = sl[j + 1];
          float da = l.xa - r.xa, db = l.xb - r.xb;
          if (!(da > kTie || db > kTie)) continue;
          float yc = sa + da / (da - db) * (sb - sa);
          if (yc > sa + kThin && yc < sb - kThin) stack_.push_back({yc, 0});
        }
      }
      if (stack_.size() > before) {
        std::sort(stack_.begin() + static_cast<std::ptrdiff_t>(before), stack_.end(),
                  [](auto& a, auto& b) { return a.first < b.first; });
        float from = sa;
        size_t n = stack_.size();
        for (size_t j = before; j < n; ++j) {
          float at = stack_[j].first;
          stack_[j] = {from, at};
          from = at;
        }
        stack_.push_back({from, sb});
        continue;
      }
      // The edges keep their order through the slab.
      bound(sb - sa);
    }
  }
  if (capped) {
    // Too many edges and crossings to follow exactly: the union is measured along kLines
    // lines across the row instead, each part inside adding its exact width.
    if (hi >= lo) std::fill(exact_.begin() + lo, exact_.begin() + hi + 1, 0.0f);
    lo = w_, hi = -1;
    constexpr int kLines = 16;
    for (int k = 0; k < kLines; ++k) {
      const float ys = top + (static_cast<float>(k) + 0.5f) / kLines;
      ns = 0;
      for (const reach& r : edges) {
        const edge& e = edges_[static_cast<size_t>(r.edge)];
        if (!(e.y0 <= ys && ys < e.y1)) continue;
        float x = pinColumn(e.x0 + e.dxdy * (ys - e.y0));
        sl[ns++] = {x, x, x, e.dir};
      }
      sortSmall(sl, ns, [](const slabEdge& a, const slabEdge& b) { return a.xm < b.xm; });
      bound(1.0f / kLines);
    }
  }
  // Inside the region the coverage is the inside before it plus what the bounding edges add.
  float sum = in0 ? 1.0f : 0.0f;
  int from = static_cast<int>(std::min<int64_t>(lo, r0));
  for (int x = from; x < r1; ++x) {
    sum += exact_[static_cast<size_t>(x)];
    if (x < r0) continue;
    out[x] = coverageByte(sum);
  }
  // The cells around the ones written are zero: a short span is cleared sixteen wide.
  if (hi >= lo && hi - lo < 16 && static_cast<size_t>(lo) + 16 <= exact_.size()) {
    std::memset(exact_.data() + lo, 0, 16 * sizeof(float));
  } else if (hi >= lo) {
    std::fill(exact_.begin() + lo, exact_.begin() + hi + 1, 0.0f);
  }
}

template <bool kEvenOdd>
VEXA_VEC_WIDE int Rasterizer::exactRow(int y, uint8_t* out, std::pair<int, int>* runs) const {
  // The summed areas first; then each stretch of crossed cells that holds a shared one is
  // computed again from the edges crossing it, starting from the winding of the uncrossed
  // cell before it, which the sums give exactly.
  int n = row<kEvenOdd>(y, out, runs);
  activeAt(y);
  // Room past the row's w_ + 1 cells for the four-lane steps of the pieces at its end.
  if (exact_.size() < static_cast<size_t>(w_) + 4) exact_.assign(static_cast<size_t>(w_) + 4, 0.0f);
  const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w_);
  const uint32_t* own = own_.data() + at;
  const float top = static_cast<float>(y), bottom = top + 1;
  // Edges that ended above the row leave the active list in the same pass, in order. The
  // reaches are written in place, the picked ones below too, each kept or not without a branch.
  if (reach_.size() < active_.size()) reach_.resize(active_.size()), pick_.resize(active_.size());
  reach* const rs = reach_.data();
  // In locals: the reaches' four-lane stores could otherwise alias the vectors' own pointers.
  int32_t* const act = active_.data();
  const edge* const es = edges_.data();
  const size_t na = active_.size();
  size_t kept = 0, k = 0;
#ifdef __SSE2__
  // The lanes load an edge's x0..y1 and its dir and dxdy side by side, and store a reach whole.
  static_assert(offsetof(edge, y1) == 12 && offsetof(edge, dxdy) == offsetof(edge, dir) + 4);
  static_assert(sizeof(reach) == 16 && offsetof(reach, hi) == 4 && offsetof(reach, rise) == 8 &&
                offsetof(reach, edge) == 12);
  // Four edges at a time, each lane's numbers through the same operations in the same order
  // (the minima and maxima with their operands placed as std::min and std::max compare them).
  const __m128 vtop = _mm_set1_ps(top), vbottom = _mm_set1_ps(bottom);
  const __m128 near = _mm_set1_ps(-1e7f), far = _mm_set1_ps(1e7f);
  for (; k + 4 <= na; k += 4) {
    int32_t id[4];
    std::memcpy(id, act + k, sizeof id);
    const edge* e[4];
    for (int j = 0; j < 4; ++j) e[j] = es + id[j];
    __m128 x0 = _mm_loadu_ps(&e[0]->x0), y0 = _mm_loadu_ps(&e[1]->x0), x1 = _mm_loadu_ps(&e[2]->x0),
           y1 = _mm_loadu_ps(&e[3]->x0);
    _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
    const __m128 d01 = dirSlopePair(e[0], e[1]), d23 = dirSlopePair(e[2], e[3]);
    const __m128 dir = _mm_shuffle_ps(d01, d23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 dxdy = _mm_shuffle_ps(d01, d23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 ya = _mm_max_ps(vtop, y0), yb = _mm_min_ps(vbottom, y1);
    const __m128 xa = _mm_min_ps(_mm_max_ps(_mm_add_ps(x0, _mm_mul_ps(dxdy, _mm_sub_ps(ya, y0))), near), far);
    const __m128 xb = _mm_min_ps(_mm_max_ps(_mm_add_ps(x0, _mm_mul_ps(dxdy, _mm_sub_ps(yb, y0))), near), far);
    __m128 lo = _mm_min_ps(xb, xa), hi = _mm_max_ps(xb, xa), rise = _mm_mul_ps(_mm_sub_ps(yb, ya), dir);
    __m128 which = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(id)));
    const unsigned keep = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(y1, vtop)));
    _MM_TRANSPOSE4_PS(lo, hi, rise, which);
    const __m128 lane[4] = {lo, hi, rise, which};
    for (int j = 0; j < 4; ++j) {
      act[kept] = id[j];
      _mm_storeu_ps(&rs[kept].lo, lane[j]);
      kept += keep >> j & 1;
    }
  }
#endif
  for (; k < na; ++k) {
    const int32_t i = act[k];
    const edge& e = es[i];
    act[kept] = i;
    float ya = std::max(e.y0, top), yb = std::min(e.y1, bottom);
    float xa = pinColumn(e.x0 + e.dxdy * (ya - e.y0)), xb = pinColumn(e.x0 + e.dxdy * (yb - e.y0));
    rs[kept] = {std::min(xa, xb), std::max(xa, xb), (yb - ya) * e.dir, i};
    kept += static_cast<size_t>(e.y1 > top);
  }
  active_.resize(kept);
  const std::span<const reach> reaches(rs, kept);
  // Each stretch of crossed cells holding a shared one is computed again from the edges that
  // reach it. The cell before it is crossed by none, so the winding there is the same all
  // down the row: the sum of what each edge left of it adds of the row's height.
  constexpr float kSlop = 1e-3f;  // the marks were made from stepped columns
  auto [first, last] = mixedSpan_[static_cast<size_t>(y)];
  int x = first;
  while (x > 0 && own[x - 1] != 0) --x;
  // Only cells whose bit is set can be marked: the others are skipped a word at a time.
  const uint64_t* bitRow = cells_.data() + static_cast<size_t>(y) * static_cast<size_t>(words_);
  auto nextWritten = [&](int from) {
    for (int k = from >> 6; k < words_; ++k) {
      const uint64_t m = bitRow[k] & (k == from >> 6 ? ~uint64_t{0} << (from & 63) : ~uint64_t{0});
      if (m) return (k << 6) + std::countr_zero(m);
    }
    return w_;
  };
  while (x <= last) {
    if (own[x] == 0) {
      x = nextWritten(x + 1);
      continue;
    }
    int r0 = x;
    bool mixed = false;
#ifdef __SSE2__
    // Four marks a step to the stretch's end, the first empty cell.
    for (; x + 4 <= w_; x += 4) {
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + x));
      auto lanes = [](__m128i eq) { return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(eq))); };
      const unsigned empty = lanes(_mm_cmpeq_epi32(m, _mm_setzero_si128()));
      const unsigned shared = lanes(_mm_cmpeq_epi32(m, _mm_set1_epi32(-1)));  // kMixed
      if (empty) {
        const int k = std::countr_zero(empty);
        mixed |= (shared & ((1u << k) - 1)) != 0;
        x += k;
        break;
      }
      mixed |= shared != 0;
    }
    if (x + 4 > w_) {
      while (x < w_ && own[x] != 0) mixed |= own[x++] == kMixed;
    }
#else
    while (x < w_ && own[x] != 0) mixed |= own[x++] == kMixed;
#endif
    if (!mixed) continue;
    const float left = r0 == 0 ? -3e7f : static_cast<float>(r0) - kSlop, right = static_cast<float>(x) + kSlop;
    // The winding never passes through −0, so adding +0 for the edges not left of the
    // stretch leaves it as it was. An edge left of it is not right of it too (lo <= hi), and
    // the rise is kept or made +0 by a mask, not a branch.
    float wind = 0;
    reach* const picked = pick_.data();
    size_t np = 0, j = 0;
#ifdef __SSE2__
    // The tests four reaches at a time; the winding still adds them one by one, in order.
    const __m128 vleft = _mm_set1_ps(left), vright = _mm_set1_ps(right);
    __m128 w = _mm_setzero_ps();
    for (; j + 4 <= reaches.size(); j += 4) {
      const __m128 r[4] = {_mm_loadu_ps(&reaches[j].lo), _mm_loadu_ps(&reaches[j + 1].lo),
                           _mm_loadu_ps(&reaches[j + 2].lo), _mm_loadu_ps(&reaches[j + 3].lo)};
      __m128 lo = r[0], hi = r[1], rise = r[2], which = r[3];
      _MM_TRANSPOSE4_PS(lo, hi, rise, which);
      const __m128 before = _mm_cmplt_ps(hi, vleft);
      const __m128 add = _mm_and_ps(rise, before);
      w = _mm_add_ss(w, add);
      w = _mm_add_ss(w, _mm_shuffle_ps(add, add, _MM_SHUFFLE(1, 1, 1, 1)));
      w = _mm_add_ss(w, _mm_shuffle_ps(add, add, _MM_SHUFFLE(2, 2, 2, 2)));
      w = _mm_add_ss(w, _mm_shuffle_ps(add, add, _MM_SHUFFLE(3, 3, 3, 3)));
      const unsigned keep =
          static_cast<unsigned>(_mm_movemask_ps(_mm_or_ps(before, _mm_cmpgt_ps(lo, vright)))) ^ 15u;
      for (int i = 0; i < 4; ++i) {
        _mm_storeu_ps(&picked[np].lo, r[i]);
        np += keep >> i & 1;
      }
    }
    wind = _mm_cvtss_f32(w);
#endif
    for (; j < reaches.size(); ++j) {
      const reach& r = reaches[j];
      const bool before = r.hi < left, after = r.lo > right;
      wind += std::bit_cast<float>(std::bit_cast<uint32_t>(r.rise) & (0u - static_cast<uint32_t>(before)));
      picked[np] = r;
      np += static_cast<size_t>(!before & !after);
    }
    exactRegion<kEvenOdd>(y, r0, x, std::span<const reach>(picked, np), wind, out);
  }
  return n;
}

int Rasterizer::Row(int y, bool evenOdd, uint8_t* out, std::pair<int, int>* runs) const {
  if (shared_[static_cast<size_t>(y)]) return evenOdd ? exactRow<true>(y, out, runs) : exactRow<false>(y, out, runs);
  return evenOdd ? row<true>(y, out, runs) : row<false>(y, out, runs);
}

void Rasterizer::read(bool evenOdd, std::span<uint8_t> dst, int stride) const {
  std::pair<int, int> runs[kMaxRuns];
  for (int y = 0; y < h_; ++y) {
    uint8_t* out = dst.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    // Only the bytes outside the runs are left for zeros.
    const int n = Row(y, evenOdd, out, runs);
    int at = 0;
    for (int i = 0; i < n; ++i) {
      fillBytes(out + at, out + runs[i].first, 0);
      at = runs[i].second;
    }
    fillBytes(out + at, out + w_, 0);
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
