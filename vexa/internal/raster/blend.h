#pragma once

// Source-over blending of premultiplied colours into the blue-green-red-alpha target, the
// per-channel (subpixel) blend of text, and the span blend that fills interiors: opaque runs
// are stored, translucent runs mixed with an exactly rounded integer division by 255. Colours
// handed in are (red, green, blue, alpha) floats in 0..1.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "vexa/internal/scene/geom.h"

namespace vexa::raster {

using scene::Vec4;

// 0 at or below 0, 255 at or above 1, else ⌊255·v + 0.5⌋.
inline uint8_t to8(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return uint8_t(int(255 * v + 0.5f));
}

// d·(255 − a) / 255, rounded exactly, for d, a in 0..255 (t = d·(255 − a)).
constexpr uint32_t div255(uint32_t t) { return (t + ((t + 128) >> 8) + 128) >> 8; }

// For each inv in 0..255 a factor k with (d·k + 2¹⁴) >> 15 = div255(d·inv) for every byte d:
// the rounded high product of the wide steps (one instruction) in place of their product, sum
// and high product. One of the three factors around inv·257/2 does, each checked here.
inline constexpr std::array<int16_t, 256> overFactor = [] {
  std::array<int16_t, 256> t{};
  for (uint32_t inv = 0; inv < 256; inv++) {
    const int32_t base = int32_t((inv * 257 + 1) >> 1);
    int32_t found = -1;
    for (int32_t k : {base, base - 1, base + 1}) {
      bool all = found < 0 && k >= 0 && k <= 32767;
      for (uint32_t d = 0; d < 256 && all; d++) all = ((d * uint32_t(k) + 16384) >> 15) == div255(d * inv);
      if (all) found = k;
    }
    if (found < 0) throw "no factor gives the division";  // not a constant: the build stops
    t[inv] = int16_t(found);
  }
  return t;
}();

// float(b) / 255 for every byte b, the same floats the division gives, without dividing.
inline constexpr std::array<float, 256> byteUnit = [] {
  std::array<float, 256> t{};
  for (int b = 0; b < 256; b++) t[size_t(b)] = float(b) / 255;
  return t;
}();

// Source-over of c × cov into one pixel.
inline void blend(uint8_t* p, const Vec4& c, float cov) {
  if (!(c[3] * cov > 0)) return;
  float inv = 1 - cov * c[3];
  p[0] = to8(byteUnit[p[0]] * inv + cov * c[2]);
  p[1] = to8(byteUnit[p[1]] * inv + cov * c[1]);
  p[2] = to8(byteUnit[p[2]] * inv + cov * c[0]);
  p[3] = to8(byteUnit[p[3]] * inv + cov * c[3]);
}

// Per-channel source-over of the straight colour c (red, green, blue) with coverages a × w.
inline void blendSubpixel(uint8_t* p, const float c[3], const float a[3], float w) {
  p[0] = to8(byteUnit[p[0]] * (1 - a[2] * w) + c[2] * a[2] * w);
  p[1] = to8(byteUnit[p[1]] * (1 - a[1] * w) + c[1] * a[1] * w);
  p[2] = to8(byteUnit[p[2]] * (1 - a[0] * w) + c[0] * a[0] * w);
  float wa = w * (a[0] + a[1] + a[2]) / 3;
  p[3] = to8(byteUnit[p[3]] * (1 - wa) + wa);
}

#if defined(__x86_64__)
inline bool wideMixing() {
  static const bool on = __builtin_cpu_supports("avx2");
  return on;
}
// AVX-512 with byte and word lanes: sixteen pixels a step.
inline bool widestMixing() {
  static const bool on = __builtin_cpu_supports("avx512bw");
  return on;
}
#endif

// blend of c into one pixel with coverage cov, the four channels in one vector of four floats.
inline void blendPixel(uint8_t* q, float cov, const Vec4& c) {
  typedef float v4f __attribute__((vector_size(16)));
  typedef int32_t v4i __attribute__((vector_size(16)));
  const v4f colour = {c[2], c[1], c[0], c[3]};  // in target order
  const v4f zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
  float k = cov > 0 ? cov : 0.0f;
  float inv = 1 - k * c[3];
#if defined(__SSE2__)
  // The four bytes widened and narrowed in vector lanes rather than one by one: the same floats.
  uint32_t bytes;
  std::memcpy(&bytes, q, 4);
  const __m128i z = _mm_setzero_si128();
  v4f d = (v4f)_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), z), z));
