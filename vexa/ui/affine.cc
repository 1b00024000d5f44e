/*
 * Composes, inverts and applies plane transforms. Matrix products and inverses are widened to
 * double, computed there and normalised back to floats with a corner of 1, while points are mapped
 * directly in float. An unset transform takes a short path everywhere, since its zero fields stand
 * for the identity.
 */
#include "vexa/ui/affine.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace vexa::ui {

namespace {

using mat3 = std::array<double, 9>;  // row major: a c x / b d y / g h 1

// Lower limit for w: Map never divides by zero or a negative number, and Bounds gives up on
// corners at or below it.
constexpr float minW = 0.000001f;

mat3 wide(const Affine& m) {
  if (!m.Set) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
  return {m.A, m.C, m.X, m.B, m.D, m.Y, m.G, m.H, 1};
}

// Normalised so that the corner is 1; false when that is impossible or leaves float range.
std::pair<Affine, bool> narrow(const mat3& p) {
  double k = p[8];
  if (!std::isfinite(k) || std::fabs(k) < 1e-12) return {Affine{}, false};
  // Reorders row-major entries into the field order A, B, C, D, X, Y, G, H. With a corner of 2, an
  // x offset of 10 is stored as 5.
  double v[8] = {p[0] / k, p[3] / k, p[1] / k, p[4] / k, p[2] / k, p[5] / k, p[6] / k, p[7] / k};
  // The range is checked while the values are still doubles, before the casts to float.
  for (double x : v) {
    if (!std::isfinite(x) || std::fabs(x) > FLT_MAX) return {Affine{}, false};
  }
  return {projective(float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), float(v[5]),
                     float(v[6]), float(v[7])),
          true};
}

}  // namespace

Affine projective(float a, float b, float c, float d, float x, float y, float g, float h) {
  if (a == 1 && b == 0 && c == 0 && d == 1 && x == 0 && y == 0 && g == 0 && h == 0) return {};
  return Affine{a, b, c, d, x, y, g, h, true};
}

// For example, translation(10, 0).Mul(n) with n doubling sizes gives A = 2 and X = 10, so x = 3
// maps to 16.
Affine Affine::Mul(const Affine& n) const {
  if (!Set) return n;
  if (!n.Set) return *this;
  mat3 a = wide(*this), b = wide(n), p{};
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      double s = 0;
      for (int k = 0; k < 3; k++) s += a[i * 3 + k] * b[k * 3 + j];
      p[i * 3 + j] = s;
    }
  }
  auto [r, ok] = narrow(p);
  return ok ? r : singularAffine;
}

Point Affine::Map(float x, float y) const {
  if (!Set) return {x, y};
  float px = A * x + C * y + X, py = B * x + D * y + Y;
  if (G == 0 && H == 0) return {px, py};
  float w = std::max(1 + G * x + H * y, minW);
  return {px / w, py / w};
}

Point Affine::VectorAt(float x, float y, float dx, float dy) const {
  if (!Set) return {dx, dy};
  if (!Perspective()) return {A * dx + C * dy, B * dx + D * dy};
  // Under perspective the result depends on the position: with A = D = 1 and G = 0.01, a step of
  // 10 in x is about 9.09 at x = 0 but 2.38 at x = 100.
  Point p1 = Map(x + dx, y + dy), p0 = Map(x, y);
  return {p1.X - p0.X, p1.Y - p0.Y};
}

std::pair<Affine, bool> Affine::Inverse() const {
  if (!Set) return {Affine{}, true};
  mat3 m = wide(*this);
  // Cofactors of the 3 × 3 matrix, transposed.
  mat3 adj{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
           m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
           m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  // Expands along the first row, reusing the cofactors in the first column of adj.
  double det = m[0] * adj[0] + m[1] * adj[3] + m[2] * adj[6];
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return {Affine{}, false};
  for (double& v : adj) v /= det;
  return narrow(adj);
}

Rect Affine::Bounds(const Rect& r) const {
  if (!Set) return r;
  // All four corners are needed because a turn swaps extremes: a quarter turn takes {0, 0, 10, 20}
  // to {-20, 0, 20, 10}.
  const float xs[4] = {r.X, r.X + r.W, r.X, r.X + r.W};
  const float ys[4] = {r.Y, r.Y, r.Y + r.H, r.Y + r.H};
  float lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (int i = 0; i < 4; i++) {
    if (Perspective() && 1 + G * xs[i] + H * ys[i] <= minW) return everywhereRect;
    Point p = Map(xs[i], ys[i]);
    lx = std::min(lx, p.X);
    ly = std::min(ly, p.Y);
    hx = std::max(hx, p.X);
    hy = std::max(hy, p.Y);
  }
  return Rect{lx, ly, hx - lx, hy - ly};
}

}  // namespace vexa::ui
