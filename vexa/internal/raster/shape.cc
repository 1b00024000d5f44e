#include "vexa/internal/raster/shape.h"

#include <algorithm>
#include <cmath>

namespace vexa::raster {
namespace {

float cutBack(float side, float sum) {
  if (!(sum > 0)) return 0;
  return std::clamp((contExtent - side / sum) / contSmooth, 0.0f, 1.0f);
}

}  // namespace

contCorner newContCorner(float r, float rh, float rv, float w, float h) {
  contCorner c;
  c.r = r;
  c.cx = cutBack(w, r + rh);
  c.cy = cutBack(h, r + rv);
  c.e = contExtent * r;
  c.eff = c.e - contSmooth * r * std::max(c.cx, c.cy);
  return c;
}

float contCorner::dist(float u, float v) const {
  float p = std::max(0.0f, 1 - u / e), q = std::max(0.0f, 1 - v / e);
  float rho = std::sqrt(p * p + q * q);
  float mx = std::max(p, q);
  float t = mx > 0 ? std::min(std::min(p, q) / mx, 1.0f) : 0.0f;
  float P = 0.268531f + t * (1.26803f + t * (-3.64122f + t * (3.15601f - 0.926054f * t)));
  float K = 1 + rho - 1 / (1 - t * t * std::min(rho, 1.0f) * P);
  float ap = std::max(0.0f, contExtent * p - contSmooth), aq = std::max(0.0f, contExtent * q - contSmooth);
  float C = std::sqrt(ap * ap + aq * aq);
  float L = 0.345834f + 0.654166f * C;
  float M = p < q ? 1.0f : -1.0f;
  float N = std::clamp(t * M + 0.5f - M, 0.0f, 1.0f);
  float D = K + (L - K) * (cx + N * (cy - cx));
  return e * (D - 1) + std::min(0.0f, std::max(eff - u, eff - v));
}

std::pair<float, float> contCorner::inset(float v) const {
  if (v >= e || r <= 0) return {0, 0};
  float lo = v < r ? r - std::sqrt((2 * r - v) * v) : 0.0f;
  float hi = e - std::sqrt((2 * e - v) * v);
  float dlo = dist(lo, v), dhi = dist(hi, v);
  if (dlo <= 0) return {lo, lo};
  if (dhi >= 0) return {hi, hi};
  int side = 0;
  for (int i = 0; i < 5; i++) {
    float x = (lo * dhi - hi * dlo) / (dhi - dlo);
    float dx = dist(x, v);
    if (dx > 0) {
      lo = x, dlo = dx;
      if (side == 1) dhi /= 2;
      side = 1;
    } else {
      hi = x, dhi = dx;
      if (side == -1) dlo /= 2;
      side = -1;
    }
  }
  return {(lo * dhi - hi * dlo) / (dhi - dlo), hi};
}

shape newShape(const scene::Rect& rc, const scene::Radii& radii) {
  shape s;
  s.r = rc;
  bool continuous = false;
  for (float v : radii) continuous = continuous || v < 0;
  if (!continuous) {
    s.radii = radii;
    return s;
  }
  s.continuous = true;
  for (int i = 0; i < 4; i++) s.radii[i] = std::fabs(radii[i]);
  static constexpr int hn[4] = {1, 0, 3, 2}, vn[4] = {3, 2, 1, 0};
  for (int i = 0; i < 4; i++) {
    s.corners[i] = newContCorner(s.radii[i], s.radii[hn[i]], s.radii[vn[i]], rc.W, rc.H);
  }
  return s;
}

std::pair<float, bool> shape::contDist(float px, float py) const {
  float X = r.X, Y = r.Y, W = r.W, H = r.H;
  float d = std::max(std::max(X - px, px - (X + W)), std::max(Y - py, py - (Y + H)));
  bool curved = false;
  const float us[4] = {px - X, X + W - px, X + W - px, px - X};
  const float vs[4] = {py - Y, py - Y, Y + H - py, Y + H - py};
  for (int i = 0; i < 4; i++) {
    const contCorner& c = corners[i];
    if (c.r > 0 && us[i] < c.e && vs[i] < c.e) {
      d = std::max(d, c.dist(us[i], vs[i]));
      curved = true;
    }
  }
  return {d, curved};
}

float contCoverage(const shape& s, float px, float py) {
  auto [d, curved] = s.contDist(px, py);
  if (!curved) return boxCoverage(s.r, px, py);
  if (std::fabs(d) > 2) return d < 0 ? 1.0f : 0.0f;
  float dx = s.contDist(px + 0.0625f, py).first - d;
  float dy = s.contDist(px, py + 0.0625f).first - d;
  float g = std::max(std::fabs(dx) + std::fabs(dy), 0.000001f);
  return std::clamp(0.5f - 0.0625f * d / g, 0.0f, 1.0f);
}

float coverage(const shape& s, float px, float py) {
  if (s.continuous) return contCoverage(s, px, py);
  const scene::Rect& r = s.r;
  float dx = px - r.X - r.W / 2, dy = py - r.Y - r.H / 2;
  float rad = dy < 0 ? (dx < 0 ? s.radii[0] : s.radii[1]) : (dx < 0 ? s.radii[3] : s.radii[2]);
  if (rad <= 0) return boxCoverage(r, px, py);
  float qx = std::fabs(dx) - r.W / 2 + rad, qy = std::fabs(dy) - r.H / 2 + rad;
  float d = qx > 0 && qy > 0 ? std::sqrt(qx * qx + qy * qy) - rad : std::max(qx, qy) - rad;
  return std::clamp(0.5f - d, 0.0f, 1.0f);
}

float inset(const shape& s, int i, float v) {
  if (s.continuous) return s.corners[i].inset(v).second;
  float r = s.radii[i];
  if (r <= 0 || v >= r) return 0;
  if (v <= 0) return r;
  return r - std::sqrt(r * r - (r - v) * (r - v));
}

span solidSpan(const shape& s, float y0, float y1) {
  const scene::Rect& r = s.r;
  if (y0 < r.Y || r.Y + r.H < y1) return {};
  float top = y0 - r.Y, bottom = r.Y + r.H - y1;
  float left = r.X + std::max(inset(s, 0, top), inset(s, 3, bottom));
  float right = r.X + r.W - std::max(inset(s, 1, top), inset(s, 2, bottom));
  return {scene::SatInt(std::ceil(left)), scene::SatInt(std::floor(right))};
}

}  // namespace vexa::raster