#else
  v4f d = {float(q[0]), float(q[1]), float(q[2]), float(q[3])};
#endif
  v4f v = d / 255 * inv + k * colour;
  // to8 of every lane: 0 at or below 0 (and for NaN), 255 at or above 1.
  v4i pos = v > zero;
  v = (v4f)((v4i)v & pos);
  v4i low = v < one;
  v = (v4f)(((v4i)v & low) | ((v4i)one & ~low));
  v4i r = __builtin_convertvector(255 * v + 0.5f, v4i);
#if defined(__SSE2__)
  // Every lane is 0..255, which both packs keep as it is.
  const __m128i w = _mm_packs_epi32((__m128i)r, (__m128i)r);
  bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
  std::memcpy(q, &bytes, 4);
#else
  q[0] = uint8_t(r[0]), q[1] = uint8_t(r[1]), q[2] = uint8_t(r[2]), q[3] = uint8_t(r[3]);
#endif
}

#if defined(__SSE2__)
// blendPixel of four pixels, a vector a channel with a pixel a lane: lane by lane the same
// single-rounded float operations in the same order (none fused), so the same bytes.
inline void blendFour(uint8_t* p, const float* cov, const Vec4& c) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1), scale = _mm_set1_ps(255), half = _mm_set1_ps(0.5f);
  __m128 k = _mm_loadu_ps(cov);
  k = _mm_and_ps(k, _mm_cmpgt_ps(k, zero));
  const __m128 inv = _mm_sub_ps(one, _mm_mul_ps(k, _mm_set1_ps(c[3])));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byte = _mm_set1_epi32(255);
  const float colour[4] = {c[2], c[1], c[0], c[3]};
  __m128i out = _mm_setzero_si128();
  for (int ch = 0; ch < 4; ch++) {
    __m128 v = _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(d, _mm_cvtsi32_si128(8 * ch)), byte));
    v = _mm_add_ps(_mm_mul_ps(_mm_div_ps(v, scale), inv), _mm_mul_ps(k, _mm_set1_ps(colour[ch])));
    v = _mm_and_ps(v, _mm_cmpgt_ps(v, zero));
    const __m128 low = _mm_cmplt_ps(v, one);
    v = _mm_or_ps(_mm_and_ps(v, low), _mm_andnot_ps(low, one));
    const __m128i r = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(scale, v), half));
    out = _mm_or_si128(out, _mm_sll_epi32(r, _mm_cvtsi32_si128(8 * ch)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
}
#endif

#if defined(__x86_64__)
// blendFour of eight pixels where the processor has AVX2 (and without FMA, so that nothing is
// fused). Returns how many of the n pixels it mixed.
__attribute__((target("avx2"))) inline int blendRowWide(uint8_t* p, const float* cov, int n, const Vec4& c) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1), scale = _mm256_set1_ps(255);
  const __m256 half = _mm256_set1_ps(0.5f), alpha = _mm256_set1_ps(c[3]);
  const __m256 colour[4] = {_mm256_set1_ps(c[2]), _mm256_set1_ps(c[1]), _mm256_set1_ps(c[0]), alpha};
  const __m256i byte = _mm256_set1_epi32(255);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 k = _mm256_loadu_ps(cov + i);
    k = _mm256_and_ps(k, _mm256_cmp_ps(k, zero, _CMP_GT_OQ));
    const __m256 inv = _mm256_sub_ps(one, _mm256_mul_ps(k, alpha));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * i));
    __m256i out = _mm256_setzero_si256();
    for (int ch = 0; ch < 4; ch++) {
      __m256 v = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(d, 8 * ch), byte));
      v = _mm256_add_ps(_mm256_mul_ps(_mm256_div_ps(v, scale), inv), _mm256_mul_ps(k, colour[ch]));
      v = _mm256_and_ps(v, _mm256_cmp_ps(v, zero, _CMP_GT_OQ));
      v = _mm256_blendv_ps(one, v, _mm256_cmp_ps(v, one, _CMP_LT_OQ));
      const __m256i r = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(scale, v), half));
      out = _mm256_or_si256(out, _mm256_slli_epi32(r, 8 * ch));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i), out);
  }
  return i;
}

// AVX-512 brings FMA along, which GCC would fuse the products and sums with: kept apart, for
// the same roundings as the narrower steps (clang fuses nothing across the intrinsics).
#if defined(__clang__)
#define VEXA_UNFUSED
#else
#define VEXA_UNFUSED __attribute__((optimize("fp-contract=off")))
#endif

