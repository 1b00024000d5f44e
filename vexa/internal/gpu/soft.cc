// The shader stages in C++: the vertex stage's quad, and the fragment stage's coverage, paints,
// shadows, glyphs, images and clip modes, evaluated at every pixel centre of a batch scissor.
// The coverage functions the shader shares with the CPU renderer are the CPU renderer's own.

#include "vexa/internal/gpu/soft.h"

#include <algorithm>
#include <cmath>

#include "vexa/internal/gamut/gamut.h"
#include "vexa/internal/gpu/impl.h"
#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"
#include "vexa/internal/raster/shape.h"

namespace vexa::gpu {
namespace {

using raster::shape;
using Lab = std::array<float, 3>;

float sat(float v) { return std::clamp(v, 0.0f, 1.0f); }

Vec4 premul(const Vec4& c) { return {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]}; }

// Expects straight, not premultiplied, components and ignores alpha; callers weight the result
// themselves.
Lab toLab(const Vec4& c) {
  auto l = gamut::Oklab(gamut::Decode(c[0]), gamut::Decode(c[1]), gamut::Decode(c[2]));
  return {float(l[0]), float(l[1]), float(l[2])};
}

// Takes Oklab values already weighted by alpha and returns a premultiplied colour. Zero alpha
// returns early, as the division has no meaning there. Wide targets keep components outside 0 to
// 1; others are clamped before alpha is applied.
Vec4 fromLab(const Lab& lab, float alpha, bool wide) {
  if (alpha <= 0) return {};
  auto rgb = gamut::LinearSRGB(lab[0] / alpha, lab[1] / alpha, lab[2] / alpha);
  Vec4 out;
  for (int i = 0; i < 3; i++) {
    float v = float(gamut::Encode(rgb[size_t(i)]));
    out[size_t(i)] = (wide ? v : sat(v)) * alpha;
  }
  out[3] = alpha;
  return out;
}

// Borrows the view, the builder and the texture lookup by reference, so it must not outlive the
// Rasterise call that makes it.
struct shading {
  const scene::View& s;
  const Builder& b;
  const TextureLookup& textures;
  bool wide;

  // Color2 holds the index of the first stop and their number. A stop takes 8 floats: the straight
  // colour in 0 to 3, the position in 4 and the Oklab values in 5 to 7. A range past the end of
  // the array gives transparent black.
  Vec4 stopsAt(const Instance& in, float t, bool oklab) const {
    int first = int(in.Color2[0]), n = int(in.Color2[1]);
    if (n <= 0 || size_t(8 * (first + n)) > b.Stops.size()) return {};
    auto stop = [&](int k) { return &b.Stops[size_t(8 * (first + k))]; };
    auto colour = [&](int k) { return Vec4{stop(k)[0], stop(k)[1], stop(k)[2], stop(k)[3]}; };
    if (t <= stop(0)[4]) return premul(colour(0));
    if (t >= stop(n - 1)[4]) return premul(colour(n - 1));
    // Finds the segment that holds t. A stop exactly at t is stepped over, so with stops at 0,
    // 0.5, 0.5 and 1 the value 0.5 takes the second of the equal pair, which gives a hard edge its
    // later colour.
    int i = 1;
    while (i < n - 1 && !(t < stop(i)[4])) i++;
    const float* a = stop(i - 1);
    const float* c = stop(i);
    // Stops at 0.2 and 0.6 give f = 0.25 for t = 0.3. The lower bound prevents a division by zero
    // when two stops coincide.
    float f = sat((t - a[4]) / std::max(c[4] - a[4], 1e-6f));
    float alpha = a[3] + (c[3] - a[3]) * f;
    if (!oklab) {
      Vec4 pa = premul(colour(i - 1)), pb = premul(colour(i));
      return {pa[0] + (pb[0] - pa[0]) * f, pa[1] + (pb[1] - pa[1]) * f, pa[2] + (pb[2] - pa[2]) * f, alpha};
    }
    // Each end is weighted by its alpha, so a transparent stop adds no tint of its own; fromLab
    // divides the mixed alpha out again.
    Lab mix{};
    for (int k = 0; k < 3; k++) mix[size_t(k)] = a[5 + k] * a[3] * (1 - f) + c[5 + k] * c[3] * f;
    return fromLab(mix, alpha, wide);
  }

