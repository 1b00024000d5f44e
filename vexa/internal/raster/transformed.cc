// Ops under a transform: every device pixel of the op's transformed bounds is mapped back into
// the op's space and evaluated there; edges are supersampled in device space so rotated,
// scaled and projected rounded rectangles keep antialiased edges.

#include <algorithm>
#include <cmath>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"

namespace vexa::raster {
namespace {

// Signed distance from an op-space point to the shape's outline. The callers here count zero or
// less as inside, whichever of the two corner styles the shape has.
float shapeDistance(const shape& s, float x, float y) {
  if (s.continuous) return s.contDist(x, y).first;
  return scene::SDRoundRect(s.r, s.radii, x, y);
}

bool positive(const scene::Rect& r) { return r.W > 0 && r.H > 0; }

// The device pixels of an op-space box under m, cut to the band's drawing limits.
scene::IntRect devicePixels(const scene::Affine& m, const scene::Rect& box, int x0, int y0, int x1, int y1) {
  // The cut can leave Max below Min when the box lies outside the limits; the pixel loops then run
  // zero times.
  scene::IntRect r = scene::Outward(m.Bounds(box));
  return {{std::max(r.Min.X, x0), std::max(r.Min.Y, y0)}, {std::min(r.Max.X, x1), std::min(r.Max.Y, y1)}};
}

// A turn by a multiple of a quarter (or a mirror) with whole-pixel offsets: pixel centres
// land on texel centres exactly.
bool quarterTurn(const scene::Affine& m) {
  if (!m.Set || m.Perspective()) return false;
  auto unit = [](float v) { return v == 1 || v == -1; };
  bool straight = unit(m.A) && unit(m.D) && m.B == 0 && m.C == 0;
  bool turned = unit(m.B) && unit(m.C) && m.A == 0 && m.D == 0;
  // At 2^20 neighbouring floats are 1/8 apart, so adding the half of a pixel centre loses nothing,
  // and the whole-number tests on texel offsets can compare exactly.
  constexpr float most = 1 << 20;  // sums stay exact in floats
  return (straight || turned) && m.X == std::floor(m.X) && m.Y == std::floor(m.Y) && std::fabs(m.X) < most &&
         std::fabs(m.Y) < most;
}

// One texel as atlasSample weighs it at its centre; zero outside the atlas.
Vec4 texel(const scene::Atlas& a, int col, int row) {
  // Channels past the atlas's bytes per pixel stay zero, so a one-byte mask has its value in
  // out[0] alone.
  Vec4 out{};
  if (col < 0 || row < 0 || col >= a.W || row >= a.H) return out;
  const uint8_t* t = &a.Pix[(size_t(row) * a.W + col) * size_t(a.BPP)];
  for (int c = 0, bpp = std::min(a.BPP, 4); c < bpp; c++) out[size_t(c)] = float(t[c]) / 255;
  return out;
}

float largestRadius(const shape& s) {
  return std::max({s.radii[0], s.radii[1], s.radii[2], s.radii[3]});
}

}  // namespace

// Share of the device pixel centred on (x, y) that the shape covers. m takes op space to device
// space and inv takes it back; pixels well away from the outline are settled by distance, the rest
// by counting 16 samples.
float transformedCoverage(const shape& s, const scene::Affine& m, const scene::Affine& inv, float x, float y) {
  if (!inv.Set) return coverage(s, x, y);
  auto [lx, ly] = inv.Point(x, y);
  // Points with W at or below zero are behind the projection and would otherwise show up as a
  // mirrored copy of the shape.
  if (m.Perspective() && m.W(lx, ly) <= 0) return 0;
  float d = shapeDistance(s, lx, ly);
  auto [ax, ay] = inv.VectorAt(x, y, 0.5f, 0.5f);
  auto [bx, by] = inv.VectorAt(x, y, 0.5f, -0.5f);
  // The two vectors are the pixel's half diagonals in op space. At a scale of 2 each is 0.25 by
  // 0.25, so reach is 1 op unit, comfortably more than the 0.35 from the pixel's centre to its
  // corner.
  float reach = 2 * std::max(std::fabs(ax) + std::fabs(ay), std::fabs(bx) + std::fabs(by));
  if (d < -reach) return 1;
  if (d > reach) return 0;
  int count = 0;
  for (int j = 0; j < 4; j++) {
    for (int i = 0; i < 4; i++) {
      // Samples sit at offsets of -0.375, -0.125, 0.125 and 0.375 from the centre on both axes, in
      // device space.
      auto [sx, sy] = inv.Point(x - 0.5f + (float(i) + 0.5f) / 4, y - 0.5f + (float(j) + 0.5f) / 4);
      if (shapeDistance(s, sx, sy) <= 0) count++;
    }
  }
  return float(count) / 16;
}

// Blurred box at an op-space point: the Gaussian is integrated across each row exactly through
// erf, and down the rows with four midpoint samples. One radius, the largest, stands for all four
// corners.
float bandRenderer::transformedShadowAt(const scene::Op& op, const shape& box, float x, float y) const {
  float sigma = 0.5f * op.Blur;
  if (sigma < 0.5f) return coverage(box, x, y);
  float W = op.Rect.W, H = op.Rect.H;
  float px = x - op.Rect.X - W / 2, py = y - op.Rect.Y - H / 2;
  float corner = largestRadius(box);
  contCorner cc;
  if (box.continuous) cc = newContCorner(corner, corner, corner, W, H);
  // Offsets from the point to the box's two horizontal edges bound the integral, together with
  // three sigmas. With Blur 20, height 100 and a point at mid-height, the range is -30 to 30 and
  // the samples fall at ±7.5 and ±22.5. Far above or below the box, start equals end and the sum
  // is zero.
  float low = py - H / 2, high = py + H / 2;
  float start = std::min(std::max(-3 * sigma, low), high), end = std::min(std::max(3 * sigma, low), high);
  float step = (end - start) / 4;
  float k = 0.70710677f / sigma, sum = 0;
  for (int i = 0; i < 4; i++) {
    float yy = start + (float(i) + 0.5f) * step;
    float off = std::fabs(py - yy);
    float curved;
    if (box.continuous) {
      curved = W / 2 - cc.inset(H / 2 - off).first;
    } else {
      // Half the box's width at this row. With height 100, corner 10 and off 46, delta is -6 and
      // the circle gives 8, so the row ends 2 short of W / 2.
      float delta = std::min(H / 2 - corner - off, 0.0f);
      curved = delta < 0 ? W / 2 - corner + std::sqrt(std::max(0.0f, corner * corner - delta * delta)) : W / 2;
    }
    sum += 0.5f * (erfApprox((px + curved) * k) - erfApprox((px - curved) * k)) * gaussian(yy, sigma) * step;
  }
  return sum;
}

// Draws one op by walking device pixels and evaluating each in op space. Shadows finish early in
// the loop; the other kinds share the outer shape's coverage and then branch on Kind.
void bandRenderer::transformed(const scene::Op& op, const scene::EffectPixels* px, const scene::BackdropImage* b) {
  auto [inv, ok] = op.Transform.Inverse();
  // A transform without an inverse cannot map pixels back, so the op draws nothing.
  if (!ok) return;
  bool inset = op.Kind == scene::OpShadow && op.Inset;
  bool outerShadow = op.Kind == scene::OpShadow && !op.Inset;
  if (inset ? !positive(op.Cast) : !positive(op.Rect)) return;
  if (op.Kind == scene::OpImage) {
    scene::Image* img = op.Image;
    if (img == nullptr || img->W == 0 || img->H == 0 || op.Src.W == 0 || op.Src.H == 0 || img->Pix.empty()) return;
  }
  const scene::Affine& m = op.Transform;
  scene::Radii radii = scene::Corners(op.Rect, op.Radii, op.Continuous);
  shape outer = newShape(op.Rect, radii);
  scene::Radii bw = op.BorderColor.A == 0 ? scene::Radii{} : op.Border;
  bool hasBorder = op.Kind == scene::OpFill && (bw[0] > 0 || bw[1] > 0 || bw[2] > 0 || bw[3] > 0);
  shape inner;
  // Borders that use up the whole box leave no inner area; the inner coverage then counts as zero
  // and the border fills the outer shape.
  bool innerSized = false;
  if (hasBorder) {
    auto [ir, iradii] = scene::InnerRadii(op.Rect, radii, bw);
    inner = newShape(ir, iradii);
    innerSized = positive(ir);
  }
  float opacity = opacityOf(op);
  painters ps;
  bool hasFill = false;
  if (op.Kind == scene::OpFill) {
    ps = borderPainter(op, opacity, s->Scene->Stops);
    hasFill = ps.fill.visible();
  }
  const painter* bp = ps.hasBorder ? &ps.border : nullptr;
  Vec4 border = op.BorderColor.Premul(opacity);
  shape cast = opShape(op.Cast, op.CastRadii, op.Continuous);
  scene::Rect box = op.Rect;
  if (inset) {
    box = op.Cast;
  } else if (outerShadow) {
    // 1.5 times Blur is three sigmas, the same limit transformedShadowAt integrates to, plus one
    // unit for the edge: Blur 20 grows the box by 31 on each side.
    float g = 1.5f * op.Blur + 1;
    box = {op.Rect.X - g, op.Rect.Y - g, op.Rect.W + 2 * g, op.Rect.H + 2 * g};
  }
  scene::IntRect pixelsOf = devicePixels(m, box, x0, y0, x1, y1);
  Vec4 colour = op.Color.Premul(opacity);
  float sx = op.Src.W / op.Rect.W, sy = op.Src.H / op.Rect.H;
  for (int y = pixelsOf.Min.Y; y < pixelsOf.Max.Y; y++) {
    uint8_t* row = dst->Row(y);
    for (int x = pixelsOf.Min.X; x < pixelsOf.Max.X; x++) {
      float clipCov = clipCoverage(x, y);
      if (clipCov <= 0) continue;
      float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
      auto [lx, ly] = inv.Point(cx, cy);
      if (m.Perspective() && m.W(lx, ly) <= 0) continue;
      uint8_t* p = row + 4 * size_t(x);
      if (inset) {
        float cov = transformedCoverage(cast, m, inv, cx, cy);
        if (positive(op.Rect)) {
          // An inset shadow is the cast shape minus the blurred hole: full cast coverage with a
          // hole of 0.25 leaves 0.75. Without a usable Rect there is no hole and the cast is
          // filled whole.
          float hole = op.Blur < 1 ? transformedCoverage(outer, m, inv, cx, cy) : transformedShadowAt(op, outer, lx, ly);
          cov *= 1 - hole;
        }
        blend(p, colour, cov * clipCov);
        continue;
      }
      if (outerShadow) {
        float sv = op.Blur < 1 ? transformedCoverage(outer, m, inv, cx, cy) : transformedShadowAt(op, outer, lx, ly);
        // The shadow is cut away where the cast shape covers, so it does not show through a
        // translucent box.
        if (positive(op.Cast)) sv *= 1 - transformedCoverage(cast, m, inv, cx, cy);
        blend(p, colour, sv * clipCov);
        continue;
      }
      float cov = transformedCoverage(outer, m, inv, cx, cy);
      if (cov <= 0) continue;
      switch (op.Kind) {
        case scene::OpEffect:
          if (px != nullptr) blend(p, px->Color(lx, ly, b), opacity * cov * clipCov);
          break;
        case scene::OpHole: {
          // Scales all four premultiplied channels alike, which erases what is already there: at
          // half coverage and full opacity a byte of 200 drops to about 100.
          float k = 1 - opacity * cov * clipCov;
          for (int i = 0; i < 4; i++) p[i] = to8(k * float(p[i]) / 255);
          break;
        }
        case scene::OpImage: {
          // How far one device pixel step moves in op space; scaled by sx and sy it gives the
          // sample's footprint in source pixels.
          auto [ux, uy] = inv.VectorAt(cx, cy, 1, 0);
          auto [vx, vy] = inv.VectorAt(cx, cy, 0, 1);
          Vec4 c = sampleOp(op, op.Src.X + (lx - op.Rect.X) * sx, op.Src.Y + (ly - op.Rect.Y) * sy,
                            (std::fabs(ux) + std::fabs(vx)) * std::fabs(sx), (std::fabs(uy) + std::fabs(vy)) * std::fabs(sy));
          blend(p, c, opacity * cov * clipCov);
          break;
        }
        case scene::OpFill: {
          if (hasFill) blend(p, ps.fill.at(lx, ly), cov * clipCov);
          if (hasBorder) {
            float ic = innerSized ? transformedCoverage(inner, m, inv, cx, cy) : 0.0f;
            // The border is the outer coverage less the inner, blended after the fill and so over
            // it. The clamp keeps it from going negative where the inner estimate exceeds the
            // outer.
            float bc = std::max(cov - ic, 0.0f);
            if (op.Dashed) bc *= dash(op.Rect, bw, lx, ly);
            blend(p, borderAt(bp, border, op.BorderColor, lx, ly), bc * clipCov);
          }
          break;
        }
        default:
          break;
      }
    }
  }
}

// Bilinear sample at (u, v) in texels, kept within the cell at (ax, ay) so that neighbouring
// glyphs do not bleed in.
Vec4 atlasSample(const scene::Atlas& a, float u, float v, int ax, int ay, int w, int h) {
  // Texel centres lie at halves: u = 3.5 takes column 3 alone, while u = 4 mixes columns 3 and 4
  // equally.
  float fu = u - 0.5f, fv = v - 0.5f;
  float flu = std::floor(fu), flv = std::floor(fv);
  float tx = fu - flu, ty = fv - flv;
  int x = scene::SatInt(flu), y = scene::SatInt(flv);
  Vec4 out{};
  // Must come before the clamps below, whose upper bound would be under the lower one for an empty
  // cell.
  if (w <= 0 || h <= 0) return out;
  const float wt[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
  const int di[4] = {0, 1, 0, 1}, dj[4] = {0, 0, 1, 1};
  int bpp = std::min(a.BPP, 4);
  for (int k = 0; k < 4; k++) {
    int col = std::clamp(x + di[k], ax, ax + w - 1), row = std::clamp(y + dj[k], ay, ay + h - 1);
    if (col < 0 || row < 0 || col >= a.W || row >= a.H) continue;
    const uint8_t* t = &a.Pix[(size_t(row) * a.W + col) * size_t(a.BPP)];
    for (int c = 0; c < bpp; c++) out[size_t(c)] += wt[k] * float(t[c]) / 255;
  }
  return out;
}

void bandRenderer::transformedGlyphs(const scene::Op& op) {
  const scene::Scene& sc = *s->Scene;
  bool painted = op.Paint == scene::PaintLinear || op.Paint == scene::PaintOklab || scene::HasStops(op.Paint);
  painter pt;
  if (painted) pt = newPainter(op, opacityOf(op), sc.Stops);
  const scene::TextParams& tp = sc.Text;
  for (const scene::Glyph& g : scene::Slice<scene::Glyph>(s->Glyphs, {op.Start, op.End})) {
    scene::Affine m = op.Transform.Mul(g.Transform);
    auto [inv, ok] = m.Inverse();
    if (!ok) continue;
    const scene::Atlas* a = (g.Colored || g.Subpixel) ? sc.ColorAtlas : sc.MaskAtlas;
    // Checked once per glyph, so the texel reads only need to test column and row against W and H.
    if (a == nullptr || a->Pix.size() < size_t(a->W) * size_t(a->H) * size_t(a->BPP)) continue;
    // Whole-unit origins let texel centres meet pixel centres when the transform is a quarter
    // turn.
    float gx = std::round(g.X), gy = std::round(g.Y);
    scene::Rect quadRect{gx, gy, float(g.UW), float(g.VH)};
    shape quad = newShape(quadRect, {});
    scene::IntRect box = devicePixels(m, quadRect, x0, y0, x1, y1);
    float contrast = g.Subpixel ? tp.SubpixelContrast : tp.Contrast;
    float boost = g.Thin ? 0.5f : 0.0f;
    Vec4 tint = g.Color.Premul(1);
    const bool onGrid = !m.Perspective() && quarterTurn(inv);
    for (int y = box.Min.Y; y < box.Max.Y; y++) {
      for (int x = box.Min.X; x < box.Max.X; x++) {
        float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        auto [lx, ly] = inv.Point(cx, cy);
        // On the grid, a pixel whose centre lands on a texel's centre inside the cell is that
        // texel's square: the bilinear sample is the texel and the quad covers it whole.
        float tu = lx - gx - 0.5f, tv = ly - gy - 0.5f;
        // With gx = 10, lx = 12.5 gives tu = 2, the cell's third column; lx = 12.7 fails the
        // whole-number test and is sampled bilinearly.
        bool whole = onGrid && tu >= 0 && tv >= 0 && tu < float(g.UW) && tv < float(g.VH) && tu == std::floor(tu) &&
                     tv == std::floor(tv);
        Vec4 t = whole ? texel(*a, int(g.U) + int(tu), int(g.V) + int(tv))
                       : atlasSample(*a, lx + float(g.U) - gx, ly + float(g.V) - gy, g.U, g.V, g.UW, g.VH);
        // An empty texel mixes nothing at any coverage (zero text coverage, zero alpha), and
        // most of a rotated icon's box is empty: its coverage is not worked out.
        if (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0) continue;
        float cov = clipCoverage(x, y);
        if (cov <= 0) continue;
        if (!whole) cov *= transformedCoverage(quad, m, inv, cx, cy);
        if (cov <= 0) continue;
        uint8_t* p = pixel(x, y);
        if (g.Colored) {
          // Coloured glyphs keep the atlas's own colours; only the alpha of the glyph's colour
          // applies, to all four channels because they are premultiplied.
          float ca = float(g.Color.A) / 255;
          blend(p, {t[0] * ca, t[1] * ca, t[2] * ca, t[3] * ca}, cov);
          continue;
        }
        Vec4 colour = painted ? pt.at(lx, ly) : tint;
        // The three subpixel channels are averaged into one coverage, since under a transform they
        // no longer line up with the screen's stripes: 0.3, 0.6 and 0.9 become 0.6.
        float m1 = g.Subpixel ? (t[0] + t[1] + t[2]) / 3 : t[0];
        // TextCoverage gets the colour with its alpha divided out; a fully transparent colour
        // passes black instead of dividing by zero.
        std::array<float, 3> st = colour[3] > 0 ? std::array<float, 3>{colour[0] / colour[3], colour[1] / colour[3], colour[2] / colour[3]}
                                                : std::array<float, 3>{0, 0, 0};
        float corrected = std::min(scene::TextCoverage(m1, st, contrast, boost, tp.GammaRatios), 1.0f);
        blend(p, colour, corrected * cov);
      }
    }
  }
}

// Hit test in the rectangle's own space, with no transform applied. A point must pass the plain
// rectangle test first, then lie on or inside the rounded outline.
bool Contains(const scene::Rect& r, const scene::Radii& radii, bool continuous, float x, float y) {
  if (!r.Contains(x, y)) return false;
  shape s = opShape(r, radii, continuous);
  if (s.continuous) return s.contDist(x, y).first <= 0;
  return scene::SDRoundRect(s.r, s.radii, x, y) <= 0;
}

}  // namespace vexa::raster
