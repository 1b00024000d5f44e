#pragma once

// The plane transform of elements and of drawing: a 3 × 3 projective matrix in float32 whose
// zero value is the identity, so an untransformed element costs one flag test. A set transform
// maps (x, y) to ((A x + C y + X) / w, (B x + D y + Y) / w) with w = 1 + G x + H y, raised to
// 0.000001 when smaller. It has the same layout and meaning as the scene's transform, so the
// painter hands it over unchanged.

#include <utility>

#include "vexa/ui/values.h"

namespace vexa::ui {

struct Affine {
  float A = 0, B = 0, C = 0, D = 0, X = 0, Y = 0, G = 0, H = 0;
  bool Set = false;

  bool operator==(const Affine&) const = default;

  bool Perspective() const { return Set && (G != 0 || H != 0); }
  // m.Mul(n) applies n first, then m. A product that cannot be normalised is singular.
  Affine Mul(const Affine& n) const;
  Point Map(float x, float y) const;
  // The image of the displacement (dx, dy) observed at (x, y).
  Point VectorAt(float x, float y, float dx, float dy) const;
  // The inverse; false for singular or non-finite transforms.
  std::pair<Affine, bool> Inverse() const;
  // The axis-aligned box around the mapped corners of r; the huge box when a corner lies
  // behind the viewer.
  Rect Bounds(const Rect& r) const;
};

// Maps every point to (0, 0) and has no inverse.
inline constexpr Affine singularAffine{0, 0, 0, 0, 0, 0, 0, 0, true};
inline constexpr Rect everywhereRect{-1000000, -1000000, 2000000, 2000000};

// The exact identity comes back as the zero value.
Affine projective(float a, float b, float c, float d, float x, float y, float g, float h);
inline Affine translation(float x, float y) { return projective(1, 0, 0, 1, x, y, 0, 0); }

}  // namespace vexa::ui