// blendRowWide sixteen pixels a step where the processor has AVX-512.
__attribute__((target("avx512f,avx512bw"))) VEXA_UNFUSED inline int blendRowWidest(uint8_t* p, const float* cov,
                                                                                  int n, const Vec4& c) {
  const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1), scale = _mm512_set1_ps(255);
  const __m512 half = _mm512_set1_ps(0.5f), alpha = _mm512_set1_ps(c[3]);
  const __m512 colour[4] = {_mm512_set1_ps(c[2]), _mm512_set1_ps(c[1]), _mm512_set1_ps(c[0]), alpha};
  const __m512i byte = _mm512_set1_epi32(255);
  // Every lane, through the masked forms: the unmasked ones read an undefined vector.
  const __mmask16 all = 0xFFFF;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512 k = _mm512_loadu_ps(cov + i);
    k = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(k, zero, _CMP_GT_OQ), k);
    const __m512 inv = _mm512_sub_ps(one, _mm512_mul_ps(k, alpha));
    const __m512i d = _mm512_loadu_si512(p + 4 * i);
    __m512i out = _mm512_setzero_si512();
    for (int ch = 0; ch < 4; ch++) {
      __m512 v = _mm512_maskz_cvtepi32_ps(all, _mm512_and_si512(_mm512_maskz_srli_epi32(all, d, 8 * ch), byte));
      v = _mm512_add_ps(_mm512_mul_ps(_mm512_div_ps(v, scale), inv), _mm512_mul_ps(k, colour[ch]));
      v = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, zero, _CMP_GT_OQ), v);
      v = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(v, one, _CMP_LT_OQ), one, v);
      const __m512i r = _mm512_maskz_cvttps_epi32(all, _mm512_add_ps(_mm512_mul_ps(scale, v), half));
      out = _mm512_or_si512(out, _mm512_maskz_slli_epi32(all, r, 8 * ch));
    }
    _mm512_storeu_si512(p + 4 * i, out);
  }
  return i;
}
#endif

// Whether row blends take four pixels or more a step; switched on at start (tests compare
// both).
inline std::atomic<bool> vectorRows{true};
inline void setVectorRows(bool on) { vectorRows.store(on, std::memory_order_relaxed); }
inline bool rowsInVectors() { return vectorRows.load(std::memory_order_relaxed); }

// blend of c into n pixels with coverages cov[0..n): the same bytes as blend pixel by pixel
// (a coverage of 0 or less leaves the pixel as it is).
inline void blendRow(uint8_t* p, const float* cov, int n, const Vec4& c) {
  int i = 0;
  if (n >= 4 && rowsInVectors()) {
#if defined(__x86_64__)
    if (n >= 16 && widestMixing()) i = blendRowWidest(p, cov, n, c);
    if (n - i >= 8 && wideMixing()) i += blendRowWide(p + 4 * size_t(i), cov + i, n - i, c);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) blendFour(p + 4 * i, cov + i, c);
#endif
  }
  for (; i < n; i++) blendPixel(p + 4 * i, cov[i], c);
}

// The last mix of a run: the pixel it met under coverage k, and what it left there.
struct lastMix {
  uint32_t in = 0, out = 0;
  float k = -1;
};

#if defined(__x86_64__)
// blendRun's step sixteen pixels at a time where the processor has AVX-512, carrying the last
// mix in m. Returns how many of the n pixels it took.
__attribute__((target("avx512f,avx512bw"))) VEXA_UNFUSED inline int blendRunWidest(uint8_t* p, const float* cov, int n,
                                                                                  const Vec4& c, lastMix& m) {
  int i = 0;
  for (; i + 16 <= n; i += 16, p += 64) {
    const __m512 kv = _mm512_loadu_ps(cov + i);
    if (_mm512_cmp_ps_mask(kv, _mm512_setzero_ps(), _CMP_GT_OQ) == 0) continue;
    const __m512i d = _mm512_loadu_si512(p);
    const __mmask16 alike = _mm512_cmpeq_epi32_mask(d, _mm512_set1_epi32(int32_t(m.in))) &
                            _mm512_cmp_ps_mask(kv, _mm512_set1_ps(m.k), _CMP_EQ_OQ);
    if (alike == 0xFFFF) {
      _mm512_storeu_si512(p, _mm512_set1_epi32(int32_t(m.out)));
      continue;
    }
    uint32_t last;
    std::memcpy(&last, p + 60, 4);
    blendRowWidest(p, cov + i, 16, c);
    if (cov[i + 15] > 0) {
      m.k = cov[i + 15], m.in = last;
      std::memcpy(&m.out, p + 60, 4);
    }
  }
  return i;
}
#endif

