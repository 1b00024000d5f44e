// Box shadows drawn analytically: the rounded rectangle convolved with a Gaussian of sigma
// Blur/2, with an exact error-function profile across x and a four-point integration down y
// that follows the corners row by row. No pixel buffer is blurred. The per-pixel part of that
// work (the profile across x, each row's samples, the corner rows' factors) is kept as a mask
// in a process-wide cache bounded in bytes, so a shadow seen before is only blended.

#include <array>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"

namespace vexa::raster {
namespace {

// The quantities of one shadow box.
struct shadowBox {
  float sigma, ext, k, far;
  float cx, cy, hx, hy;
  float corner;
  bool continuous;
  contCorner cc;

  shadowBox(const scene::Op& op, const scene::Rect& r, const scene::Radii& radii) {
    sigma = op.Blur * 0.5f;
    ext = 3 * sigma;
    k = 0.70710677f / sigma;
    far = 2.6f / k;
    cx = r.X + r.W / 2, cy = r.Y + r.H / 2, hx = r.W / 2, hy = r.H / 2;
    scene::Radii f = scene::FitRadii(r, radii);
    corner = std::max({std::fabs(f[0]), std::fabs(f[1]), std::fabs(f[2]), std::fabs(f[3])});
    continuous = op.Continuous && corner > 0;
    if (continuous) cc = newContCorner(corner, corner, corner, r.W, r.H);
  }
};

// One row of the vertical integration: four samples with their weights and half-widths.
struct rowSamples {
  float w[4], half[4];
  float sum = 0, narrowest = 0;

  rowSamples(const shadowBox& b, int y) {
    float dy = float(y) + 0.5f - b.cy;
    float low = std::min(std::max(dy - b.hy, -b.ext), dy + b.hy);
    float high = std::min(std::max(b.ext, dy - b.hy), dy + b.hy);
    float step = (high - low) / 4;
    narrowest = b.hx;
    for (int i = 0; i < 4; i++) {
      float t = low + (float(i) + 0.5f) * step;
      w[i] = gaussian(t, b.sigma) * step;
      sum += w[i];
      float h = b.hx;
      float off = std::fabs(dy - t), a = b.hy - off;
      if (b.continuous) {
        if (a < b.cc.e) h = b.hx - b.cc.inset(a).first;
      } else {
        float q = (b.hy - b.corner) - off;
        if (q < 0) h = (b.hx - b.corner) + std::sqrt(std::max(0.0f, b.corner * b.corner - q * q));
      }
      half[i] = h;
      narrowest = std::min(narrowest, h);
    }
  }
};

// The horizontal factor of column x of a row with its own half-widths.
inline float factor(const shadowBox& b, const rowSamples& rs, int x) {
  float d = float(x) + 0.5f - b.cx, e = 0;
  for (int i = 0; i < 4; i++) {
    e += rs.w[i] * 0.5f * (erfApprox(b.k * (d + rs.half[i])) - erfApprox(b.k * (d - rs.half[i])));
  }
  return e;
}

// The factors of columns [from, to), into out[x − base]; the loop is branch-free so that the
// compiler vectorises it.
void horizontal(const shadowBox& b, const rowSamples& rs, int from, int to, int base, float* out) {
  for (int x = from; x < to; x++) out[x - base] = factor(b, rs, x);
}

// The factors a row needs: every column but the interior [ml, mh), which is drawn apart.
void rowFactors(const shadowBox& b, const rowSamples& rs, int first, int end, int ml, int mh, float* out) {
  if (ml >= mh) ml = mh = end;
  horizontal(b, rs, first, std::max(first, std::min(ml, end)), first, out);
  horizontal(b, rs, std::max(first, std::min(mh, end)), end, first, out);
}

#if defined(__x86_64__)
// blendColumns' step eight columns at a time where the processor has AVX2: the mixes are
// blendRowWide's, the bytes of blendFour. Returns how many of the count columns it took.
__attribute__((target("avx2"))) int blendColumnsWide(uint8_t* p, const float* cov, int count, const Vec4& c,
                                                     float* seen, size_t n) {
  int i = 0;
  for (; i + 8 <= count; i += 8, p += 32) {
    const __m256 k = _mm256_loadu_ps(cov + i);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i* in = reinterpret_cast<__m256i*>(seen + n + i);
    __m256i* out = reinterpret_cast<__m256i*>(seen + 2 * n + i);
    const __m256i same = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(k, _mm256_loadu_ps(seen + i), _CMP_EQ_OQ)),
                                          _mm256_cmpeq_epi32(v, _mm256_loadu_si256(in)));
    if (_mm256_movemask_epi8(same) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_loadu_si256(out));
      continue;
    }
    blendRowWide(p, cov + i, 8, c);
    _mm256_storeu_ps(seen + i, k);
    _mm256_storeu_si256(in, v);
    _mm256_storeu_si256(out, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  return i;
}

// The same sixteen columns at a time where the processor has AVX-512.
__attribute__((target("avx512f,avx512bw"))) VEXA_UNFUSED int blendColumnsWidest(uint8_t* p, const float* cov,
                                                                                int count, const Vec4& c, float* seen,
                                                                                size_t n) {
  int i = 0;
  for (; i + 16 <= count; i += 16, p += 64) {
    const __m512 k = _mm512_loadu_ps(cov + i);
    const __m512i v = _mm512_loadu_si512(p);
    float* in = seen + n + i;
    float* out = seen + 2 * n + i;
    const __mmask16 same = _mm512_cmp_ps_mask(k, _mm512_loadu_ps(seen + i), _CMP_EQ_OQ) &
                           _mm512_cmpeq_epi32_mask(v, _mm512_loadu_si512(in));
    if (same == 0xFFFF) {
      _mm512_storeu_si512(p, _mm512_loadu_si512(out));
      continue;
    }
    blendRowWidest(p, cov + i, 16, c);
    _mm512_storeu_ps(seen + i, k);
    _mm512_storeu_si512(in, v);
    _mm512_storeu_si512(out, _mm512_loadu_si512(p));
  }
  return i;
}
#endif

// blendRow for a shadow's side runs, whose columns most often meet the coverage and the pixel
// they met a row above (flat colour beside a card's straight stretch): those pixels take that
// row's mix again. seen holds each column's last coverage, and n on the pixel it met and n
// further the pixel it left, as float bits.
[[gnu::always_inline]] inline void blendColumns(uint8_t* p, const float* cov, int count, const Vec4& c, float* seen,
                                              size_t n) {
  int i = 0;
#if defined(__SSE2__)
  // Four columns a step: a step whose columns all meet what they met a row above stores that
  // row's mixes, any other mixes its four pixels (those that met it again get the same bytes).
  const int vectors = rowsInVectors() ? count : 0;
#if defined(__x86_64__)
  if (vectors >= 16 && widestMixing()) i = blendColumnsWidest(p, cov, vectors, c, seen, n);
  if (vectors - i >= 8 && wideMixing()) i += blendColumnsWide(p + 4 * size_t(i), cov + i, vectors - i, c, seen + i, n);
  p += 4 * size_t(i);
#endif
  for (; i + 4 <= vectors; i += 4, p += 16) {
    const __m128 k = _mm_loadu_ps(cov + i);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i* in = reinterpret_cast<__m128i*>(seen + n + i);
    __m128i* out = reinterpret_cast<__m128i*>(seen + 2 * n + i);
    const __m128i same = _mm_and_si128(_mm_castps_si128(_mm_cmpeq_ps(k, _mm_loadu_ps(seen + i))),
                                       _mm_cmpeq_epi32(v, _mm_loadu_si128(in)));
    if (_mm_movemask_epi8(same) == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_loadu_si128(out));
      continue;
    }
    blendFour(p, cov + i, c);
    _mm_storeu_ps(seen + i, k);
    _mm_storeu_si128(in, v);
    _mm_storeu_si128(out, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
#endif
  for (; i < count; i++, p += 4) {
    uint32_t v, in;
    std::memcpy(&v, p, 4);
    std::memcpy(&in, seen + n + i, 4);
    if (cov[i] == seen[i] && v == in) {
      std::memcpy(p, seen + 2 * n + i, 4);
      continue;
    }
    blendPixel(p, cov[i], c);
    seen[i] = cov[i];
    std::memcpy(seen + n + i, &v, 4);
    std::memcpy(seen + 2 * n + i, p, 4);
  }
}

// blendRun of one coverage over n pixels: a run of the pixel last mixed, as the flat colour
// under a ring's top and bottom edges, takes that mix again, compared four pixels at a time.
void blendAlike(uint8_t* p, int n, const Vec4& c, float cov) {
  if (!(cov > 0)) return;
  uint32_t in = 0, out = 0;
  for (int i = 0; i < n;) {
    uint32_t v;
    std::memcpy(&v, p + 4 * size_t(i), 4);
    if (i == 0 || v != in) {
      in = v;
      blendRow(p + 4 * size_t(i), &cov, 1, c);
      std::memcpy(&out, p + 4 * size_t(i), 4);
      i++;
      continue;
    }
    typedef uint32_t v4u __attribute__((vector_size(16)));
    const v4u ins = v4u{} + in, outs = v4u{} + out;
    for (; i + 4 <= n; i += 4) {
      v4u q;
      std::memcpy(&q, p + 4 * size_t(i), 16);
      v4u same = q == ins;
      if (!(same[0] & same[1] & same[2] & same[3])) break;
      std::memcpy(p + 4 * size_t(i), &outs, 16);
    }
    for (; i < n; i++) {
      std::memcpy(&v, p + 4 * size_t(i), 4);
      if (v != in) break;
      std::memcpy(p + 4 * size_t(i), &out, 4);
    }
  }
}

// The columns of r whose pixels it spans whole across, where boxCoverage is the row's alone.
span wholeColumns(const scene::Rect& r) {
  if (!(std::fabs(r.X) < 1e6f && r.W < 1e6f)) return {};
  return {ceilI(r.X), floorI(r.X + r.W)};
}

// A cache key: every input of what is kept, compared bit for bit.
template <size_t N>
struct bitsKey {
  std::array<uint32_t, N> w{};
  bool operator==(const bitsKey&) const = default;
};
struct keyHash {
  template <size_t N>
  size_t operator()(const bitsKey<N>& k) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : k.w) h = (h ^ v) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
  }
};
using shadowKey = bitsKey<10>;

