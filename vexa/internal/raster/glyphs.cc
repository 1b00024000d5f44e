// Untransformed glyph runs: cells copied from the text engine's atlases at whole pixels, with
// grayscale, subpixel and colour glyphs, paint fills and the coverage correction; opaque
// uncorrected text takes an integer fast path.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"

namespace vexa::raster {
namespace {

bool paintsText(scene::Paint p) {
  return p == scene::PaintLinear || p == scene::PaintOklab || scene::HasStops(p);
}

std::array<float, 3> straight(const Vec4& c) {
  if (c[3] <= 0) return {0, 0, 0};
  return {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
}

}  // namespace

void bandRenderer::glyphs(const scene::Op& op) {
  const scene::Scene& sc = *s->Scene;
  bool painted = paintsText(op.Paint);
  painter pt;
  if (painted) pt = newPainter(op, opacityOf(op), sc.Stops);
  auto list = scene::Slice<scene::Glyph>(s->Glyphs, {op.Start, op.End});
  const scene::TextParams& tp = sc.Text;
  bool gammaZero = tp.GammaRatios[0] == 0 && tp.GammaRatios[1] == 0 && tp.GammaRatios[2] == 0 &&
                   tp.GammaRatios[3] == 0;
  for (const scene::Glyph& g : list) {
    const scene::Atlas* a = (g.Colored || g.Subpixel) ? sc.ColorAtlas : sc.MaskAtlas;
    if (a == nullptr) continue;
    int gx = roundPixel(g.X), gy = roundPixel(g.Y);
    scene::IntRect box{{std::max(gx, x0), std::max(gy, y0)},
                       {std::min(gx + int(g.UW), x1), std::min(gy + int(g.VH), y1)}};
    if (box.Empty()) continue;
    // A cell outside its atlas is the owner's fault; skip it rather than read past the pixels.
    if (int(g.U) + g.UW > a->W || int(g.V) + g.VH > a->H ||
        a->Pix.size() < size_t(a->W) * size_t(a->H) * size_t(a->BPP)) {
      continue;
    }
    if ((g.Colored || g.Subpixel) && a->BPP < 4) continue;
    float contrast = g.Subpixel ? tp.SubpixelContrast : tp.Contrast;
    float boost = g.Thin ? 0.5f : 0.0f;
    bool correct = !(contrast == 0 && boost == 0 && gammaZero);
    if (!g.Colored && !g.Subpixel && !painted && !correct && g.Color.A == 255 && a->BPP == 1) {
      maskOpaque(*a, g, gx, gy, box);
      continue;
    }
    Vec4 tint = g.Color.Premul(1);
    const int bpp = a->BPP;
    for (int y = box.Min.Y; y < box.Max.Y; y++) {
      span cs = clipSolid(y);
      const uint8_t* texRow = a->Pix.data() + size_t(y - gy + g.V) * size_t(a->W) * bpp;
      const ptrdiff_t col = ptrdiff_t(g.U) - gx;
      uint8_t* row = dst->Row(y);
      for (int x = box.Min.X; x < box.Max.X; x++) {
        float cl = 1;
        if (x < cs.lo || x >= cs.hi) {
          cl = clipCoverage(x, y);
          if (cl == 0) continue;
        }
        const uint8_t* t = texRow + (x + col) * bpp;
        uint8_t* p = row + 4 * size_t(x);
        if (g.Colored) {
          float ca = float(g.Color.A) / 255;
          blend(p, {float(t[0]) / 255 * ca, float(t[1]) / 255 * ca, float(t[2]) / 255 * ca, float(t[3]) / 255 * ca}, cl);
          continue;
        }
        Vec4 colour;
        if (!g.Subpixel) {
          if (t[0] == 0) continue;
          colour = painted ? pt.at(float(x) + 0.5f, float(y) + 0.5f) : tint;
          float m = float(t[0]) / 255;
          if (correct) m = scene::TextCoverage(m, straight(colour), contrast, boost, tp.GammaRatios);
          blend(p, colour, cl * m);
          continue;
        }
        if (t[0] == 0 && t[1] == 0 && t[2] == 0) continue;
        colour = painted ? pt.at(float(x) + 0.5f, float(y) + 0.5f) : tint;
        std::array<float, 3> c = straight(colour);
        std::array<float, 3> cov = {float(t[0]) / 255, float(t[1]) / 255, float(t[2]) / 255};
        if (correct) cov = scene::SubpixelCoverage(cov, c, contrast, boost, tp.GammaRatios);
        blendSubpixel(p, c.data(), cov.data(), cl * colour[3]);
      }
    }
  }
}

namespace {

// The four bytes of a pixel spread into the 16-bit lanes of a word, and back.
inline uint64_t spread(uint32_t p) {
  uint64_t v = p;
  v = (v | (v << 16)) & 0x0000ffff0000ffffull;
  return (v | (v << 8)) & 0x00ff00ff00ff00ffull;
}
inline uint32_t gather(uint64_t v) {
  v = (v | (v >> 8)) & 0x0000ffff0000ffffull;
  return uint32_t(v | (v >> 16));
}

#if !defined(__SSE2__)
// One opaque-colour mask texel over a pixel, all four bytes at once: each lane becomes
// div255(d·(255 − m) + m·c) with c = (B, G, R, 255). For alpha this equals
// m + div255(a·(255 − m)), which never exceeds 255; mask 0 leaves the pixel and 255 stores the
// colour exactly.
inline void maskPixel(uint8_t* p, uint32_t m, uint64_t colour) {
  constexpr uint64_t half = 0x0080008000800080ull, bytes = 0x00ff00ff00ff00ffull;
  uint32_t px;
  std::memcpy(&px, p, 4);
  uint64_t t = spread(px) * (255 - m) + colour * m;
  uint64_t r = ((t + ((t + half) >> 8 & bytes) + half) >> 8) & bytes;
  px = gather(r);
  std::memcpy(p, &px, 4);
}
#endif

}  // namespace

void bandRenderer::maskRow(uint8_t* p, const uint8_t* mask, int n, uint64_t colour) { maskRows(p, 0, mask, 0, n, 1, colour); }

void bandRenderer::maskRows(uint8_t* p, ptrdiff_t stride, const uint8_t* mask, ptrdiff_t maskStride, int n, int rows,
                            uint64_t colour) {
#if defined(__SSE2__)
  // The same mix spelled out in SSE2: the compiler builds the spread of each texel to its
  // pixel's four lanes one lane at a time, which cost more than the mix itself.
  // t is at most 255·255, so (t + 128)·257 >> 16 is its rounded division by 255.
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), full = _mm_set1_epi16(255);
  const __m128i m257 = _mm_set1_epi16(257);
  const __m128i c1 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(gather(colour))), zero);
  const __m128i c2 = _mm_unpacklo_epi64(c1, c1);
  auto mix = [&](__m128i d, __m128i m) {
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, m)), _mm_mullo_epi16(c2, m));
    return _mm_mulhi_epu16(_mm_add_epi16(t, half), m257);
  };
  // Four texels (in one word) over the four pixels at d4.
  auto four = [&](uint8_t* d4, int32_t texels) {
    __m128i m = _mm_cvtsi32_si128(texels);
    m = _mm_unpacklo_epi8(m, m);
    m = _mm_unpacklo_epi16(m, m);
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d4));
    __m128i lo = mix(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(m, zero));
    __m128i hi = mix(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(m, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d4), _mm_packus_epi16(lo, hi));
  };
  const int rest = n % 4, whole = n - rest;
  for (int r = 0; r < rows; r++, p += stride, mask += maskStride) {
    for (int i = 0; i < whole; i += 4) {
      int32_t any;
      std::memcpy(&any, mask + i, 4);
      if (any != 0) four(p + 4 * i, any);
    }
    if (rest == 0) continue;
    if (n >= 4) {
      // The last one to three pixels as the last four of the row again, the ones already
      // mixed under texels of 0, which leave a pixel as it was.
      uint32_t last;
      std::memcpy(&last, mask + n - 4, 4);
      last &= ~0u << (8 * (4 - rest));
      if (last != 0) four(p + 4 * (n - 4), int32_t(last));
      continue;
    }
    // Rows of one to three pixels by way of a copy. Copies in fixed steps: a loop becomes a
    // call to memcpy.
    auto move = [rest](uint8_t* to, const uint8_t* from, int unit) {
      std::memcpy(to, from, size_t(unit));
      if (rest > 1) std::memcpy(to + unit, from + unit, size_t(unit));
      if (rest > 2) std::memcpy(to + 2 * unit, from + 2 * unit, size_t(unit));
    };
    uint8_t m4[4] = {}, d4[16] = {};
    move(m4, mask, 1);
    int32_t any;
    std::memcpy(&any, m4, 4);
    if (any == 0) continue;
    move(d4, p, 4);
    four(d4, any);
    move(p, d4, 4);
  }