// blendRow that leaves out pixels of no coverage and, where a pixel and its coverage equal the
// last one mixed, stores that mix again: the straight runs of borders lie over flat colour.
inline void blendRun(uint8_t* p, const float* cov, int n, const Vec4& c) {
  lastMix m;
  int i = 0;
#if defined(__x86_64__)
  if (n >= 16 && rowsInVectors() && widestMixing()) {
    i = blendRunWidest(p, cov, n, c, m);
    p += 4 * size_t(i);
  }
#endif
  uint32_t in = m.in, out = m.out;
  float k = m.k;
#if defined(__SSE2__)
  // Four pixels a step: four alike pixels under the last mix's coverage store that mix, others
  // take blendFour, whose bytes are blendRow's.
  if (n >= 4 && rowsInVectors()) {
    const __m128 zero = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4, p += 16) {
      const __m128 kv = _mm_loadu_ps(cov + i);
      if (_mm_movemask_ps(_mm_cmpgt_ps(kv, zero)) == 0) continue;
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int alike = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(d, _mm_set1_epi32(int32_t(in))))) &
                        _mm_movemask_ps(_mm_cmpeq_ps(kv, _mm_set1_ps(k)));
      if (alike == 0xF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_set1_epi32(int32_t(out)));
        continue;
      }
      uint32_t last;
      std::memcpy(&last, p + 12, 4);
      blendFour(p, cov + i, c);
      if (cov[i + 3] > 0) {
        k = cov[i + 3], in = last;
        std::memcpy(&out, p + 12, 4);
      }
    }
  }
#endif
  for (; i < n; i++, p += 4) {
    if (!(cov[i] > 0)) continue;
    uint32_t v;
    std::memcpy(&v, p, 4);
    if (cov[i] != k || v != in) {
      blendRow(p, cov + i, 1, c);
      k = cov[i], in = v;
      std::memcpy(&out, p, 4);
    } else {
      std::memcpy(p, &out, 4);
    }
  }
}

// The source pixel of a span: premultiplied bytes of c × cov in target order.
struct spanSource {
  uint8_t b, g, r, a;
};
inline spanSource spanPixel(const Vec4& c, float cov) {
  float a = c[3] * cov;
  return {to8(c[2] * cov), to8(c[1] * cov), to8(c[0] * cov), a >= 1 ? uint8_t(255) : uint8_t(int(255 * a + 0.5f))};
}

#if defined(__x86_64__)
// storeSpan's stores of n ≥ 16 pixels, thirty-two a step (then sixteen, then eight), where the
// processor has AVX2. The last eight are stored again where the rest is shorter: storing the
// same value twice leaves the same bytes, and saves the tail's narrower steps.
__attribute__((target("avx2"))) inline void storeSpanWide(uint8_t* p, int n, uint32_t v) {
  const __m256i eight = _mm256_set1_epi32(int32_t(v));
  int i = 0;
  // Two cache lines a step over the wide rows of backgrounds and cards.
  for (; i + 32 <= n; i += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i), eight);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i + 32), eight);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i + 64), eight);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i + 96), eight);
  }
  if (i + 16 <= n) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i), eight);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i + 32), eight);
    i += 16;
  }
  if (i + 8 < n) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i), eight);
  if (i < n) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * (n - 8)), eight);
}
#endif

// Stores px into every pixel of row[x0, x1). Always inlined: the compiler leaves it a call in a
// fill's long row loop, once for every span of every row.
__attribute__((always_inline)) inline void storeSpan(uint8_t* row, int x0, int x1, spanSource px) {
  uint32_t v;
  std::memcpy(&v, &px, 4);
  uint8_t* p = row + size_t(x0) * 4;
  const int n = x1 - x0;
#if defined(__x86_64__)
  // Opaque interiors are most of what a frame stores: a cache line a step.
  if (n >= 16 && wideMixing()) return storeSpanWide(p, n, v);
#endif
  // Four pixels a store (the compiler leaves the pixel loop scalar), the last four again where
  // fewer are left.
  if (n >= 4) {
    typedef uint32_t v4u __attribute__((vector_size(16)));
    const v4u four = v4u{} + v;
    for (int i = 0; i + 4 <= n; i += 4) std::memcpy(p + 4 * i, &four, 16);
    if (n % 4 != 0) std::memcpy(p + 4 * (n - 4), &four, 16);
    return;
  }
  for (int i = 0; i < n; i++) std::memcpy(p + 4 * i, &v, 4);
}