uint32_t bitsOf(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

// The op's box L is already moved to its whole-pixel origin.
shadowKey keyOf(const scene::Op& op, const scene::Rect& L) {
  shadowKey k;
  k.w = {bitsOf(L.X), bitsOf(L.Y), bitsOf(L.W), bitsOf(L.H), bitsOf(op.Blur), bitsOf(op.Radii[0]),
         bitsOf(op.Radii[1]), bitsOf(op.Radii[2]), bitsOf(op.Radii[3]), op.Continuous ? 1u : 0u};
  return k;
}

}  // namespace

// A drop shadow's per-pixel values in its local pixel grid, columns [c0, c1) and rows
// [r0, r1): the profile across x and, for each row, its samples, its interior run and (when
// its half-widths vary) the factors of every column outside that run.
struct shadowMask {
  struct row {
    rowSamples rs;
    int ml = 0, mh = 0;
    int64_t factors = -1;  // offset into factors, −1 for a plain row
  };
  int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  std::vector<float> prof;
  std::vector<row> rows;
  std::vector<float> factors;

  size_t bytes() const {
    return sizeof(*this) + prof.capacity() * sizeof(float) + rows.capacity() * sizeof(row) +
           factors.capacity() * sizeof(float);
  }
};

namespace {

void buildMask(shadowMask& m, const shadowBox& b, int c0, int c1, int r0, int r1) {
  m.c0 = c0, m.c1 = c1, m.r0 = r0, m.r1 = r1;
  size_t n = size_t(c1 - c0);
  m.prof.resize(n);
  for (int x = c0; x < c1; x++) {
    float d = float(x) + 0.5f - b.cx;
    m.prof[size_t(x - c0)] = 0.5f * (erfApprox(b.k * (d + b.hx)) - erfApprox(b.k * (d - b.hx)));
  }
  m.rows.clear();
  m.factors.clear();
  for (int y = r0; y < r1; y++) {
    shadowMask::row r{rowSamples(b, y)};
    r.ml = ceilI(b.cx - r.rs.narrowest + b.far - 0.5f);
    r.mh = floorI(b.cx + r.rs.narrowest - b.far - 0.5f) + 1;
    if (r.rs.sum > 0.002f && r.rs.narrowest != b.hx) {
      r.factors = int64_t(m.factors.size());
      m.factors.resize(m.factors.size() + n, 0.0f);
      rowFactors(b, r.rs, c0, c1, r.ml, r.mh, m.factors.data() + r.factors);
    }
    m.rows.push_back(r);
  }
}

std::atomic<bool> caching{true};

// The masks of shadows drawn lately, least recently used first out. A mask being made by one
// member is marked so that others meeting it meanwhile draw their own part instead of waiting.
class maskCache {
 public:
  static constexpr size_t budget = size_t(16) << 20, largest = size_t(4) << 20;

  std::shared_ptr<const shadowMask> find(const shadowKey& k, const shadowBox& b, int c0, int c1, int r0, int r1) {
    {
      std::lock_guard<std::mutex> l(mu_);
      auto it = map_.find(k);
      if (it != map_.end()) {
        if (!it->second.m) return nullptr;
        lru_.splice(lru_.end(), lru_, it->second.at);
        hits_++;
        return it->second.m;
      }
      // The profile, the rows and at most every row's factors.
      size_t most = size_t(c1 - c0) * sizeof(float) * size_t(r1 - r0 + 1) + size_t(r1 - r0) * sizeof(shadowMask::row);
      if (most > largest) return nullptr;
      map_.emplace(k, entry{});
      misses_++;
    }
    auto m = std::make_shared<shadowMask>();
    buildMask(*m, b, c0, c1, r0, r1);
    m->prof.shrink_to_fit(), m->factors.shrink_to_fit(), m->rows.shrink_to_fit();
    std::lock_guard<std::mutex> l(mu_);
    auto it = map_.find(k);
    if (it == map_.end()) return m;  // dropped by Clear meanwhile
    it->second.m = m;
    it->second.bytes = m->bytes();
    it->second.at = lru_.insert(lru_.end(), k);
    bytes_ += it->second.bytes;
    while (bytes_ > budget && !lru_.empty()) {
      auto old = map_.find(lru_.front());
      bytes_ -= old->second.bytes;
      map_.erase(old);
      lru_.pop_front();
    }
    return m;
  }