  // The paint of a fill or glyph at local point p (premultiplied).
  Vec4 paint(const Instance& in, float px, float py) const {
    // The kind travels as a float, so it is rounded. 0 is a solid colour, 1 and 2 a two-colour
    // line, 3 stripes, 4 and 5 a line with stops, 6 and 7 a sweep around a point, 8 and 9 a radial
    // gradient. Of these pairs the second mixes in Oklab.
    int kind = int(in.Params[2] + 0.5f);
    const Vec4& g = in.Grad;
    switch (kind) {
      case 0:
        return premul(in.Color);
      case 1:
      case 2: {
        float dx = g[2] - g[0], dy = g[3] - g[1];
        // Projects the point onto the gradient's axis. From (0, 0) to (100, 0), a point at x = 25
        // gives 2500 / 10000 = 0.25. The bound keeps a gradient of no length from dividing by
        // zero.
        float t = sat(((px - g[0]) * dx + (py - g[1]) * dy) / std::max(dx * dx + dy * dy, 0.0001f));
        float alpha = in.Color[3] + (in.Color2[3] - in.Color[3]) * t;
        if (kind == 1) {
          Vec4 a = premul(in.Color), c = premul(in.Color2);
          return {a[0] + (c[0] - a[0]) * t, a[1] + (c[1] - a[1]) * t, a[2] + (c[2] - a[2]) * t, alpha};
        }
        Lab la = toLab(in.Color), lc = toLab(in.Color2), mix;
        for (int k = 0; k < 3; k++) mix[size_t(k)] = la[size_t(k)] * in.Color[3] * (1 - t) + lc[size_t(k)] * in.Color2[3] * t;
        return fromLab(mix, alpha, wide);
      }
      case 3: {
        float sv = (px - in.Rect[0]) * g[0] + (py - in.Rect[1]) * g[1];
        // floor, unlike a cast, keeps the phase between 0 and the period for points before the
        // origin too.
        float phase = sv - g[3] * std::floor(sv / g[3]);
        // The signed distance to the nearest stripe edge becomes coverage with a one pixel ramp.
        // With a stripe of 4 in a period of 10, phase 2 gives 1, phase 4 gives 0.5, and phase 9.75
        // gives 0.25 because the next stripe is near.
        float cov = sat(0.5f - std::min(std::max(-phase, phase - g[2]), g[3] - phase));
        Vec4 a = premul(in.Color), c = premul(in.Color2);
        return {a[0] * cov + c[0] * (1 - cov), a[1] * cov + c[1] * (1 - cov), a[2] * cov + c[2] * (1 - cov),
                a[3] * cov + c[3] * (1 - cov)};
      }
      case 4:
      case 5: {
        float dx = g[2] - g[0], dy = g[3] - g[1];
        // t is not clamped here, as stopsAt holds the end colours outside the range.
        return stopsAt(in, ((px - g[0]) * dx + (py - g[1]) * dy) / std::max(dx * dx + dy * dy, 0.0001f), kind == 5);
      }
      case 6:
      case 7: {
        // The angle starts at the top and runs clockwise, less the start angle g[2], in turns: the
        // factor is 1 / 2π. A point straight right of the centre gives 0.25 with no start angle,
        // and the floor below wraps negative values.
        float u = float((std::atan2(double(px - g[0]), -double(py - g[1])) - g[2]) * 0.15915494309189535);
        return stopsAt(in, u - std::floor(u), kind == 7);
      }
      case 8:
      case 9:
        return stopsAt(in, std::hypot(px - g[0], py - g[1]) / std::max(g[2], 0.0001f), kind == 9);
      default:
        return premul(in.Color);
    }
  }

