// Untransformed glyph runs: cells copied from the text engine's atlases at whole pixels, with
// grayscale, subpixel and colour glyphs, paint fills and the coverage correction; opaque
// uncorrected text takes an integer fast path.

#include <algorithm>
#include <cmath>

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
    int gx = scene::SatInt(std::round(g.X)), gy = scene::SatInt(std::round(g.Y));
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

void bandRenderer::maskOpaque(const scene::Atlas& a, const scene::Glyph& g, int gx, int gy, scene::IntRect box) {
  const uint32_t cb = g.Color.B, cg = g.Color.G, cr = g.Color.R;
  Vec4 premul = g.Color.Premul(1);
  uint32_t full;
  const uint8_t px[4] = {g.Color.B, g.Color.G, g.Color.R, 255};
  std::memcpy(&full, px, 4);
  for (int y = box.Min.Y; y < box.Max.Y; y++) {
    span cs = clipSolid(y);
    const uint8_t* mask = a.Pix.data() + size_t(y - gy + g.V) * size_t(a.W);
    const ptrdiff_t col = ptrdiff_t(g.U) - gx;
    uint8_t* row = dst->Row(y);
    int lo = std::max(cs.lo, box.Min.X), hi = std::min(cs.hi, box.Max.X);
    for (int x = box.Min.X; x < box.Max.X; x++) {
      uint32_t m = mask[x + col];
      if (m == 0) continue;
      uint8_t* p = row + 4 * size_t(x);
      if (x < lo || x >= hi) {
        blend(p, premul, clipCoverage(x, y) * float(m) / 255);
        continue;
      }
      if (m == 255) {
        std::memcpy(p, &full, 4);
        continue;
      }
      uint32_t inv = 255 - m;
      p[0] = uint8_t(div255(p[0] * inv + m * cb));
      p[1] = uint8_t(div255(p[1] * inv + m * cg));
      p[2] = uint8_t(div255(p[2] * inv + m * cr));
      uint32_t al = m + div255(p[3] * inv);
      p[3] = uint8_t(al < 255 ? al : 255);
    }
  }
}

}  // namespace vexa::raster