  shadowCacheStats stats() {
    std::lock_guard<std::mutex> l(mu_);
    return {lru_.size(), bytes_, hits_, misses_};
  }

  void clear() {
    std::lock_guard<std::mutex> l(mu_);
    std::erase_if(map_, [](const auto& e) { return e.second.m != nullptr; });
    lru_.clear();
    bytes_ = 0, hits_ = 0, misses_ = 0;
  }

 private:
  struct entry {
    std::shared_ptr<const shadowMask> m;  // null while being made
    std::list<shadowKey>::iterator at;
    size_t bytes = 0;
  };
  std::mutex mu_;
  std::unordered_map<shadowKey, entry, keyHash> map_;
  std::list<shadowKey> lru_;
  size_t bytes_ = 0;
  uint64_t hits_ = 0, misses_ = 0;
};

maskCache& shadowMasks() {
  static maskCache* c = new maskCache;  // never destroyed: band threads may outlive statics
  return *c;
}

bool shadowCaching() { return caching.load(std::memory_order_relaxed); }

// The rows of a sharp ring outside its middle (its corners and its top and bottom edges), as
// runs of coverage before the clip: a card's ring is drawn at the same place frame after
// frame, and its corner rows take each pixel's coverage of both shapes. A blurred drop shadow's
// rows are kept the same way, all of them ([y0, m0) with m0 = m1 = y1).
struct ringRows {
  struct run {
    int lo = 0, hi = 0;
    float k = 0;      // the coverage of every column, or −1: column x's is values[at + x − lo]
    uint32_t at = 0;
  };
  int y0 = 0, m0 = 0, m1 = 0, y1 = 0;  // rows [y0, m0) and [m1, y1)
  std::vector<uint32_t> starts;        // row i's runs: [starts[i], starts[i + 1])
  std::vector<run> runs;
  std::vector<float> values;

  std::span<const run> rowRuns(int y) const {
    size_t i = size_t(y < m0 ? y - y0 : (m0 - y0) + (y - m1));
    return std::span(runs).subspan(starts[i], starts[i + 1] - starts[i]);
  }
  size_t bytes() const {
    return sizeof(*this) + starts.capacity() * sizeof(uint32_t) + runs.capacity() * sizeof(run) +
           values.capacity() * sizeof(float);
  }
};

// What a ring's rows depend on: both shapes, bit for bit (their coverages outside the corner
// tables and their solid spans are worked out where they lie).
using ringKey = bitsKey<18>;

ringKey ringKeyOf(const shape& box, const shape& hole) {
  ringKey k;
  size_t i = 0;
  for (const shape* s : {&box, &hole}) {
    for (float v : {s->r.X, s->r.Y, s->r.W, s->r.H, s->radii[0], s->radii[1], s->radii[2], s->radii[3]}) {
      k.w[i++] = bitsOf(v);
    }
    k.w[i++] = s->continuous ? 1u : 0u;
  }
  return k;
}

std::atomic<bool> ringCaching{true};

// The shapes of the inset rings this thread drew lately, with the corner tables they made: a
// card's ring is drawn at one place frame after frame, in every band it crosses. Each thread
// keeps its own, as a shape makes its tables on first use.
class ringShapes {
 public:
  // opShape(r, radii, continuous), valid until the second call after this one (the box and
  // the hole of a ring are both held).
  const shape& of(const scene::Rect& r, const scene::Radii& radii, bool continuous) {
    bitsKey<9> k;
    k.w = {bitsOf(r.X),      bitsOf(r.Y),      bitsOf(r.W),      bitsOf(r.H),         bitsOf(radii[0]),
           bitsOf(radii[1]), bitsOf(radii[2]), bitsOf(radii[3]), continuous ? 1u : 0u};
    for (size_t i = 0; i < kept_.size(); i++) {
      if (kept_[i].made && kept_[i].key == k) return kept_[last_ = i].sh;
    }
    if (next_ == last_) next_ = (next_ + 1) % kept_.size();
    last_ = next_;
    next_ = (next_ + 1) % kept_.size();
    entry& e = kept_[last_];
    e.key = k, e.sh = opShape(r, radii, continuous), e.made = true;
    return e.sh;
  }

 private:
  struct entry {
    bitsKey<9> key;
    shape sh;
    bool made = false;
  };
  std::array<entry, 8> kept_;
  size_t next_ = 0, last_ = kept_.size();
};

thread_local ringShapes recentRingShapes;

// Rows of rings (or, as the second kind, of drop shadows) drawn lately. A ring is kept once the
// member that first met it meets it again (in a later frame, not another member's part of the
// same ring), or after a few meetings in all, so that one that moves every frame makes none;
// the cache starts over when full.
template <int kind>
class ringCache {
 public:
  static constexpr size_t most = 256, budget = size_t(4) << 20;
  static constexpr size_t recentRings = 8;

  // The ring's rows, or null when not kept (yet); seen tells the ring was met before by the
  // member drawing area, or often by others.
  std::shared_ptr<const ringRows> find(const ringKey& k, const scene::IntRect& area, bool& seen) {
    for (const auto& [key, r] : recent_) {
      if (r && key == k) return seen = true, used_.fetch_add(1, std::memory_order_relaxed), r;
    }
    std::lock_guard<std::mutex> l(mu_);
    if (map_.size() >= 4 * most) map_.clear(), bytes_ = 0, kept_ = 0;  // mostly rings seen once
    auto [it, added] = map_.try_emplace(k, entry{nullptr, area, 0});
    seen = !added && (it->second.by == area || ++it->second.met >= 8);
    if (it->second.rows) remember(k, it->second.rows), used_.fetch_add(1, std::memory_order_relaxed);
    return it->second.rows;
  }

  uint64_t used() const { return used_.load(std::memory_order_relaxed); }

  void keep(const ringKey& k, std::shared_ptr<const ringRows> r) {
    std::lock_guard<std::mutex> l(mu_);
    if (r->bytes() > budget / 8) return;
    if (kept_ >= most || bytes_ + r->bytes() > budget) map_.clear(), bytes_ = 0, kept_ = 0;
    std::shared_ptr<const ringRows>& at = map_[k].rows;
    if (at) return;  // kept by another member meanwhile
    bytes_ += r->bytes(), kept_++;
    at = r;
    remember(k, r);
  }

  void clear() {
    std::lock_guard<std::mutex> l(mu_);
    map_.clear(), bytes_ = 0, kept_ = 0;
  }