#else
  typedef uint8_t v16u8 __attribute__((vector_size(16)));
  typedef uint8_t v4u8 __attribute__((vector_size(4)));
  typedef uint16_t v16u16 __attribute__((vector_size(32)));
  const uint32_t c32 = gather(colour);
  v4u8 c4;
  std::memcpy(&c4, &c32, 4);
  const v16u16 c16 = __builtin_convertvector(__builtin_shufflevector(c4, c4, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3), v16u16);
  for (int r = 0; r < rows; r++, p += stride, mask += maskStride) {
    int i = 0;
    // Four pixels at a time, the same mix as maskPixel in 16-bit lanes; glyph cells hold runs
    // of empty texels, skipped four at a time.
    for (; i + 4 <= n; i += 4) {
      v4u8 m4;
      std::memcpy(&m4, mask + i, 4);
      uint32_t any;
      std::memcpy(&any, &m4, 4);
      if (any == 0) continue;
      v16u16 m = __builtin_convertvector(__builtin_shufflevector(m4, m4, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3), v16u16);
      v16u8 px;
      std::memcpy(&px, p + 4 * i, 16);
      v16u16 t = __builtin_convertvector(px, v16u16) * (255 - m) + c16 * m;
      v16u16 res = (t + ((t + 128) >> 8) + 128) >> 8;
      px = __builtin_convertvector(res, v16u8);
      std::memcpy(p + 4 * i, &px, 16);
    }
    for (; i < n; i++) {
      if (mask[i] != 0) maskPixel(p + 4 * i, mask[i], colour);
    }
  }
