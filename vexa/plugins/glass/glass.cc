/*
 * Builds two backdrop effects on first use and evaluates them point by point on the CPU. In both
 * evaluators Begin copies the op's parameters into members and Color then only reads them, so
 * Begin has to run first. Glass bends the sample point, tones, tints and lights the rim, in that
 * order; blur weighs the point, samples, tones and covers. The remaining functions derive the
 * numbers and the outline for painting a scroll edge.
 */
#include "vexa/plugins/glass/glass.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/embed.h"

namespace vexa::glass {

const base::embed::FS& shaderFiles();

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

// A name that cannot be read gives an empty string, so a missing shader shows up as empty source,
// not as an error here.
std::string source(std::string_view name) {
  auto s = shaderFiles().Read(name);
  return s ? std::string(*s) : std::string();
}

scene::Effect makeEffect(std::string name, std::function<std::unique_ptr<scene::EffectPixels>()> cpu) {
  scene::Effect e;
  e.Name = name;
  e.Backdrop = true;
  // No precompiled library is built here: with no sum the renderer compiles the source.
  e.Metal.Source = source("shaders/" + name + ".metal");
  e.HLSL.Source = source("shaders/" + name + ".hlsl");
  e.GLSL = source("shaders/" + name + ".glsl");
  e.Pixels = std::move(cpu);
  return e;
}

}  // namespace

const scene::Effect& glassEffect() {
  static const scene::Effect e = makeEffect("glass", [] { return std::make_unique<pixels>(); });
  return e;
}

const scene::Effect& blurEffect() {
  static const scene::Effect e = makeEffect("blur", [] { return std::make_unique<blurPixels>(); });
  return e;
}

// b and a, divided by their length, are the sine and cosine of the surface's angle. Snell's law
// gives st = s / 1.5, and the return value is the tangent of the difference of the two angles. At
// t = 0, s is 1 and c is 0, which leaves ct / st = 0.745 / 0.667 = 1.118, the divisor, hence 1.
float lens(float t, float bezel) {
  if (bezel <= 0 || t >= bezel) return 0;
  float u = 1 - std::max(t, 0.0f) / bezel;
  float v = 1 - u * u * u * u;
  float a = std::sqrt(v * std::sqrt(v)), b = u * u * u;
  float n = std::sqrt(a * a + b * b);
  float s = b / n, c = a / n;
  float st = s / 1.5f, ct = std::sqrt(1 - st * st);
  return ((s * ct - c * st) / (c * ct + s * st)) / 1.118034f;
}

void pixels::Begin(const scene::EffectOp& op, const scene::Rect& r, const scene::Radii& rad) {
  const auto& p = op.Params;
  m.blur = op.Blur;
  m.bezel = p[0][0], m.refraction = p[0][1], m.rim = p[0][2], m.rimWidth = p[0][3];
  m.tint = p[1];
  m.low = p[2][0], m.high = p[2][1], m.curve = p[2][2], m.saturation = p[2][3];
  m.light = {p[3][0], p[3][1]};
  m.wideTint = p[4];
  lx = p[3][0], ly = p[3][1];
  rect = r;
  radii = rad;
  toneLinear = m.curve == 1;
  // Filled once per op to spare a pow per pixel: with curve 2, entry 512 is 1 - 0.5² = 0.75. A
  // linear curve leaves the table untouched, and tone then skips it.
  if (!toneLinear) {
    for (int i = 0; i <= toneSteps; i++) {
      toneTable[size_t(i)] = 1 - std::pow(1 - float(i) / toneSteps, m.curve);
    }
  }
}

std::array<float, 2> pixels::normal(float x, float y) const {
  float hx = rect.W / 2, hy = rect.H / 2;
  float qx = x - (rect.X + hx), qy = y - (rect.Y + hy);
  float r = qx < 0 && qy < 0 ? radii[0] : qx < 0 ? radii[3] : qy < 0 ? radii[1] : radii[2];
  // Half as large again as the given radius, so the direction turns over a longer stretch; the cap
  // keeps the corner areas within half the box.
  r = std::min({1.5f * std::fabs(r), hx, hy});
  float ax = std::fabs(qx) - (hx - r), ay = std::fabs(qy) - (hy - r);
  if (ax > 0 || ay > 0) {
    float mx = std::max(ax, 0.0f), my = std::max(ay, 0.0f), l = std::hypot(mx, my);
    return {sign(qx) * mx / l, sign(qy) * my / l};
  }
  if (ay < ax) return {sign(qx), 0};
  return {0, sign(qy)};
}

