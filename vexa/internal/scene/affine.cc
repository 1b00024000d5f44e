/*
 * Builds, composes, inverts and applies 2D transforms, with short paths for identity, translation
 * and plain affine cases. Constructors funnel through Projective, which turns an exact identity
 * into the unset value that the methods test first. Perspective products and inverses are computed
 * in double as full 3 × 3 matrices and narrowed back by fromMatrix, which can fail.
 */
#include "vexa/internal/scene/affine.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace vexa::scene {
namespace {

using M3 = std::array<std::array<double, 3>, 3>;

M3 widen(const Affine& m) {
  // An unset transform stores zeros, so its identity has to be written out here.
  if (!m.Set) return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  return {{{m.A, m.C, m.X}, {m.B, m.D, m.Y}, {m.G, m.H, 1}}};
}

bool fitsFloat(double v) { return !std::isnan(v) && std::fabs(v) <= double(FLT_MAX); }

std::pair<Affine, bool> fromMatrix(const M3& p) {
  double k = p[2][2];
  // Affine has no ninth coefficient and takes it to be 1, so the whole matrix is divided by k,
  // which leaves the mapping unchanged: with k = 2 every entry is halved. A k too near 0 cannot be
  // scaled to 1.
  if (std::fabs(k) < 1e-12 || !std::isfinite(k)) return {Affine{}, false};
  double v[8] = {p[0][0] / k, p[1][0] / k, p[0][1] / k, p[1][1] / k,
                 p[0][2] / k, p[1][2] / k, p[2][0] / k, p[2][1] / k};
  for (double x : v) {
    // Checked before the casts below, because converting a double outside float's range is
    // undefined.
    if (!fitsFloat(x)) return {Affine{}, false};
  }
  return {Projective(float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), float(v[5]),
                     float(v[6]), float(v[7])),
          true};
}

}  // namespace

Affine Projective(float a, float b, float c, float d, float x, float y, float g, float h) {
  if (a == 1 && b == 0 && c == 0 && d == 1 && x == 0 && y == 0 && g == 0 && h == 0) return {};
  return {a, b, c, d, x, y, g, h, true};
}

Affine Matrix(float a, float b, float c, float d, float x, float y) {
  return Projective(a, b, c, d, x, y, 0, 0);
}

Affine Rotation(float degrees) {
  // Folds the angle into -180 to 180, so 270 becomes -90 and 540 becomes -180. Quarter turns can
  // then be matched exactly, where sin and cos would leave tiny residues.
  double d = std::remainder(double(degrees), 360.0);
  if (d == 0) return {};
  if (d == 90) return Matrix(0, 1, -1, 0, 0, 0);
  if (d == -90) return Matrix(0, -1, 1, 0, 0, 0);
  if (d == 180 || d == -180) return Matrix(-1, 0, 0, -1, 0, 0);
  double rad = d * std::numbers::pi / 180;
  float s = float(std::sin(rad)), c = float(std::cos(rad));
  return Matrix(c, s, -s, c, 0, 0);
}

Affine Affine::Mul(const Affine& n) const {
  const Affine& m = *this;
  if (!m.Set) return n;
  if (!n.Set) return m;
  auto translation = [](const Affine& t) {
    return t.A == 1 && t.B == 0 && t.C == 0 && t.D == 1 && t.G == 0 && t.H == 0;
  };
  if (translation(m) && translation(n)) return Matrix(1, 0, 0, 1, m.X + n.X, m.Y + n.Y);
  if (!m.Perspective() && !n.Perspective()) {
    return Matrix(m.A * n.A + m.C * n.B, m.B * n.A + m.D * n.B, m.A * n.C + m.C * n.D,
                  m.B * n.C + m.D * n.D, m.A * n.X + m.C * n.Y + m.X, m.B * n.X + m.D * n.Y + m.Y);
  }
  M3 a = widen(m), b = widen(n), p{};
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      double s = 0;
      for (int k = 0; k < 3; k++) s += a[i][k] * b[k][j];
      p[i][j] = s;
    }
  }
  auto [r, ok] = fromMatrix(p);
  // A failed product must not return Affine{}, which would act as the identity.
  return ok ? r : Singular;
}

float Affine::W(float x, float y) const { return Set ? 1 + G * x + H * y : 1; }