#if defined(__x86_64__)
// storeSpanWide on rows rows of n pixels from p, the next stride bytes on.
__attribute__((target("avx2"))) inline void storeRowsWide(uint8_t* p, ptrdiff_t stride, int rows, int n, uint32_t v) {
  for (int i = 0; i < rows; i++, p += stride) storeSpanWide(p, n, v);
}
#endif

// storeSpan of px on the columns [x0, x1) of rows rows from row, the next stride bytes on: a
// rectangle's straight rows in one call rather than one a row.
inline void storeRows(uint8_t* row, ptrdiff_t stride, int rows, int x0, int x1, spanSource px) {
#if defined(__x86_64__)
  if (x1 - x0 >= 16 && wideMixing()) {
    uint32_t v;
    std::memcpy(&v, &px, 4);
    return storeRowsWide(row + 4 * size_t(x0), stride, rows, x1 - x0, v);
  }
#endif
  for (int i = 0; i < rows; i++, row += stride) storeSpan(row, x0, x1, px);
}

// One pixel of overSpan: px mixed over p with inv = 255 − px.a.
inline void overPixel(uint8_t* p, spanSource px, uint32_t inv) {
  uint32_t v0 = px.b + div255(p[0] * inv), v1 = px.g + div255(p[1] * inv);
  uint32_t v2 = px.r + div255(p[2] * inv), v3 = px.a + div255(p[3] * inv);
  p[0] = uint8_t(v0 < 255 ? v0 : 255);
  p[1] = uint8_t(v1 < 255 ? v1 : 255);
  p[2] = uint8_t(v2 < 255 ? v2 : 255);
  p[3] = uint8_t(v3 < 255 ? v3 : 255);
}

// The pixel v (target order, packed as stored) after px is mixed over it, as blendSpan would
// leave it.
inline uint32_t overValue(uint32_t v, spanSource px) {
  if (px.a == 255) {
    std::memcpy(&v, &px, 4);
    return v;
  }
  uint8_t p[4];
  std::memcpy(p, &v, 4);
  overPixel(p, px, 255u - px.a);
  std::memcpy(&v, p, 4);
  return v;
}

#if defined(__x86_64__)
// overSpan's four-pixel step on eight pixels d where the processor has AVX2 (veils and tints
// over whole panes), its division by overFactor: unpacking and packing both keep to 128-bit
// halves, so the pixels come back in order. ks holds px's overFactor in every lane, srcs px's
// channels.
__attribute__((target("avx2"))) inline __m256i overEight(__m256i d, __m256i ks, __m256i srcs) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_add_epi16(srcs, _mm256_mulhrs_epi16(_mm256_unpacklo_epi8(d, zero), ks));
  const __m256i hi = _mm256_add_epi16(srcs, _mm256_mulhrs_epi16(_mm256_unpackhi_epi8(d, zero), ks));
  return _mm256_packus_epi16(lo, hi);
}

// overEight along n pixels. Returns how many of them it mixed.
__attribute__((target("avx2"))) inline int overSpanWide(uint8_t* p, int n, spanSource px) {
  const __m256i ks = _mm256_set1_epi16(overFactor[255u - px.a]);
  const __m256i srcs = _mm256_broadcastsi128_si256(_mm_setr_epi16(px.b, px.g, px.r, px.a, px.b, px.g, px.r, px.a));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i), overEight(d, ks, srcs));
  }
  return i;
}
#endif

#if defined(__x86_64__)
// overSpanWide sixteen pixels at a time where the processor has AVX-512 byte and word lanes:
// the same lane-wise steps within each 128-bit quarter. Returns how many of the n pixels it
// mixed.
__attribute__((target("avx512bw"))) inline int overSpanWidest(uint8_t* p, int n, spanSource px) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i ks = _mm512_set1_epi16(overFactor[255u - px.a]);
  const uint64_t src = px.b | uint64_t(px.g) << 16 | uint64_t(px.r) << 32 | uint64_t(px.a) << 48;
  const __m512i srcs = _mm512_set1_epi64(int64_t(src));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i d = _mm512_loadu_si512(p + 4 * i);
    const __m512i lo = _mm512_add_epi16(srcs, _mm512_mulhrs_epi16(_mm512_unpacklo_epi8(d, zero), ks));
    const __m512i hi = _mm512_add_epi16(srcs, _mm512_mulhrs_epi16(_mm512_unpackhi_epi8(d, zero), ks));
    _mm512_storeu_si512(p + 4 * i, _mm512_packus_epi16(lo, hi));
  }
  return i;
}
#endif