std::array<float, 3> pixels::tone(std::array<float, 3> c) const {
  float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  float v = clamp01(l);
  if (!toneLinear) {
    // Lightness 1 would give index 1024 and read past the table at i + 1. Capped at 1023, it
    // interpolates with fraction 1 and lands on the last entry. The literals have to follow
    // toneSteps.
    int i = std::min(int(1024 * v), 1023);
    float a = toneTable[size_t(i)], b = toneTable[size_t(i) + 1];
    v = a + (b - a) * (1024 * v - float(i));
  }
  float t = m.low + (m.high - m.low) * v;
  for (float& ci : c) ci = clamp01(t + m.saturation * (m.high - m.low) * (ci - l));
  return c;
}

scene::Vec4 pixels::Color(float x, float y, const scene::BackdropImage* b) const {
  float t = std::max(-scene::SDRoundRect(rect, radii, x, y), 0.0f);
  std::array<float, 2> n{0, 0};
  // Taken before the point is bent, because the rim needs the normal at the pixel itself.
  if (t < m.bezel || t < 3 * m.rimWidth) n = normal(x, y);
  if (t < m.bezel) {
    float k = m.refraction * lens(t, m.bezel);
    x -= n[0] * k, y -= n[1] * k;
  }
  std::array<float, 3> c = tone(b ? b->Sample(x, y) : std::array<float, 3>{0, 0, 0});
  for (int i = 0; i < 3; i++) c[size_t(i)] += (m.tint[size_t(i)] - c[size_t(i)]) * m.tint[3];
  // At three rim widths the glow is down to exp(-9), about 0.0001, so the cut does not show. A rim
  // width of 0 fails this test, which keeps the division below from seeing it.
  if (m.rim > 0 && t < 3 * m.rimWidth) {
    float r = t / m.rimWidth, a = m.rim * std::exp(-r * r);
    float l = std::fabs(n[0] * lx + n[1] * ly);
    for (float& ci : c) ci += (l - ci) * a;
  }
  return {c[0], c[1], c[2], 1};
}

scene::Vec4 sampleRGBA(const scene::BackdropImage& b, float x, float y) {
  if (b.W <= 0 || b.H <= 0 || b.Pix.size() < size_t(b.W) * size_t(b.H) * 4) return {0, 0, 0, 0};
  auto [px, py] = b.Transform.Point(x, y);
  float d = float(std::max(b.Down, 1));
  float ux = (px - float(b.Area.Min.X)) / d - 0.5f, uy = (py - float(b.Area.Min.Y)) / d - 0.5f;
  float fx0 = std::floor(ux), fy0 = std::floor(uy);
  float fx = ux - fx0, fy = uy - fy0;
  auto texel = [&](float tx, float ty) {
    // Clamped while still a float, so a point far outside cannot overflow the conversion to int.
    int ix = int(std::clamp(tx, 0.0f, float(b.W - 1))), iy = int(std::clamp(ty, 0.0f, float(b.H - 1)));
    return &b.Pix[(size_t(iy) * size_t(b.W) + size_t(ix)) * 4];
  };
  const float *t00 = texel(fx0, fy0), *t10 = texel(fx0 + 1, fy0);
  const float *t01 = texel(fx0, fy0 + 1), *t11 = texel(fx0 + 1, fy0 + 1);
  scene::Vec4 out;
  for (size_t c = 0; c < 4; c++) {
    float top = t00[c] * (1 - fx) + t10[c] * fx, bottom = t01[c] * (1 - fx) + t11[c] * fx;
    out[c] = top * (1 - fy) + bottom * fy;
  }
  return out;
}

void blurPixels::Begin(const scene::EffectOp& op, const scene::Rect&, const scene::Radii&) {
  line = op.Params[0], band = op.Params[1], tone = op.Params[2], color = op.Params[3];
}