 private:
  // The thread's last few rings, looked at before the map and its lock. What a key's rows hold
  // never changes, so these stay right after a clear.
  void remember(const ringKey& k, const std::shared_ptr<const ringRows>& r) {
    recent_[next_] = {k, r};
    next_ = (next_ + 1) % recentRings;
  }
  static inline thread_local std::array<std::pair<ringKey, std::shared_ptr<const ringRows>>, recentRings> recent_;
  static inline thread_local size_t next_ = 0;
  struct entry {
    std::shared_ptr<const ringRows> rows;  // null until kept
    scene::IntRect by;                     // the area of the member that met it first
    int met = 0;                           // meetings by other members since
  };
  std::mutex mu_;
  std::unordered_map<ringKey, entry, keyHash> map_;
  size_t bytes_ = 0, kept_ = 0;  // of the rings kept
  std::atomic<uint64_t> used_{0};
};

ringCache<0>& ringRowCache() {
  static auto* c = new ringCache<0>;  // never destroyed: band threads may outlive statics
  return *c;
}

// What a drop shadow's rows depend on: its box, blur and corners, and its caster, bit for bit
// (the caster's coverage is worked out where it lies).
ringKey shadowRowsKeyOf(const scene::Op& op) {
  ringKey k;
  k.w = {bitsOf(op.Rect.X),     bitsOf(op.Rect.Y),     bitsOf(op.Rect.W),     bitsOf(op.Rect.H),
         bitsOf(op.Blur),       bitsOf(op.Radii[0]),   bitsOf(op.Radii[1]),   bitsOf(op.Radii[2]),
         bitsOf(op.Radii[3]),   bitsOf(op.Cast.X),     bitsOf(op.Cast.Y),     bitsOf(op.Cast.W),
         bitsOf(op.Cast.H),     bitsOf(op.CastRadii[0]), bitsOf(op.CastRadii[1]), bitsOf(op.CastRadii[2]),
         bitsOf(op.CastRadii[3]), op.Continuous ? 1u : 0u};
  return k;
}

std::atomic<bool> shadowRowCaching{true};

ringCache<1>& shadowRowCache() {
  static auto* c = new ringCache<1>;  // never destroyed: band threads may outlive statics
  return *c;
}

// The runs of the sharp ring of box less hole on rows [y0, m0) and [m1, y1), columns
// [c0, c1): each column's coverage as insetShadow's rows work it out, the hole's solid span
// and columns of no coverage left out, a straight edge's stretch of one coverage as a run.
std::shared_ptr<ringRows> buildRing(const shape& box, const shape& hole, int c0, int c1, int y0, int m0, int m1,
                                    int y1) {
  auto g = std::make_shared<ringRows>();
  g->y0 = y0, g->m0 = m0, g->m1 = m1, g->y1 = y1;
  span same = wholeColumns(box.r), h = wholeColumns(hole.r);
  same = {std::max(same.lo, h.lo), std::min(same.hi, h.hi)};
  auto row = [&](int y) {
    g->starts.push_back(uint32_t(g->runs.size()));
    const span hs = pixelSpan(hole, y);
    span st = boxSpan(box, y), hb = boxSpan(hole, y);
    st = {std::max({st.lo, hb.lo, c0}), std::min({st.hi, hb.hi, c1})};
    int a0 = st.lo, a1 = st.hi, b0 = 0, b1 = 0;
    if (hs.lo < hs.hi) a1 = std::min(a1, hs.lo), b0 = std::max(st.lo, hs.hi), b1 = st.hi;
    // The stretches of the straight runs across whole columns of both shapes.
    span u[2] = {{std::max(same.lo, a0), std::min(same.hi, a1)}, {std::max(same.lo, b0), std::min(same.hi, b1)}};
    const float py = float(y) + 0.5f;
    const shape::tableRow bt = box.tabledRow(y), ht = hole.tabledRow(y);
    // A gap of a few columns of no coverage stays inside a run: fewer, longer blends.
    constexpr int gap = 4;
    auto put = [&](int x, float cov) {
      if (!(cov > 0)) return;
      ringRows::run* last = g->runs.size() > g->starts.back() ? &g->runs.back() : nullptr;
      if (last && last->k < 0 && x - last->hi < gap) {
        g->values.insert(g->values.end(), size_t(x - last->hi), 0.0f);
        g->values.push_back(cov);
        last->hi = x + 1;
        return;
      }
      g->runs.push_back({x, x + 1, -1, uint32_t(g->values.size())});
      g->values.push_back(cov);
    };
    for (int x = c0; x < c1; x++) {
      if (hs.lo <= x && x < hs.hi) {
        x = hs.hi - 1;
        continue;
      }
      bool alike = false;
      for (const span& v : u) {
        if (v.hi - v.lo < 8 || x != v.lo) continue;
        float px = float(v.lo) + 0.5f;
        float cov = boxCoverage(box.r, px, py) * (1 - boxCoverage(hole.r, px, py));
        if (cov > 0) g->runs.push_back({v.lo, v.hi, cov, 0});
        x = v.hi - 1;
        alike = true;
      }
      if (alike) continue;
      const float* t = bt.at(x);
      float cov = t ? *t : pixelCoverage(box, x, y);
      if (cov > 0) {
        t = ht.at(x);
        cov *= 1 - (t ? *t : pixelCoverage(hole, x, y));
      }
      put(x, cov);
    }
  };
  for (int y = y0; y < m0; y++) row(y);
  for (int y = m1; y < y1; y++) row(y);
  g->starts.push_back(uint32_t(g->runs.size()));
  g->starts.shrink_to_fit(), g->runs.shrink_to_fit(), g->values.shrink_to_fit();
  return g;
}

}  // namespace

void shareMaskRoom(std::span<const std::unique_ptr<bandRenderer>> members) {
  size_t prof = 0, rows = 0, factors = 0;
  for (const auto& r : members) {
    if (!r->ownMask) continue;
    prof = std::max(prof, r->ownMask->prof.capacity()), rows = std::max(rows, r->ownMask->rows.capacity());
    factors = std::max(factors, r->ownMask->factors.capacity());
  }
  if (prof + rows + factors == 0) return;
  for (const auto& r : members) {
    if (!r->ownMask) r->ownMask = std::make_shared<shadowMask>();
    r->ownMask->prof.reserve(prof), r->ownMask->rows.reserve(rows), r->ownMask->factors.reserve(factors);
  }
}

void setShadowCaching(bool on) { caching.store(on, std::memory_order_relaxed); }
uint64_t keptRingDraws() { return ringRowCache().used(); }
void setRingCaching(bool on) {
  ringCaching.store(on, std::memory_order_relaxed);
  if (!on) ringRowCache().clear();
}
uint64_t keptShadowDraws() { return shadowRowCache().used(); }
void setShadowRowCaching(bool on) {
  shadowRowCaching.store(on, std::memory_order_relaxed);
  if (!on) shadowRowCache().clear();
}
shadowCacheStats shadowCache() { return shadowMasks().stats(); }
void clearShadowCache() { shadowMasks().clear(); }

float erfApprox(float x) {
  float a = std::fabs(x);
  float q = 1 + 0.278393f * a + 0.230389f * x * x + 0.078108f * (x * x) * (x * x);
  float q2 = q * q;
  return std::copysign(1 - 1 / (q2 * q2), x);
}

