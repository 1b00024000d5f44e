/*
 * Turns an op's paint into a premultiplied colour for each pixel. newPainter and borderPainter do
 * the set-up once per op, premultiplying colours by opacity and, for Oklab paints, converting them
 * ahead of time. painter::at then works out a position along the gradient for the sample point and
 * mixes there, going through stopsAt for paints with stops and through labMix for Oklab ones.
 * Sampling changes nothing in the painter. The dash and border helpers at the end work from their
 * arguments alone.
 */
#include "vexa/internal/raster/paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexa::raster {
namespace {

Lab scaled(const Lab& l, float k) { return {l[0] * k, l[1] * k, l[2] * k}; }

// Mixes two premultiplied Oklab colours of the given mixed alpha back to premultiplied sRGB.
Vec4 labMix(const Lab& a, const Lab& b, float k, float alpha) {
  // The inputs are weighted by their own alphas, so dividing by the mixed alpha gives a straight
  // colour. Opaque red halfway to fully transparent has alpha 0.5 and lab 0.5·red / 0.5, still
  // pure red. Zero alpha must leave before that division.
  if (alpha <= 0) return {};
  Lab lab = {((1 - k) * a[0] + k * b[0]) / alpha, ((1 - k) * a[1] + k * b[1]) / alpha,
             ((1 - k) * a[2] + k * b[2]) / alpha};
  Lab rgb = fromOklab(lab);
  // An Oklab mix can fall outside the sRGB gamut; clamping before the multiply keeps each channel
  // at or below alpha, as premultiplied colour requires.
  return {std::clamp(rgb[0], 0.0f, 1.0f) * alpha, std::clamp(rgb[1], 0.0f, 1.0f) * alpha,
          std::clamp(rgb[2], 0.0f, 1.0f) * alpha, alpha};
}

// Sets p in place: a painter is over a kilobyte, and a copy of one moves all of it.
void setPainter(painter& p, const scene::Op& op, float opacity, std::span<const scene::Stop> stops) {
  p.paint = op.Paint;
  p.c1 = op.Color.Premul(opacity);
  p.c2 = op.Color2.Premul(opacity);
  p.g = op.Gradient;
  p.ox = op.Rect.X, p.oy = op.Rect.Y;
  if (op.Paint == scene::PaintOklab) {
    p.lab1 = scaled(scene::Oklab(op.Color), p.c1[3]);
    p.lab2 = scaled(scene::Oklab(op.Color2), p.c2[3]);
  }
  if (scene::HasStops(op.Paint)) {
    int a = op.Stops[0], e = op.Stops[1];
    // A range that is empty, reversed or beyond the shared stops adds nothing; with no stops,
    // stopsAt gives transparent and visible() is false.
    if (0 <= a && a < e && size_t(e) <= stops.size()) {
      int end = std::min(a + scene::MaxStops, e);
      for (int i = a; i < end; i++) {
        const scene::Stop& s = stops[size_t(i)];
        paintStop& ps = p.stops[p.nstops++];
        ps.c = s.Color.Premul(opacity);
        ps.lab = scaled(scene::Oklab(s.Color), ps.c[3]);
        ps.at = s.At;
      }
    }
  }
}

}  // namespace

painter newPainter(const scene::Op& op, float opacity, std::span<const scene::Stop> stops) {
  painter p;
  setPainter(p, op, opacity, stops);
  return p;
}

painters borderPainter(const scene::Op& op, float opacity, std::span<const scene::Stop> stops) {
  painters out;
  // The op carries one paint: either the border takes it and the fill falls back to the plain
  // colour, or the fill takes it and hasBorder is left alone.
  if (op.BorderPaint) {
    setPainter(out.border, op, opacity, stops);
    out.hasBorder = true;
    out.fill.paint = scene::PaintSolid;
    out.fill.c1 = op.Color.Premul(opacity);
  } else {
    setPainter(out.fill, op, opacity, stops);
  }
  return out;
}

bool painter::visible() const {
  if (scene::HasStops(paint)) {
    for (int i = 0; i < nstops; i++) {
      if (stops[i].c[3] > 0) return true;
    }
    return false;
  }
  return c1[3] > 0 || (paint != scene::PaintSolid && c2[3] > 0);
}

Vec4 painter::stopsAt(float t) const {
  if (nstops == 0) return {};
  if (t <= stops[0].at) return stops[0].c;
  if (t >= stops[nstops - 1].at) return stops[nstops - 1].c;
  // Finds the first stop beyond t, which relies on ascending positions. Where two stops share a
  // position, t exactly there takes the later one, giving a hard edge.
  int i = 1;
  while (i < nstops - 1 && !(t < stops[i].at)) i++;
  const paintStop& a = stops[i - 1];
  const paintStop& b = stops[i];
  float k = std::clamp((t - a.at) / std::max(b.at - a.at, 0.000001f), 0.0f, 1.0f);
  float alpha = (1 - k) * a.c[3] + k * b.c[3];
  if (paint == scene::PaintLinearStopsOklab || paint == scene::PaintConicOklab ||
      paint == scene::PaintRadialOklab) {
    return labMix(a.lab, b.lab, k, alpha);
  }
  return {(1 - k) * a.c[0] + k * b.c[0], (1 - k) * a.c[1] + k * b.c[1], (1 - k) * a.c[2] + k * b.c[2], alpha};
}