  // The dash pattern of the GPU (with its guard for whole numbers of periods).
  static float dash(const Instance& in, float px, float py) {
    // For a fill, UV holds the border widths in the order top, right, bottom, left.
    const Vec4& w = in.UV;
    float qx = px - in.Rect[0], qy = py - in.Rect[1], W = in.Rect[2], H = in.Rect[3];
    auto norm = [](float d, float width) { return width <= 0 ? 1e9f : d / width; };
    // Distances are measured in border widths, so a corner is split along its mitre. A side
    // without a border gets a huge value and loses to any side that has one.
    const float n[4] = {norm(qy, w[0]), norm(W - qx, w[1]), norm(H - qy, w[2]), norm(qx, w[3])};
    int e = 0;
    for (int i = 1; i < 4; i++) {
      if (n[i] < n[e]) e = i;
    }
    // Positions run clockwise along the sides: rightwards on top, down on the right, leftwards at
    // the bottom, up on the left.
    const float length[4] = {W, H, W, H}, pos[4] = {qx, qy, W - qx, H - qy};
    float bw = w[size_t(e)], L = length[e];
    if (!(bw > 0)) return 1;
    // Dashes and gaps are about three widths long, and a side begins and ends with a dash. For L =
    // 100 and a width of 2, 9 dashes and 8 gaps share the side, each 100 / 17 ≈ 5.9 long.
    float cnt = std::max(1.0f, std::floor((L / (3 * bw) + 1) * 0.5f + 0.5f));
    float period = 6 * bw;
    // For L = 96 and a period of 12 the count is 9; if rounding had given 8, 8 × 12 ≤ 96 would
    // bring it back to 9, so the pattern does not flip at whole periods.
    if (cnt * period <= L) cnt += 1;
    if ((cnt - 1) * period > L) cnt -= 1;
    float seg = L / (2 * cnt - 1);
    float k = std::floor(pos[e] / seg), f = pos[e] - k * seg, edge = std::min(f, seg - f);
    // Even segments are dashes and odd ones gaps; the distance to the nearest end gives a one
    // pixel ramp.
    return sat(0.5f + (std::fmod(k, 2.0f) == 0 ? edge : -edge));
  }

  // The blurred box of a shadow at p relative to the box's centre.
  static float blurredBox(float x, float y, float hw, float hh, float R, bool continuous, float sigma) {
    // Integrates the Gaussian vertically with four midpoint samples, limited to three sigma and to
    // the box. For y = 0, hh = 50 and sigma = 10 the samples lie at ±7.5 and ±22.5. Far above or
    // below the box the range is empty and the sum 0. sigma must be positive, which the caller
    // checks.
    float low = std::min(std::max(-3 * sigma, y - hh), y + hh), high = std::min(std::max(3 * sigma, y - hh), y + hh);
    float step = (high - low) / 4, sum = 0, k = std::sqrt(0.5f) / sigma;
    raster::contCorner cc;
    if (continuous) cc = raster::newContCorner(R, R, R, 2 * hw, 2 * hh);
    for (int i = 0; i < 4; i++) {
      float yy = low + (float(i) + 0.5f) * step, off = std::fabs(y - yy);
      // Half the width of the box in the sampled row, which shrinks inside the corners.
      float c = hw;
      if (continuous) {
        if (hh - off < cc.e) c = hw - cc.inset(hh - off).first;
      } else {
        float delta = std::min(hh - R - off, 0.0f);
        // With hw = 50, R = 10, hh = 30 and a row 26 from the centre, delta is -6 and the half
        // width 40 + 8 = 48.
        c = hw - R + std::sqrt(std::max(0.0f, R * R - delta * delta));
      }
      // Horizontally the blur of a straight span has a closed form, the difference of two error
      // functions, so no sampling is needed.
      sum += raster::gaussian(yy, sigma) * step * 0.5f * (raster::erfApprox((x + c) * k) - raster::erfApprox((x - c) * k));
    }
    return sum;
  }