float gaussian(float x, float sigma) {
  return float(std::exp(-double(x) * x / (2 * double(sigma) * sigma))) / (2.5066283f * sigma);
}

void bandRenderer::shadow(const scene::Op& op) {
  const scene::Rect& R = op.Rect;
  bool cast = op.Cast.W > 0 && op.Cast.H > 0;
  float sigma = op.Blur * 0.5f;
  if (sigma < 0.5f && !cast) {
    scene::Op f = op;
    f.Kind = scene::OpFill;
    f.Paint = scene::PaintSolid;
    f.Border = {};
    fill(f);
    return;
  }
  if (sigma < 0.5f) {
    // A sharp ring around its caster is the sharp inset ring with box and hole swapped, whose
    // straight runs are mixed without working out each pixel's two coverages.
    scene::Op ring = op;
    ring.Rect = op.Cast, ring.Radii = op.CastRadii;
    ring.Cast = op.Rect, ring.CastRadii = op.Radii;
    insetShadow(ring);
    return;
  }
  Vec4 c = op.Color.Premul(opacityOf(op));
  // The caster's shape, made for the first row that works out its coverage: rows drawn from
  // kept runs never read it.
  struct casterShape {
    shape sh;
    float top, bottom;  // the reach of its top and bottom corners
    span columns;       // the rectangle's whole columns
  };
  std::optional<casterShape> madeCaster;
  auto casterOf = [&]() -> const casterShape& {
    if (!madeCaster) {
      shape k = opShape(op.Cast, op.CastRadii, op.Continuous);
      const float top = std::max(k.radii[0], k.radii[1]), bottom = std::max(k.radii[2], k.radii[3]);
      const span columns{scene::SatInt(std::ceil(k.r.X)), scene::SatInt(std::floor(k.r.X + k.r.W))};
      madeCaster.emplace(casterShape{std::move(k), top, bottom, columns});
    }
    return *madeCaster;
  };
  // The shadow is worked out around the whole pixel its box starts in, so that its values
  // depend on the box's shape and sub-pixel placement alone: the same shadow elsewhere, next
  // frame or in another window, is the cached mask (same bytes as working it out again).
  int64_t ox = 0, oy = 0;
  bool near = std::fabs(R.X) < 8388608.0f && std::fabs(R.Y) < 8388608.0f;
  if (near) ox = floorI(R.X), oy = floorI(R.Y);
  const scene::Rect L{R.X - float(ox), R.Y - float(oy), R.W, R.H};
  shadowBox b(op, L, op.Radii);
  auto absolute = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  int lc0 = floorI(L.X - b.ext), lc1 = ceilI(L.X - b.ext + L.W + 2 * b.ext);
  int lr0 = floorI(L.Y - b.ext), lr1 = ceilI(L.Y - b.ext + L.H + 2 * b.ext);
  int first = std::max(x0, absolute(ox + lc0)), end = std::min(x1, absolute(ox + lc1));
  int r0 = std::max(y0, absolute(oy + lr0)), r1 = std::min(y1, absolute(oy + lr1));
  if (first >= end || r0 >= r1) return;
  std::shared_ptr<const shadowMask> held;
  const shadowMask* m = nullptr;
  // Masks of sane sizes only (the cache's own limit is far below this).
  bool sized = int64_t(lc1) - lc0 <= 65536 && int64_t(lr1) - lr0 <= 65536;
  if (near && sized && shadowCaching()) {
    shadowKey key = keyOf(op, L);
    held = shadowMasks().find(key, b, lc0, lc1, lr0, lr1);
    m = held.get();
  }
  if (m == nullptr) {
    // Only the part this member draws.
    if (!ownMask) ownMask = std::make_shared<shadowMask>();
    buildMask(*ownMask, b, int(first - ox), int(end - ox), int(r0 - oy), int(r1 - oy));
    m = ownMask.get();
  }
  const int mx = int(ox) + m->c0;  // the absolute column of the mask's first
  const float* prof = m->prof.data() + (first - mx);  // indexed by x − first
  size_t n = size_t(end - first);
  // The coverages of a row, then each column's last mix for blendColumns (none yet: no
  // coverage is negative).
  if (profile.size() < 4 * n) profile.resize(4 * n);
  float* cov = profile.data();
  float* seen = cov + n;
  std::fill_n(seen, n, -1.0f);
  int kx0 = floorI(op.Cast.X), ky0 = floorI(op.Cast.Y);
  int kx1 = ceilI(op.Cast.X + op.Cast.W), ky1 = ceilI(op.Cast.Y + op.Cast.H);
  // pixelSpan of the caster. On the rows of a round caster that no corner reaches it is the
  // rectangle's columns, which solidSpan would find there with every corner's inset 0.
  auto casterSpan = [&](int y) {
    const casterShape& cs = casterOf();
    const shape& caster = cs.sh;
    const scene::Rect& k = caster.r;
    if (caster.continuous || caster.square) return pixelSpan(caster, y);
    float y0 = float(y), y1 = float(y + 1);
    if (y0 < k.Y || k.Y + k.H < y1 || !(y0 - k.Y >= cs.top && k.Y + k.H - y1 >= cs.bottom)) {
      return pixelSpan(caster, y);
    }
    return cs.columns;
  };
  // Every row's side runs with their columns' coverages as the rows below work them out where
  // the clip takes none, for rows [oy + m->r0, oy + m->r1) and columns [mx, ox + m->c1).
  auto keepRows = [&] {
    auto g = std::make_shared<ringRows>();
    const int fa = mx, fb = int(ox) + m->c1, ya = int(oy) + m->r0, yb = int(oy) + m->r1;
    g->y0 = ya, g->m0 = g->m1 = g->y1 = yb;
    for (int y = ya; y < yb; y++) {
      g->starts.push_back(uint32_t(g->runs.size()));
      const shadowMask::row& mr = m->rows[size_t(y - ya)];
      const rowSamples& rs = mr.rs;
      if (rs.sum <= 0.002f) continue;
      const bool plain = mr.factors < 0;
      const int il = int(ox) + mr.ml, ih = int(ox) + mr.mh;
      const bool casterRow = cast && ky0 <= y && y < ky1;
      const span ks = casterRow ? casterSpan(y) : span{};
      const int cx0 = casterRow ? kx0 : 0, cx1 = casterRow ? kx1 : 0;
      auto at = [&](int x) {
        float e = plain                 ? rs.sum * m->prof[size_t(x - fa)]
                  : il <= x && x < ih ? factor(b, rs, int(x - ox))
                                        : m->factors[size_t(mr.factors + (x - fa))];
        if (cx0 <= x && x < cx1) e *= 1 - pixelCoverage(casterOf().sh, x, y);
        return e > 0.002f ? e : 0.0f;
      };
      // The row's stretches, joined where they meet (beside the interior, the caster's edge
      // columns): one blend a side.
      std::array<span, 6> parts;
      size_t np = 0;
      auto put = [&](int from, int to) {
        from = std::max(from, fa), to = std::min(to, fb);
        if (from < to) parts[np++] = {from, to};
      };
      auto run = [&](int from, int to) {
        if (ks.lo >= ks.hi) return put(from, to);
        put(from, std::min(to, ks.lo));
        put(std::max(from, ks.hi), to);
      };
      const int ml = std::max(il, fa), mh = std::min(ih, fb);
      if (ml >= mh) {
        run(fa, fb);
      } else {
        run(fa, ml);
        run(mh, fb);
        if (cx0 < cx1) run(std::max(cx0, ml), std::min(cx1, mh));
      }
      std::sort(parts.begin(), parts.begin() + std::ptrdiff_t(np), [](span a, span b) { return a.lo < b.lo; });
      for (const span& q : std::span(parts).first(np)) {
        if (g->runs.size() > g->starts.back() && g->runs.back().hi == q.lo) {
          g->runs.back().hi = q.hi;
        } else {
          g->runs.push_back({q.lo, q.hi, -1, uint32_t(g->values.size())});
        }
        for (int x = q.lo; x < q.hi; x++) g->values.push_back(at(x));
      }
    }
    g->starts.push_back(uint32_t(g->runs.size()));
    g->starts.shrink_to_fit(), g->runs.shrink_to_fit(), g->values.shrink_to_fit();
    return g;
  };
  // Cards cast the same shadow at the same place frame after frame: once met again, its side
  // runs are kept, and rows the clip leaves whole mix them without working out a coverage.
  std::shared_ptr<const ringRows> kept;
  // Rows the cache would refuse are never made: they would be made again every frame.
  const int64_t grid = int64_t(m->r1 - m->r0) * (m->c1 - m->c0), keptRows = m->r1 - m->r0;
  const bool keepable = grid * int64_t(sizeof(float)) + keptRows * 128 <= int64_t(ringCache<1>::budget / 8);
  if (held && keepable && shadowRowCaching.load(std::memory_order_relaxed)) {
    const ringKey key = shadowRowsKeyOf(op);
    bool met = false;
    kept = shadowRowCache().find(key, area, met);
    if (!kept && met) {
      std::shared_ptr<const ringRows> made = keepRows();
      shadowRowCache().keep(key, made);
      kept = std::move(made);
    }
  }
  // What decides a row's runs and their coverages, when no column of them took the whole
  // rule: the next row with the same finds them in cov as they were left (the straight sides
  // of a card, row after row).
  struct runKey {
    float sum;
    int ml, mh, cs0, cs1, ks0, ks1, cx0, cx1;
    bool operator==(const runKey&) const = default;
  };
  runKey last{};
  bool lastPlain = false;
  // The runs the rows of key last blend column by column, which such a row takes again.
  std::array<span, 6> runs;
  size_t nruns = 0;
  for (int y = r0; y < r1; y++) {
    const shadowMask::row& mr = m->rows[size_t(y - oy - m->r0)];
    const rowSamples& rs = mr.rs;
    if (rs.sum <= 0.002f) continue;
    span cs = clipSolid(y);
    int ml = std::max({absolute(ox + mr.ml), first, cs.lo});
    int mh = std::min({absolute(ox + mr.mh), end, cs.hi});
    bool casterRow = cast && ky0 <= y && y < ky1;
    int cx0 = casterRow ? kx0 : 0, cx1 = casterRow ? kx1 : 0;
    bool casterCols = cx0 < cx1;
    uint8_t* row = dst->Row(y);
    if (casterCols) {
      blendSpan(row, ml, std::min(cx0, mh), c, rs.sum);
      blendSpan(row, std::max(cx1, ml), mh, c, rs.sum);
    } else {
      blendSpan(row, ml, mh, c, rs.sum);
    }
    if (kept && cs.lo <= first && end <= cs.hi) {
      for (const ringRows::run& u : kept->rowRuns(y)) {
        const int lo = std::max(u.lo, first), hi = std::min(u.hi, end);
        if (lo >= hi) continue;
        blendColumns(row + 4 * size_t(lo), kept->values.data() + u.at + (lo - u.lo), hi - lo, c, seen + (lo - first), n);
      }
      // cov keeps the last row worked out, not this one: the next row works its own out.
      lastPlain = false;
      continue;
    }
    span ks = casterRow ? casterSpan(y) : span{};
    const shape* caster = casterCols ? &casterOf().sh : nullptr;
    const runKey key{rs.sum, ml, mh, cs.lo, cs.hi, ks.lo, ks.hi, cx0, cx1};
    // Plain rows take their coverages from rs.sum and the profile alone.
    const bool again = lastPlain && mr.factors < 0 && key == last;
    last = key;
    lastPlain = mr.factors < 0;
    if (again) {
      for (span k : std::span(runs).first(nruns)) {
        blendColumns(row + 4 * size_t(k.lo), cov + (k.lo - first), k.hi - k.lo, c, seen + (k.lo - first), n);
      }
      continue;
    }
    nruns = 0;
    bool plain = mr.factors < 0;
    const float* factors = plain ? nullptr : m->factors.data() + mr.factors + (first - mx);
    // The mask leaves out the row's interior, which it never needs unless a clip or the
    // caster cuts into it.
    int il = absolute(ox + mr.ml), ih = absolute(ox + mr.mh);
    auto factorAt = [&](int x) { return il <= x && x < ih ? factor(b, rs, int(x - ox)) : factors[x - first]; };
    // The per-pixel columns: everything but the interior run (unless under the caster's
    // columns) and the caster's solid span, as coverages for one vectorised blend per run.
    auto covAt = [&](int x) {
      float e = plain ? rs.sum * prof[x - first] : factorAt(x);
      if (casterCols && cx0 <= x && x < cx1) e *= 1 - pixelCoverage(*caster, x, y);
      if (!(e > 0.002f)) return 0.0f;
      if (x < cs.lo || x >= cs.hi) e *= clipCoverage(x, y);
      return e;
    };
    auto blendRun = [&](int from, int to) {
      from = std::max(from, first), to = std::min(to, end);
      if (from >= to) return;
      runs[nruns++] = {from, to};
      float* out = cov + (from - first);
      const float* src = plain ? prof + (from - first) : factors + (from - first);
      float k = plain ? rs.sum : 1.0f;
      // Outside the interior, away from the caster's columns and inside the clip's solid
      // span a column's coverage is its factor, dropped at 0.002 or less: one plain loop.
      for (int i = 0, q = to - from; i < q; i++) {
        float e = k * src[i];
        out[i] = e > 0.002f ? e : 0.0f;
      }
      // The other columns of the run take the whole rule.
      auto exact = [&](int a, int z) {
        for (int x = std::max(a, from); x < std::min(z, to); x++) cov[x - first] = covAt(x), lastPlain = false;
      };
      if (casterCols) exact(cx0, cx1);
      exact(from, cs.lo);
      exact(cs.hi, to);
      if (ml < mh) exact(ml, mh);
      blendColumns(row + 4 * size_t(from), out, to - from, c, seen + (from - first), n);
    };
    // Runs never cross the caster's solid span, which stays unshadowed.
    auto run = [&](int from, int to) {
      if (ks.lo >= ks.hi) return blendRun(from, to);
      blendRun(from, std::min(to, ks.lo));
      blendRun(std::max(from, ks.hi), to);
    };
    if (ml >= mh) {
      run(first, end);
    } else {
      run(first, ml);
      run(mh, end);
      if (casterCols) run(std::max(cx0, ml), std::min(cx1, mh));
    }
  }
}