#if defined(__x86_64__)
// overSpan of n ≥ 8 pixels where the processor has AVX2: the last eight are read before any is
// stored and their mix stored last, over the steps' own where the rest is shorter. Each of
// those pixels gets the mix of its first bytes either way, and the tail needs no narrower steps.
__attribute__((target("avx2"))) inline void overSpanEights(uint8_t* p, int n, spanSource px) {
  const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * (n - 8)));
  int i = 0;
  if (n >= 16 && widestMixing()) i = overSpanWidest(p, n, px);
  i += overSpanWide(p + 4 * size_t(i), n - i, px);
  if (i < n) {
    const __m256i ks = _mm256_set1_epi16(overFactor[255u - px.a]);
    const __m256i srcs = _mm256_broadcastsi128_si256(_mm_setr_epi16(px.b, px.g, px.r, px.a, px.b, px.g, px.r, px.a));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * (n - 8)), overEight(last, ks, srcs));
  }
}
#endif

// Mixes px (alpha below 255) over every pixel of row[x0, x1): the bytes of overPixel, two
// pixels at a time in 16-bit lanes (d·inv, the rounding terms and the sum all fit in 16 bits,
// the sum at most 510, so a signed compare holds it at 255), since large translucent fills
// spend most of a frame here.
inline void overSpan(uint8_t* row, int x0, int x1, spanSource px) {
  typedef uint8_t v8b __attribute__((vector_size(8)));
  typedef uint16_t v8w __attribute__((vector_size(16)));
  typedef int16_t v8s __attribute__((vector_size(16)));
  uint8_t* p = row + size_t(x0) * 4;
  const int n = x1 - x0;
#if defined(__x86_64__)
  if (n >= 8 && wideMixing()) return overSpanEights(p, n, px);
#endif
  const uint32_t inv = 255u - px.a;
  int i = 0;
  const v8w src = {px.b, px.g, px.r, px.a, px.b, px.g, px.r, px.a};
  const v8w k = v8w{} + uint16_t(inv);
#if defined(__SSE2__)
  // Four pixels a step: (t + 128)·257 >> 16 is the same rounded division for every t up to
  // 255·255, and the saturating pack stands in for the clamp.
  {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), m257 = _mm_set1_epi16(257);
    const __m128i ks = _mm_set1_epi16(int16_t(inv));
    __m128i srcs;
    std::memcpy(&srcs, &src, 16);
    for (; i + 4 <= n; i += 4) {
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
      __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ks);
      __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ks);
      lo = _mm_add_epi16(srcs, _mm_mulhi_epu16(_mm_add_epi16(lo, half), m257));
      hi = _mm_add_epi16(srcs, _mm_mulhi_epu16(_mm_add_epi16(hi, half), m257));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), _mm_packus_epi16(lo, hi));
    }
  }
#endif
  for (; i + 2 <= n; i += 2) {
    v8b d;
    std::memcpy(&d, p + 4 * i, 8);
    v8w t = __builtin_convertvector(d, v8w) * k;
    v8w v = src + ((t + ((t + 128) >> 8) + 128) >> 8);
    v8w over = (v8w)((v8s)v > 254);
    v = (v & ~over) | (over & 255);
    v8b out = __builtin_convertvector(v, v8b);
    std::memcpy(p + 4 * i, &out, 8);
  }
  for (; i < n; i++) overPixel(p + 4 * i, px, inv);
}

// Source-over of c × cov into every pixel x0 ≤ x < x1 of a row.
inline void blendSpan(uint8_t* row, int x0, int x1, const Vec4& c, float cov) {
  if (x0 >= x1 || !(c[3] * cov > 0)) return;
  spanSource px = spanPixel(c, cov);
  if (px.a == 255) {
    storeSpan(row, x0, x1, px);
  } else {
    overSpan(row, x0, x1, px);
  }
}

}  // namespace vexa::raster