  // Mixes the four texels around (u, v). The clamp keeps neighbours outside the rectangle from
  // bleeding in, and its upper bound is raised where the rectangle is narrower than a texel, since
  // std::clamp needs ordered bounds. Sources with one byte per texel fill just the first
  // component.
  static Vec4 bilinear(const uint8_t* pix, int w, int h, int bpp, float u, float v, float x0, float y0, float x1, float y1) {
    // Coordinates in texels, clamped to the rectangle inset by half a texel.
    u = std::clamp(u, x0 + 0.5f, std::max(x0 + 0.5f, x1 - 0.5f));
    v = std::clamp(v, y0 + 0.5f, std::max(y0 + 0.5f, y1 - 0.5f));
    // Texel centres lie at halves: u = 2.5 gives index 2 with no share of texel 3.
    float fu = u - 0.5f, fv = v - 0.5f, iu = std::floor(fu), iv = std::floor(fv), tx = fu - iu, ty = fv - iv;
    Vec4 out{};
    const int xs[2] = {std::clamp(int(iu), 0, w - 1), std::clamp(int(iu) + 1, 0, w - 1)};
    const int ys[2] = {std::clamp(int(iv), 0, h - 1), std::clamp(int(iv) + 1, 0, h - 1)};
    const float wt[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    for (int k = 0; k < 4; k++) {
      const uint8_t* p = pix + (size_t(ys[k / 2]) * w + xs[k % 2]) * bpp;
      for (int c = 0; c < std::min(bpp, 4); c++) out[size_t(c)] += wt[k] * float(p[c]) / 255;
    }
    return out;
  }

  Vec4 sampleAtlas(const scene::Atlas* a, const Instance& in, float tu, float tv) const {
    if (a == nullptr) return {};
    // A flipped image or glyph has its UV corners swapped, so the bounds are put in order first.
    float x0 = std::min(in.UV[0], in.UV[2]) * float(a->W), x1 = std::max(in.UV[0], in.UV[2]) * float(a->W);
    float y0 = std::min(in.UV[1], in.UV[3]) * float(a->H), y1 = std::max(in.UV[1], in.UV[3]) * float(a->H);
    return bilinear(a->Pix.data(), a->W, a->H, a->BPP, tu * float(a->W), tv * float(a->H), x0, y0, x1, y1);
  }

  Vec4 sampleImage(const scene::Image* img, const Instance& in, float tu, float tv, float du, float dv) const {
    if (img == nullptr || img->Pix.size() < size_t(4) * img->W * img->H) return {};
    float W = float(img->W), H = float(img->H);
    if (in.Params[2] > 0.5f) {
      auto snap = [](float uv, float size, float d) {
        float tc = uv * size - 0.5f, i = std::floor(tc);
        // Narrows the blend between two texels to about one screen pixel, so enlarged images keep
        // crisp texels. At four times the size, d × size is 0.25 and a fraction of 0.6 becomes
        // 0.9. At natural size or below the fraction is unchanged, which is plain bilinear
        // sampling.
        float f = sat((tc - i - 0.5f) / std::clamp(d * size, 1e-5f, 1.0f) + 0.5f);
        return (i + f + 0.5f) / size;
      };
      tu = snap(tu, W, du), tv = snap(tv, H, dv);
    }
    float x0 = std::min(in.UV[0], in.UV[2]) * W, x1 = std::max(in.UV[0], in.UV[2]) * W;
    float y0 = std::min(in.UV[1], in.UV[3]) * H, y1 = std::max(in.UV[1], in.UV[3]) * H;
    return bilinear(img->Pix.data(), img->W, img->H, 4, tu * W, tv * H, x0, y0, x1, y1);
  }
};

// drawn marks a pixel whose clip and opacity are already applied, as for subpixel text with an
// alpha per channel; other kinds leave it false and are finished after the switch.
struct pixelOut {
  Vec4 c{}, a{};  // premultiplied colour, per-channel source alpha
  bool drawn = false;
};

}  // namespace

// Clears the image to the scene's colour, then draws the batches in order, each instance blended
// over the 8-bit result of those before it. Batches with an effect are not evaluated here and
// leave the pixels as they are.
void Rasterise(raster::Image& dst, const scene::View& s, const Builder& b, const TextureLookup& textures) {
  const scene::Scene& sc = *s.Scene;
  const scene::Color cl = sc.Clear;
  float ca = float(cl.A) / 255;
  for (int y = 0; y < dst.H; y++) {
    uint8_t* row = dst.Row(y);
    for (int x = 0; x < dst.W; x++) {
      // The clear colour is stored premultiplied, in the order blue, green, red, alpha.
      row[4 * x] = raster::to8(float(cl.B) / 255 * ca), row[4 * x + 1] = raster::to8(float(cl.G) / 255 * ca);
      row[4 * x + 2] = raster::to8(float(cl.R) / 255 * ca), row[4 * x + 3] = raster::to8(ca);
    }
  }
  shading sh{s, b, textures, b.Wide};
  const Scissor frame{0, 0, dst.W, dst.H};
  for (const Batch& bt : b.Batches) {
    if (bt.Count == 0 || bt.Effect != nullptr) continue;
    // The batch's scissor is limited to the image, so the loops below cannot write outside it.
    Scissor sc2 = bt.Scissor.Intersect(frame);
    if (sc2.Empty()) continue;
    const scene::Image* image = bt.Image ? textures(bt.Image) : nullptr;
    const scene::Image* mask = bt.ClipMask ? textures(bt.ClipMask) : nullptr;
    for (int i = bt.Start; i < bt.Start + bt.Count; i++) {
      const Instance& in = b.Instances[size_t(i)];
      int kind = int(in.Params[0] + 0.5f);
      bool transformed = in.Transform0[3] > 0.5f;
      scene::Affine m;
      if (transformed) {
        m = scene::Projective(in.Transform0[0], in.Transform1[0], in.Transform0[1], in.Transform1[1], in.Transform0[2],
                              in.Transform1[2], in.Transform2[0], in.Transform2[1]);
      }
      const auto inverse = m.Inverse();
      // A transform without an inverse flattens the instance, and there is no way back from pixels
      // to local points.
      if (!inverse.second) continue;
      const scene::Affine& inv = inverse.first;
      float sigma = kind == KindShadow ? in.Params[2] : 0;
      // Room for what lies outside the rectangle: one unit for the soft edge, and three sigma more
      // for a shadow, so sigma 4 grows the quad by 13.
      float grow = (kind == KindFill || kind > 5) ? 1 : kind == KindShadow ? 3 * sigma + 1 : 0;
      scene::Rect R = vecRect(in.Rect);
      scene::Rect quad{R.X - grow, R.Y - grow, R.W + 2 * grow, R.H + 2 * grow};
      if (transformed) {
        // One pixel's reach through the map's Jacobian, at the largest of the corners.
        float extra = 0;
        for (int k = 0; k < 4; k++) {
          float lx = k & 1 ? quad.X + quad.W : quad.X, ly = k & 2 ? quad.Y + quad.H : quad.Y;
          // Under perspective a corner may lie behind the viewer, where the map has no usable
          // value.
          if (m.W(lx, ly) <= 0) continue;
          auto [ax, ay] = inv.VectorAt(m.Point(lx, ly).first, m.Point(lx, ly).second, 1, 0);
          auto [bx, by] = inv.VectorAt(m.Point(lx, ly).first, m.Point(lx, ly).second, 0, 1);
          // If the transform halves the size, one screen pixel covers two local units, so the quad
          // grows by 2 on each side. Without this, shrunken shapes would lose their soft edge.
          extra = std::max({extra, std::fabs(ax) + std::fabs(bx), std::fabs(ay) + std::fabs(by)});
        }
        quad = {quad.X - extra, quad.Y - extra, quad.W + 2 * extra, quad.H + 2 * extra};
      }
      // The bounding box only limits the loop; for a rotated quad, the Contains test below rejects
      // the pixels in its corners.
      scene::IntRect qb = scene::Outward(m.Bounds(quad));
      Scissor area = sc2.Intersect({qb.Min.X, qb.Min.Y, qb.Max.X, qb.Max.Y});
      if (area.Empty()) continue;
      shape outer = raster::newShape(R, vecRadii(in.Radii));
      auto localCov = [&](const shape& sp, float fx, float fy) {
        return transformed ? raster::transformedCoverage(sp, m, inv, fx, fy) : raster::coverage(sp, fx, fy);
      };
      for (int y = area.Top; y < area.Bottom; y++) {
        uint8_t* row = dst.Row(y);
        for (int x = area.Left; x < area.Right; x++) {
          float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
          const auto local = inv.Point(fx, fy);
          const float px = local.first, py = local.second;
          if (transformed && (m.Perspective() && m.W(px, py) <= 0)) continue;
          if (!quad.Contains(px, py)) continue;
          // Clip coverage by mode.
          float mode = in.Transform1[3], clipCov = 1;
          auto maskAt = [&](float ox, float oy, float w, float h) {
            // A mask that cannot be found hides the content instead of showing it unclipped.
            if (mask == nullptr || mask->W <= 0 || mask->H <= 0) return 0.0f;
            float u = (fx - ox) / w * float(mask->W), v = (fy - oy) / h * float(mask->H);
            return shading::bilinear(mask->Pix.data(), mask->W, mask->H, 4, u, v, 0, 0, float(mask->W), float(mask->H))[3];
          };
          // Modes: 3 is no clip, 0 a rounded rectangle in screen space, 1 a mask stretched over
          // Clip, and 2 a rectangle in the instance's local space times a mask whose place is held
          // in ClipRadii.
          if (mode >= 2.5f) {
            clipCov = 1;
          } else if (mode < 0.5f) {
            clipCov = raster::coverage(raster::newShape(vecRect(in.Clip), vecRadii(in.ClipRadii)), fx, fy);
          } else if (mode < 1.5f) {
            clipCov = maskAt(in.Clip[0], in.Clip[1], in.Clip[2], in.Clip[3]);
          } else {
            clipCov = localCov(raster::newShape(vecRect(in.Clip), {}), fx, fy) *
                      maskAt(in.ClipRadii[0], in.ClipRadii[1], in.ClipRadii[2], in.ClipRadii[3]);
          }
          float tu = in.UV[0] + (px - R.X) / R.W * (in.UV[2] - in.UV[0]);
          float tv = in.UV[1] + (py - R.Y) / R.H * (in.UV[3] - in.UV[1]);
          float glyphCov = transformed ? localCov(outer, fx, fy) : 1;
          float opacity = in.Params[3];
          Vec4 res{};
          pixelOut out;
          switch (kind) {
            case KindFill: {
              float oc = localCov(outer, fx, fy);
              // Bit 1 dashes the border. Bit 2 moves the paint from the fill to the border, and
              // the fill is then the plain Color.
              int flags = int(in.Params[1] + 0.5f);
              Vec4 pc = sh.paint(in, px, py);
              Vec4 base = (flags & 2) ? premul(in.Color) : pc;
              for (int c = 0; c < 4; c++) res[size_t(c)] = base[size_t(c)] * oc;
              const Vec4& w = in.UV;
              if (w[0] > 0 || w[1] > 0 || w[2] > 0 || w[3] > 0) {
                // The inner edge follows from the border widths: a 100×40 box with 2 on each side
                // leaves 96×36. If nothing is left, the border covers the whole shape.
                scene::Rect ir{R.X + w[3], R.Y + w[0], R.W - w[1] - w[3], R.H - w[0] - w[2]};
                float ic = ir.Empty() ? 0 : localCov(raster::newShape(ir, vecRadii(in.Inner)), fx, fy);
                // The border is what the outer shape covers and the inner one does not, so both
                // soft edges come from the two coverages.
                float bc = sat(oc - ic);
                if (flags & 1) bc *= shading::dash(in, px, py);
                Vec4 bcol = (flags & 2) ? Vec4{pc[0] * in.Border[0] * in.Border[3], pc[1] * in.Border[1] * in.Border[3],
                                               pc[2] * in.Border[2] * in.Border[3], pc[3] * in.Border[3]}
                                        : premul(in.Border);
                // The border is laid over the fill by source-over, both premultiplied.
                for (int c = 0; c < 4; c++) res[size_t(c)] = bcol[size_t(c)] * bc + res[size_t(c)] * (1 - bcol[3] * bc);
              }
              break;
            }
            case KindShadow: {
              auto blurred = [&](const scene::Rect& box, const Vec4& radii) {
                shape bs = raster::newShape(box, vecRadii(radii));
                if (sigma <= 0) return localCov(bs, fx, fy);
                // A negative radius marks a continuous corner, so the size is its absolute value
                // and the sign is tested separately.
                float Rr = 0;
                for (float v : radii) Rr = std::max(Rr, std::fabs(v));
                return shading::blurredBox(px - (box.X + box.W / 2), py - (box.Y + box.H / 2), box.W / 2, box.H / 2, Rr,
                                           anyNegative(radii), sigma);
              };
              float v;
              // For a shadow, UV is a second rectangle with its radii in Inner, not texture
              // coordinates.
              bool hasUV = in.UV[2] > 0 && in.UV[3] > 0;
              // An inner shadow fills the shape except for the blurred hole. An outer one is the
              // blurred box with the second shape cut out sharply, so it does not show through
              // what casts it.
              if (in.Params[1] > 0.5f) {
                float hole = hasUV ? blurred(vecRect(in.UV), in.Inner) : 0.0f;
                v = localCov(outer, fx, fy) * (1 - hole);
              } else {
                v = blurred(R, in.Radii);
                if (hasUV) v *= 1 - localCov(raster::newShape(vecRect(in.UV), vecRadii(in.Inner)), fx, fy);
              }
              res = premul(in.Color);
              for (float& c : res) c *= v;
              break;
            }
            case KindMaskGlyph: {
              Vec4 c = sh.paint(in, px, py);
              float msk = sh.sampleAtlas(sc.MaskAtlas, in, tu, tv)[0];
              // The text coverage depends on the straight text colour, so alpha is divided out,
              // with black standing in at zero alpha.
              std::array<float, 3> st = c[3] > 0 ? std::array<float, 3>{c[0] / c[3], c[1] / c[3], c[2] / c[3]}
                                                 : std::array<float, 3>{0, 0, 0};
              float t = scene::TextCoverage(msk, st, in.Inner[0], in.Inner[1], in.Radii) * glyphCov;
              for (int k = 0; k < 4; k++) res[size_t(k)] = c[size_t(k)] * t;
              break;
            }
            case KindColorGlyph: {
              Vec4 t = sh.sampleAtlas(sc.ColorAtlas, in, tu, tv);
              // Colour glyphs bring their own colours; of Color only the alpha applies.
              for (int k = 0; k < 4; k++) res[size_t(k)] = t[size_t(k)] * in.Color[3] * glyphCov;
              break;
            }
            case KindImage: {
              auto [dux, duy] = inv.VectorAt(fx, fy, 1, 0);
              auto [dvx, dvy] = inv.VectorAt(fx, fy, 0, 1);
              // The share of the texture that one screen pixel spans. An unscaled rectangle 80
              // wide showing the whole image gives 1 / 80, which is 0.25 texels for an image 20
              // wide.
              float du = (std::fabs(dux) + std::fabs(dvx)) / R.W * std::fabs(in.UV[2] - in.UV[0]);
              float dv = (std::fabs(duy) + std::fabs(dvy)) / R.H * std::fabs(in.UV[3] - in.UV[1]);
              Vec4 c = sh.sampleImage(image, in, tu, tv, du, dv);
              if (in.Params[1] > 0.5f) {
                // Grey by the Rec. 709 luma weights. The colour is premultiplied and alpha is
                // kept, so the result stays premultiplied.
                float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
                c = {l, l, l, c[3]};
              }
              Vec4 tint = premul(in.Color);
              float cov = localCov(outer, fx, fy);
              for (int k = 0; k < 4; k++) res[size_t(k)] = c[size_t(k)] * tint[size_t(k)] * cov;
              break;
            }
            case KindSubpixel: {
              Vec4 c = sh.paint(in, px, py);
              Vec4 t = sh.sampleAtlas(sc.ColorAtlas, in, tu, tv);
              std::array<float, 3> st = c[3] > 0 ? std::array<float, 3>{c[0] / c[3], c[1] / c[3], c[2] / c[3]}
                                                 : std::array<float, 3>{0, 0, 0};
              // Under a transform the three samples no longer line up with the screen's subpixels,
              // so their mean is used as one coverage for the four channels.
              if (transformed) {
                float r1 = scene::TextCoverage((t[0] + t[1] + t[2]) / 3, st, in.Inner[0], in.Inner[1], in.Radii) * glyphCov;
                for (int k = 0; k < 4; k++) res[size_t(k)] = c[size_t(k)] * r1;
                break;
              }
              auto a = scene::SubpixelCoverage({t[0], t[1], t[2]}, st, in.Inner[0], in.Inner[1], in.Radii);
              float w3[3];
              // Clip and opacity go into the weights here because the blend needs them in each
              // channel's alpha; drawn then keeps them from being applied twice.
              for (int k = 0; k < 3; k++) w3[k] = a[size_t(k)] * c[3] * clipCov * opacity;
              float mean = (w3[0] + w3[1] + w3[2]) / 3;
              out.c = {st[0] * w3[0], st[1] * w3[1], st[2] * w3[2], mean};
              out.a = {w3[0], w3[1], w3[2], mean};
              out.drawn = true;
              break;
            }
            default:
              break;
          }
          if (!out.drawn) {
            for (float& c : res) c *= clipCov * opacity;
            out.c = res, out.a = {res[3], res[3], res[3], res[3]};
          }
          uint8_t* p = row + 4 * size_t(x);
          // Target order blue, green, red, alpha.
          const int ch[4] = {2, 1, 0, 3};
          for (int k = 0; k < 4; k++) {
            float d = float(p[k]) / 255, src = out.c[size_t(ch[k])], sa = out.a[size_t(ch[k])];
            // A hole scales down what is there and adds nothing, an opaque batch replaces it, and
            // the rest is source-over. With d = 0.8, src = 0.2 and sa = 0.5 the results are 0.4,
            // 0.2 and 0.6.
            float v = bt.Hole ? d * (1 - sa) : bt.Opaque ? src : src + d * (1 - sa);
            p[k] = raster::to8(v);
          }
        }
      }
    }
  }
}

}  // namespace vexa::gpu