void bandRenderer::insetShadow(const scene::Op& op) {
  holeOp = nullptr;
  const scene::Rect& K = op.Cast;
  int first = std::max(x0, floorI(K.X)), end = std::min(x1, ceilI(K.X + K.W));
  int r0 = std::max(y0, floorI(K.Y)), r1 = std::min(y1, ceilI(K.Y + K.H));
  if (first >= end || r0 >= r1) return;
  Vec4 c = op.Color.Premul(opacityOf(op));
  const shape& box = recentRingShapes.of(K, op.CastRadii, op.Continuous);
  bool holeEmpty = op.Rect.W <= 0 || op.Rect.H <= 0;
  const shape& hole = recentRingShapes.of(op.Rect, op.Radii, op.Continuous);
  float sigma = op.Blur * 0.5f;
  if (sigma < 0.5f || holeEmpty) {
    // Within the clip's solid span a stack of plain rectangles covers the whole pixel.
    bool plainClips = std::ranges::none_of(clips, [](const clip& k) { return k.round || k.transform.Set; });
    constexpr int chunk = 64;
    float covs[chunk];
    // Rows clear of both shapes' corners and of their top and bottom edges give every ring
    // pixel the same coverage: the ring's pixels are worked out once, and each one's mix is
    // kept for the row below, whose pixel there is most often the same.
    struct ringPixel {
      int x = 0;
      float cov = 0, k = -1;
      uint32_t in = 0, out = 0;
    };
    std::array<ringPixel, 4> ring;
    int rings = -1;  // -1: not worked out yet; 0 with straight = false: rows go the long way
    bool straight = !holeEmpty;
    // The middle rows: clear of both shapes' corners, and rows both rectangles span whole.
    int m0 = std::max({box.box0, hole.box0, hole.mid0}), m1 = std::min({box.box1, hole.box1, hole.mid1});
    for (const scene::Rect& r : {box.r, hole.r}) {
      if (!(std::isfinite(r.Y) && std::isfinite(r.Y + r.H))) m1 = m0;
      m0 = std::max(m0, ceilI(r.Y)), m1 = std::min(m1, floorI(r.Y + r.H));
    }
    auto middle = [&](int y) { return straight && y >= m0 && y < m1; };
    // The other rows as kept from an earlier frame, where the ring was drawn at this place.
    std::shared_ptr<const ringRows> kept;
    const int ky0 = floorI(K.Y), ky1 = ceilI(K.Y + K.H), kc0 = floorI(K.X), kc1 = ceilI(K.X + K.W);
    const int g0 = std::clamp(m0, ky0, ky1), g1 = std::clamp(m1, g0, ky1);
    constexpr int64_t mostRows = 512, mostColumns = 8192;
    if (!holeEmpty && ringCaching.load(std::memory_order_relaxed) && int64_t(g0) - ky0 + ky1 - g1 <= mostRows &&
        int64_t(kc1) - kc0 <= mostColumns && std::fabs(K.X) < 1e6f && std::fabs(K.Y) < 1e6f) {
      const ringKey key = ringKeyOf(box, hole);
      bool seen = false;
      kept = ringRowCache().find(key, area, seen);
      if (!kept && seen) {
        auto made = buildRing(box, hole, kc0, kc1, ky0, g0, g1, ky1);
        ringRowCache().keep(key, made);
        kept = std::move(made);
      }
    }
    for (int y = r0; y < r1; y++) {
      if (kept && (y < g0 || y >= g1)) {
        span cs = plainClips ? clipSolid(y) : span{};
        // Columns outside the clip's solid span take its coverage as well.
        auto clipped = [&](int from, int to, const float* v, float k) {
          for (int xc = from; xc < to; xc += chunk) {
            int n = std::min(chunk, to - xc);
            for (int i = 0; i < n; i++) {
              int x = xc + i;
              float cov = v ? v[x - from] : k;
              covs[i] = cov > 0 ? cov * (cs.lo <= x && x < cs.hi ? 1.0f : clipCoverage(x, y)) : 0.0f;
            }
            blendRun(pixel(xc, y), covs, n, c);
          }
        };
        for (const ringRows::run& u : kept->rowRuns(y)) {
          int lo = std::max(u.lo, first), hi = std::min(u.hi, end);
          if (lo >= hi) continue;
          if (u.k < 0) {
            const float* v = kept->values.data() + u.at + (lo - u.lo);
            if (cs.lo <= lo && hi <= cs.hi) {
              blendRun(pixel(lo, y), v, hi - lo, c);
            } else {
              clipped(lo, hi, v, 0);
            }
            continue;
          }
          int s0 = std::clamp(cs.lo, lo, hi), s1 = std::clamp(cs.hi, s0, hi);
          clipped(lo, s0, nullptr, u.k);
          if (s0 < s1) blendAlike(pixel(s0, y), s1 - s0, c, u.k);
          clipped(s1, hi, nullptr, u.k);
        }
        continue;
      }
      if (middle(y)) {
        float py = float(y) + 0.5f;
        if (rings < 0) {
          const span hs = hole.columns;
          int a0 = first, a1 = end, b0 = 0, b1 = 0;
          if (hs.lo < hs.hi) a1 = std::min(a1, hs.lo), b0 = std::max(first, hs.hi), b1 = end;
          rings = 0;
          if (a1 - a0 > 2 || b1 - b0 > 2) {
            straight = false;
          } else {
            for (auto [a, b] : {span{a0, a1}, span{b0, b1}}) {
              for (int x = a; x < b; x++) {
                float px = float(x) + 0.5f;
                float cov = boxCoverage(box.r, px, py) * (1 - boxCoverage(hole.r, px, py));
                if (cov > 0) ring[size_t(rings++)] = {x, cov};
              }
            }
          }
        }
        if (straight) {
          // On the rows from here where the clip's solid span stays the same, each ring pixel
          // is mixed down its column.
          span rows{y, m1}, cols{x0, x1};
          if (!clips.empty() && !(plainClips && solidBox(rows, cols) && rows.lo <= y && y < rows.hi)) {
            rows = {y, y + 1}, cols = plainClips ? clipSolid(y) : span{};
          }
          rows = {y, std::min({rows.hi, m1, r1})};
          const size_t stride = size_t(dst->Stride);
          for (ringPixel& e : std::span(ring).first(size_t(rings))) {
            const bool inside = cols.lo <= e.x && e.x < cols.hi;
            const float cov = e.cov;
            // Held apart from e, which the pixel stores could otherwise reach.
            uint32_t in = e.in, out = e.out;
            float last = e.k;
            uint8_t* p = pixel(e.x, rows.lo);
            auto mix = [&](float k) {
              uint32_t v;
              std::memcpy(&v, p, 4);
              if (v == in && k == last) {
                std::memcpy(p, &out, 4);
                return;
              }
              blend(p, c, k);
              in = v, last = k;
              std::memcpy(&out, p, 4);
            };
            // Inside the clip's solid span the column keeps one coverage.
            if (inside) {
              for (int yy = rows.lo; yy < rows.hi; yy++, p += stride) mix(cov);
            } else {
              for (int yy = rows.lo; yy < rows.hi; yy++, p += stride) mix(cov * clipCoverage(e.x, yy));
            }
            e.in = in, e.out = out, e.k = last;
          }
          y = rows.hi - 1;
          continue;
        }
      }
      span hs = holeEmpty ? span{} : pixelSpan(hole, y);
      // The runs [a0, a1) and [b0, b1) beside the hole where both shapes take their
      // rectangles' coverage, mixed with one colour.
      span st = boxSpan(box, y);
      if (!holeEmpty) {
        span h = boxSpan(hole, y);
        st = {std::max(st.lo, h.lo), std::min(st.hi, h.hi)};
      }
      st = {std::max(st.lo, first), std::min(st.hi, end)};
      int a0 = st.lo, a1 = st.hi, b0 = 0, b1 = 0;
      if (hs.lo < hs.hi) a1 = std::min(a1, hs.lo), b0 = std::max(st.lo, hs.hi), b1 = st.hi;
      span cs = plainClips ? clipSolid(y) : span{};
      float py = float(y) + 0.5f;
      for (auto [a, b] : {span{a0, a1}, span{b0, b1}}) {
        // A thin ring's sides are a pixel or two a row: mixed as they come.
        for (int x = a; x < b && b - a <= 2; x++) {
          float px = float(x) + 0.5f;
          float cov = boxCoverage(box.r, px, py);
          if (!holeEmpty) cov *= 1 - boxCoverage(hole.r, px, py);
          if (cov > 0) blend(pixel(x, y), c, cov * (cs.lo <= x && x < cs.hi ? 1.0f : clipCoverage(x, y)));
        }
        if (b - a <= 2) continue;
        auto mixed = [&](int from, int to) {
          for (int xc = from; xc < to; xc += chunk) {
            int n = std::min(chunk, to - xc);
            for (int i = 0; i < n; i++) {
              int x = xc + i;
              float px = float(x) + 0.5f;
              float cov = boxCoverage(box.r, px, py);
              if (!holeEmpty) cov *= 1 - boxCoverage(hole.r, px, py);
              covs[i] = cov > 0 ? cov * (cs.lo <= x && x < cs.hi ? 1.0f : clipCoverage(x, y)) : 0.0f;
            }
            blendRun(pixel(xc, y), covs, n, c);
          }
        };
        // Across the columns both rectangles and the clip span whole, every pixel takes the
        // same coverage: the top and bottom edges of a ring.
        span same = wholeColumns(box.r);
        if (!holeEmpty) {
          span h = wholeColumns(hole.r);
          same = {std::max(same.lo, h.lo), std::min(same.hi, h.hi)};
        }
        same = {std::max({same.lo, cs.lo, a}), std::min({same.hi, cs.hi, b})};
        if (same.hi - same.lo < 8) {
          mixed(a, b);
          continue;
        }
        float px = float(same.lo) + 0.5f;
        float cov = boxCoverage(box.r, px, py);
        if (!holeEmpty) cov *= 1 - boxCoverage(hole.r, px, py);
        mixed(a, same.lo);
        blendAlike(pixel(same.lo, y), same.hi - same.lo, c, cov);
        mixed(same.hi, b);
      }
      // The columns around the corners take each pixel's own coverages, mixed a stretch of
      // columns at a time.
      int from = first, count = 0;
      const shape::tableRow bt = box.tabledRow(y), ht = holeEmpty ? shape::tableRow{} : hole.tabledRow(y);
      auto flush = [&] {
        if (count > 0) blendRun(pixel(from, y), covs, count, c);
        count = 0;
      };
      for (int x = first; x < end; x++) {
        if (a0 <= x && x < a1) {
          x = a1 - 1;
          flush();
          continue;
        }
        if (b0 <= x && x < b1) {
          x = b1 - 1;
          flush();
          continue;
        }
        if (hs.lo <= x && x < hs.hi) {
          x = hs.hi - 1;
          flush();
          continue;
        }
        if (count == chunk) flush();
        if (count == 0) from = x;
        // A stretch both shapes' table rows hold, inside the clip's solid span: read straight
        // along the two rows.
        const shape::tableSide* sb = bt.sideOf(x);
        const shape::tableSide* sh = ht.sideOf(x);
        if (sb && sh && cs.lo <= x && x < cs.hi) {
          int lim = std::min({end, sb->hi, sh->hi, cs.hi, x + chunk - count});
          for (int skip : {a0, b0, hs.lo}) {
            if (x < skip) lim = std::min(lim, skip);
          }
          const bool bl = sb == &bt.left, hl = sh == &ht.left;
          int bi = bl ? x - sb->base : sb->base - x, hi = hl ? x - sh->base : sh->base - x;
          const int bd = bl ? 1 : -1, hd = hl ? 1 : -1;
          for (; x < lim; x++, bi += bd, hi += hd) {
            float cov = sb->row[bi];
            if (cov > 0) cov *= 1 - sh->row[hi];
            covs[count++] = cov > 0 ? cov : 0.0f;
          }
          x--;
          continue;
        }
        const float* t = bt.at(x);
        float cov = t ? *t : pixelCoverage(box, x, y);
        if (cov > 0 && !holeEmpty) {
          t = ht.at(x);
          cov *= 1 - (t ? *t : pixelCoverage(hole, x, y));
        }
        covs[count++] = cov > 0 ? cov * (cs.lo <= x && x < cs.hi ? 1.0f : clipCoverage(x, y)) : 0.0f;
      }
      flush();
    }
    lastHole = hole, holeOp = &op;
    return;
  }
  shadowBox b(op, op.Rect, op.Radii);
  size_t n = size_t(end - first);
  if (profile.size() < n) profile.resize(n);
  float* factors = profile.data();
  for (int y = r0; y < r1; y++) {
    rowSamples rs(b, y);
    span cs = clipSolid(y);
    int ml = 0, mh = 0;
    if (1 - rs.sum <= 0.002f) {
      ml = std::max(ceilI(b.cx - rs.narrowest + b.far - 0.5f), first);
      mh = std::min(floorI(b.cx + rs.narrowest - b.far - 0.5f) + 1, end);
    }
    rowFactors(b, rs, first, end, ml, mh, factors);
    uint8_t* row = dst->Row(y);
    for (int x = first; x < end; x++) {
      if (ml <= x && x < mh) {
        x = mh - 1;
        continue;
      }
      float cov = pixelCoverage(box, x, y) * (1 - factors[x - first]);
      if (cov <= 0.002f) continue;
      if (x < cs.lo || x >= cs.hi) cov *= clipCoverage(x, y);
      blend(row + 4 * size_t(x), c, cov);
    }
  }
}

}  // namespace vexa::raster