Vec4 painter::at(float px, float py) const {
  switch (paint) {
    case scene::PaintSolid:
      return c1;
    case scene::PaintStripes: {
      float s = (px - ox) * g[0] + (py - oy) * g[1];
      // Wraps s into one period of length g[3], also for negative s. The first g[2] of it is c1
      // and the remainder c2.
      float p = s - g[3] * std::floor(s / g[3]);
      // Signed distance to the nearest stripe edge, negative inside c1. With g[2] = 4 and g[3] =
      // 10, p = 2 gives -2 and full c1, p = 4 gives 0 and an even mix, and p = 9.75 gives 0.25 and
      // a quarter of c1, easing into the next period.
      float d = std::min(std::max(-p, p - g[2]), g[3] - p);
      float f = std::clamp(0.5f - d, 0.0f, 1.0f);
      return {f * c1[0] + (1 - f) * c2[0], f * c1[1] + (1 - f) * c2[1], f * c1[2] + (1 - f) * c2[2],
              f * c1[3] + (1 - f) * c2[3]};
    }
    case scene::PaintLinearStops:
    case scene::PaintLinearStopsOklab: {
      float dx = g[2] - g[0], dy = g[3] - g[1], L = dx * dx + dy * dy;
      return stopsAt(((px - g[0]) * dx + (py - g[1]) * dy) / std::max(L, 0.0001f));
    }
    case scene::PaintConic:
    case scene::PaintConicOklab:
      return stopsAt(conicT(px - g[0], py - g[1], g[2]));
    case scene::PaintRadial:
    case scene::PaintRadialOklab: {
      float dx = px - g[0], dy = py - g[1];
      return stopsAt(std::sqrt(dx * dx + dy * dy) / std::max(g[2], 0.0001f));
    }
    default: {
      float dx = g[2] - g[0], dy = g[3] - g[1], L = dx * dx + dy * dy;
      // Coinciding end points give t = 0, so the whole area is c1.
      float t = L <= 0 ? 0 : std::clamp(((px - g[0]) * dx + (py - g[1]) * dy) / std::max(L, 0.0001f), 0.0f, 1.0f);
      float alpha = (1 - t) * c1[3] + t * c2[3];
      if (paint == scene::PaintLinear) {
        return {(1 - t) * c1[0] + t * c2[0], (1 - t) * c1[1] + t * c2[1], (1 - t) * c1[2] + t * c2[2], alpha};
      }
      return labMix(lab1, lab2, t, alpha);
    }
  }
}

float conicT(float dx, float dy, float angle) {
  // Zero points up and turns clockwise with y downwards: for angle 0, a point to the right gives
  // 0.25, and one to the left gives -0.25, which the floor wraps to 0.75.
  double a = std::atan2(double(dx), double(-dy));
  float u = float((a - double(angle)) / (2 * std::numbers::pi));
  return u - std::floor(u);
}

float toSRGB(float c) {
  if (c <= 0.0031308f) return 12.92f * c;
  return float(1.055 * std::pow(double(std::max(c, 0.0f)), 1 / 2.4) - 0.055);
}

Lab fromOklab(const Lab& lab) {
  float L = lab[0], a = lab[1], b = lab[2];
  float l = L + 0.3963377774f * a + 0.2158037573f * b;
  float m = L - 0.1055613458f * a - 0.0638541728f * b;
  float s = L - 0.0894841775f * a - 1.2914855480f * b;
  // Cubing undoes Oklab's cube root; the matrix below then gives linear sRGB, which toSRGB encodes
  // without limiting it to 0..1.
  l = l * l * l, m = m * m * m, s = s * s * s;
  return {toSRGB(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s),
          toSRGB(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s),
          toSRGB(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s)};
}

float dash(const scene::Rect& r, const scene::Radii& w, float px, float py) {
  float qx = px - r.X, qy = py - r.Y;
  // Distances are measured in border widths, so corners split between sides along the diagonal of
  // their two widths. Sides without width get a huge value and lose to real ones.
  auto norm = [](float d, float width) { return width <= 0 ? 1e9f : d / width; };
  const float n[4] = {norm(qy, w[0]), norm(r.W - qx, w[1]), norm(r.H - qy, w[2]), norm(qx, w[3])};
  int e = 0;
  for (int i = 1; i < 4; i++) {
    if (n[i] < n[e]) e = i;
  }
  const float length[4] = {r.W, r.H, r.W, r.H};
  const float pos[4] = {qx, qy, r.W - qx, r.H - qy};
  float bw = w[e];
  if (!(bw > 0) || !(length[e] > 0)) return 1;
  // An edge holds n dashes and n - 1 gaps of equal length, so it starts and ends on a dash. Length
  // 100 and width 4 give floor(5.17) = 5 dashes, hence 9 segments of about 11.1, near three widths
  // each.
  int dashes = std::max(1, scene::SatInt(std::floor((length[e] / (3 * bw) + 1) * 0.5f + 0.5f)));
  // In floats: a hairline border on a long edge has more dashes than half the ints.
  float seg = length[e] / (2 * float(dashes) - 1);
  float k = std::floor(pos[e] / seg);
  float f = pos[e] - k * seg;
  float ed = std::min(f, seg - f);
  // Even segments are dashes; the half-pixel ramp below softens their ends.
  float s = std::fmod(k, 2.0f) == 0 ? -ed : ed;
  return std::clamp(0.5f - s, 0.0f, 1.0f);
}

Vec4 borderAt(const painter* bp, const Vec4& border, scene::Color c, float px, float py) {
  if (bp == nullptr) return border;
  Vec4 p = bp->at(px, py);
  // The border colour tints the paint: its channels and alpha scale the premultiplied sample, so
  // opaque white leaves it unchanged.
  float ca = float(c.A) / 255;
  return {p[0] * float(c.R) / 255 * ca, p[1] * float(c.G) / 255 * ca, p[2] * float(c.B) / 255 * ca, p[3] * ca};
}

}  // namespace vexa::raster