float blurPixels::weight(float x, float y) const {
  float dx = line[2] - line[0], dy = line[3] - line[1], l = dx * dx + dy * dy, t = 0;
  // A line of no length leaves t at 0, and band[0] alone sets the blur.
  if (l > 0) t = clamp01(((x - line[0]) * dx + (y - line[1]) * dy) / std::max(l, 0.0001f));
  float blur = band[0] * (1 - t) + band[1] * t;
  return clamp01((blur - band[2]) / (band[3] - band[2]));
}

scene::Vec4 blurPixels::Color(float x, float y, const scene::BackdropImage* b) const {
  float w = weight(x, y);
  if (!(w > 0)) return {0, 0, 0, 0};
  scene::Vec4 c = b ? sampleRGBA(*b, x, y) : scene::Vec4{0, 0, 0, 0};
  float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  // Colours are premultiplied: the offset scales with alpha and no channel may exceed it.
  for (size_t i = 0; i < 3; i++) c[i] = std::clamp(l + (c[i] - l) * (1 + tone[0]) + tone[1] * c[3], 0.0f, c[3]);
  for (size_t i = 0; i < 4; i++) c[i] = (c[i] + (color[i] - c[i]) * tone[2]) * w;
  return c;
}

std::string ScrollEdge::String() const {
  std::string s = Hard ? "scroll-edge hard" : "scroll-edge soft";
  if (Bottom) s += " bottom";
  return s;
}

uint8_t softEdgeAlpha(ui::Color bg) { return bg.Alpha(0.85f).A; }

// The line in params[0] stays zero and the band is (-1, 0), so the weight is (blur + 1) / 1,
// clamped to 1 everywhere. The background's alpha is not used.
edgeLevel hardEdgeLevel(ui::Color bg, float scale) {
  float c[3] = {float(bg.R) / 255, float(bg.G) / 255, float(bg.B) / 255};
  float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  for (float& ci : c) ci = clamp01(l + (ci - l) * 0.947f + 0.03f);
  edgeLevel e;
  e.blur = 6.4f * scale;
  e.params[1] = {e.blur, e.blur, -1, 0};
  e.params[2] = {0.25f, 0.03f, 0.8245f, 0};
  e.params[3] = {c[0], c[1], c[2], 1};
  return e;
}

hairline edgeHairline(ui::Rect box, bool bottom, float scale, bool dark) {
  ui::Color c = dark ? ui::Color{255, 255, 255, 18} : ui::Color{0, 0, 0, 26};
  float h = std::max(1 / scale, 0.5f);
  // Thicker lines get fainter: at scale 1 the line is 1 unit high and alpha 26 becomes 13, at
  // scale 2 it is 0.5 high and keeps 26.
  c = c.Alpha(0.5f / h);
  float y = bottom ? box.Y - h : box.Y + box.H;
  return {{box.X, y, box.W, h}, c};
}

// Runs clockwise from the top left, with k placing the control points so that a cubic approximates
// a quarter circle. A radius of 0 collapses its curve to a point but keeps the command. Radii are
// not limited to the box here.
ui::Path roundedPath(ui::Rect b, const std::array<float, 4>& r) {
  const float k = 0.5523f;
  float x = b.X, y = b.Y, w = b.W, h = b.H;
  ui::Path p;
  p.MoveTo(x + r[0], y)
      .LineTo(x + w - r[1], y)
      .CubeTo(x + w - r[1] + k * r[1], y, x + w, y + r[1] - k * r[1], x + w, y + r[1])
      .LineTo(x + w, y + h - r[2])
      .CubeTo(x + w, y + h - r[2] + k * r[2], x + w - r[2] + k * r[2], y + h, x + w - r[2], y + h)
      .LineTo(x + r[3], y + h)
      .CubeTo(x + r[3] - k * r[3], y + h, x, y + h - r[3] + k * r[3], x, y + h - r[3])
      .LineTo(x, y + r[0])
      .CubeTo(x, y + r[0] - k * r[0], x + r[0] - k * r[0], y, x + r[0], y)
      .Close();
  return p;
}

}  // namespace vexa::glass