std::pair<float, float> Affine::Point(float x, float y) const {
  if (!Set) return {x, y};
  float px = X + A * x + C * y, py = Y + B * x + D * y;
  if (G == 0 && H == 0) return {px, py};
  float w = 1 + G * x + H * y;
  if (w < 0.000001f) w = 0.000001f;
  return {px / w, py / w};
}

std::pair<float, float> Affine::VectorAt(float x, float y, float dx, float dy) const {
  if (!Set) return {dx, dy};
  if (!Perspective()) return {A * dx + C * dy, B * dx + D * dy};
  // Under perspective the image of a vector depends on where it sits, so both ends are mapped and
  // subtracted.
  auto [x1, y1] = Point(x + dx, y + dy);
  auto [x0, y0] = Point(x, y);
  return {x1 - x0, y1 - y0};
}

std::pair<Affine, bool> Affine::Inverse() const {
  if (!Set) return {Affine{}, true};
  if (Perspective()) {
    double a = A, b = B, c = C, d = D, x = X, y = Y, g = G, h = H;
    double det = a * (d - y * h) + c * (y * g - b) + x * (b * h - d * g);
    if (std::fabs(det) < 1e-12 || !std::isfinite(det)) return {Affine{}, false};
    // The adjugate: the transpose of the cofactors of [[a c x] [b d y] [g h 1]].
    M3 adj{{{d - y * h, x * h - c, c * y - x * d},
            {y * g - b, a - x * g, x * b - a * y},
            {b * h - d * g, c * g - a * h, a * d - c * b}}};
    // The adjugate is not divided by det: fromMatrix rescales by the last entry, which cancels any
    // common factor.
    return fromMatrix(adj);
  }
  double det = double(A) * D - double(C) * B;
  if (det == 0 || !std::isfinite(det)) return {Affine{}, false};
  float a = float(D / det), b = float(-B / det), c = float(-C / det), d = float(A / det);
  // Undoes the translation after the inverse linear part. A scale of 2 with X = 10 gives a = 0.5
  // and x = -5, so 10 maps back to 0.
  float x = -(a * X + c * Y), y = -(b * X + d * Y);
  for (float v : {a, b, c, d, x, y}) {
    if (!std::isfinite(v)) return {Affine{}, false};
  }
  return {Matrix(a, b, c, d, x, y), true};
}

Rect Affine::Bounds(const Rect& r) const {
  if (!Set) return r;
  float x0 = r.X, y0 = r.Y, x1 = r.X + r.W, y1 = r.Y + r.H;
  if (B == 0 && C == 0 && G == 0 && H == 0) {
    float ax = X + x0 * A, bx = X + x1 * A, ay = Y + y0 * D, by = Y + y1 * D;
    // A negative scale swaps the edges. With A = -1 and X = 0, x from 10 to 15 maps to -10 and
    // -15, giving left -15 and width 5.
    float lx = std::min(ax, bx), ly = std::min(ay, by);
    return {lx, ly, std::max(ax, bx) - lx, std::max(ay, by) - ly};
  }
  const float cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
  if (Perspective()) {
    for (int i = 0; i < 4; i++) {
      // This is the limit at which Point starts clamping w. As w is linear in x and y, passing at
      // all four corners means passing across the whole rectangle, so the corners' extremes bound
      // its image.
      if (W(cx[i], cy[i]) <= 0.000001f) return EverywhereRect;
    }
  }
  float lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (int i = 0; i < 4; i++) {
    auto [px, py] = Point(cx[i], cy[i]);
    lx = std::min(lx, px), ly = std::min(ly, py), hx = std::max(hx, px), hy = std::max(hy, py);
  }
  return {lx, ly, hx - lx, hy - ly};
}

Affine Affine::Pixels(float scale) const {
  if (!Set) return {};
  Affine m = *this;
  // G and H are per unit of length, so they shrink as coordinates grow and w stays the same; A to
  // D are ratios and keep their values. scale must not be 0.
  m.X *= scale, m.Y *= scale, m.G /= scale, m.H /= scale;
  return m;
}

Affine::Offset Affine::Translation() const {
  if (!PureTranslation()) return {};
  return {X, Y, true};
}

}  // namespace vexa::scene