#endif
}

void bandRenderer::maskOpaque(const scene::Atlas& a, const scene::Glyph& g, int gx, int gy, scene::IntRect box) {
  const uint8_t cpx[4] = {g.Color.B, g.Color.G, g.Color.R, 255};
  uint32_t c32;
  std::memcpy(&c32, cpx, 4);
  const uint64_t colour = spread(c32);
  // Most glyphs of a rounded card lie clear of its corners: one clip span for all their rows.
  span rows, cols;
  const bool solid = !clips.empty() && solidBox(rows, cols) && rows.lo <= box.Min.Y && box.Max.Y <= rows.hi;
  // Inside the clips' solid part every texel of the cell takes the mix alone: row after row
  // with nothing to work out.
  if (clips.empty() || (solid && cols.lo <= box.Min.X && box.Max.X <= cols.hi)) {
    const uint8_t* mask = a.Pix.data() + size_t(box.Min.Y - gy + g.V) * size_t(a.W) + (ptrdiff_t(g.U) - gx + box.Min.X);
    maskRows(pixel(box.Min.X, box.Min.Y), dst->Stride, mask, a.W, box.Dx(), box.Dy(), colour);
    return;
  }
  const Vec4 premul = g.Color.Premul(1);
  const ptrdiff_t col = ptrdiff_t(g.U) - gx;
  for (int y = box.Min.Y; y < box.Max.Y; y++) {
    span cs = solid ? cols : clipSolid(y);
    const uint8_t* mask = a.Pix.data() + size_t(y - gy + g.V) * size_t(a.W);
    if (cs.lo <= box.Min.X && box.Max.X <= cs.hi) {
      // Rows whose solid span holds the cell's, as a cell near a card's corner rows but clear
      // of its corners: mixed together.
      int y2 = y + 1;
      while (y2 < box.Max.Y) {
        span next = solid ? cols : clipSolid(y2);
        if (next.lo > box.Min.X || box.Max.X > next.hi) break;
        y2++;
      }
      maskRows(pixel(box.Min.X, y), dst->Stride, mask + box.Min.X + col, a.W, box.Dx(), y2 - y, colour);
      y = y2 - 1;
      continue;
    }
    uint8_t* row = dst->Row(y);
    int lo = std::clamp(cs.lo, box.Min.X, box.Max.X), hi = std::clamp(cs.hi, lo, box.Max.X);
    for (int x = box.Min.X; x < box.Max.X; x++) {
      if (x == lo) x = hi;
      if (x >= box.Max.X) break;
      uint32_t m = mask[x + col];
      if (m != 0) blend(row + 4 * size_t(x), premul, clipCoverage(x, y) * float(m) / 255);
    }
    maskRow(row + 4 * size_t(lo), mask + lo + col, hi - lo, colour);
  }
}

}  // namespace vexa::raster
