#pragma once

// The small value types every renderer shares: straight 8-bit sRGB colours, float rectangles in
// device pixels and integer pixel rectangles (half-open, Min inclusive, Max exclusive).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vexa::scene {

// Four corner radii, top-left, top-right, bottom-right, bottom-left; or four border widths,
// top, right, bottom, left. A negative radius marks a continuous corner.
using Radii = std::array<float, 4>;
using Vec4 = std::array<float, 4>;

// 8-bit sRGB-encoded, not premultiplied.
struct Color {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  bool operator==(const Color&) const = default;

  // Premultiplied components in 0..1: a = A/255 × opacity, (R/255·a, G/255·a, B/255·a, a).
  Vec4 Premul(float opacity) const {
    float a = float(A) / 255 * opacity;
    return {float(R) / 255 * a, float(G) / 255 * a, float(B) / 255 * a, a};
  }
  bool Zero() const { return R == 0 && G == 0 && B == 0 && A == 0; }
};

struct Rect {
  float X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const Rect&) const = default;

  bool Empty() const { return W <= 0 || H <= 0; }
  // Half-open: the right and bottom edges are outside.
  bool Contains(float x, float y) const { return X <= x && x < X + W && Y <= y && y < Y + H; }
  // Disjoint rectangles keep the position (max of the left and top edges) with zero size.
  Rect Intersect(const Rect& o) const {
    float x0 = std::max(X, o.X), y0 = std::max(Y, o.Y);
    float x1 = std::min(X + W, o.X + o.W), y1 = std::min(Y + H, o.Y + o.H);
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
  }
};

struct Point {
  int X = 0, Y = 0;
  bool operator==(const Point&) const = default;
};

// Pixel rectangle [Min, Max). Any rectangle with Min.X >= Max.X or Min.Y >= Max.Y is empty,
// and all empty rectangles compare equal through Eq.
struct IntRect {
  Point Min{}, Max{};
  bool operator==(const IntRect&) const = default;

  static IntRect XYWH(int x, int y, int w, int h) { return {{x, y}, {x + w, y + h}}; }
  int Dx() const { return Max.X - Min.X; }
  int Dy() const { return Max.Y - Min.Y; }
  bool Empty() const { return Min.X >= Max.X || Min.Y >= Max.Y; }
  int64_t Area() const { return Empty() ? 0 : int64_t(Dx()) * Dy(); }
  IntRect Intersect(const IntRect& o) const {
    IntRect r{{std::max(Min.X, o.Min.X), std::max(Min.Y, o.Min.Y)},
              {std::min(Max.X, o.Max.X), std::min(Max.Y, o.Max.Y)}};
    return r.Empty() ? IntRect{} : r;
  }
  IntRect Union(const IntRect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return {{std::min(Min.X, o.Min.X), std::min(Min.Y, o.Min.Y)},
            {std::max(Max.X, o.Max.X), std::max(Max.Y, o.Max.Y)}};
  }
  bool Overlaps(const IntRect& o) const {
    return !Empty() && !o.Empty() && Min.X < o.Max.X && o.Min.X < Max.X && Min.Y < o.Max.Y &&
           o.Min.Y < Max.Y;
  }
  // Whether this rectangle lies inside o (an empty one lies inside anything).
  bool In(const IntRect& o) const {
    if (Empty()) return true;
    return o.Min.X <= Min.X && o.Min.Y <= Min.Y && Max.X <= o.Max.X && Max.Y <= o.Max.Y;
  }
  IntRect Grow(int n) const { return {{Min.X - n, Min.Y - n}, {Max.X + n, Max.Y + n}}; }
  bool Eq(const IntRect& o) const { return *this == o || (Empty() && o.Empty()); }
};

// A float to int conversion that saturates instead of overflowing (NaN gives 0): rectangles
// from outside input or from "everywhere" bounds stay well-defined.
inline int SatInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 1 << 30) return 1 << 30;
  if (v <= -(1 << 30)) return -(1 << 30);
  return int(v);
}

// The pixels a float rectangle touches: floor of the minimum, ceiling of the maximum.
inline IntRect Outward(const Rect& r) {
  return {{SatInt(std::floor(r.X)), SatInt(std::floor(r.Y))},
          {SatInt(std::ceil(r.X + r.W)), SatInt(std::ceil(r.Y + r.H))}};
}

}  // namespace vexa::scene
