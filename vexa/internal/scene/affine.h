#pragma once

// Affine: the transform of scene ops and glyphs, a 3 × 3 projective matrix in float32 whose zero
// value is the identity, so that untransformed ops carry no transform and renderers test one
// flag before any matrix work.
//
// A set transform maps (x, y) to ((A x + C y + X)/w, (B x + D y + Y)/w), w = 1 + G x + H y,
// with w raised to 0.000001 when smaller (points behind the viewer land far away instead of
// flipping). Every constructor returns an exact identity as the zero value.

#include <utility>

#include "vexa/internal/scene/geom.h"

namespace vexa::scene {

struct Affine {
  float A = 0, B = 0, C = 0, D = 0, X = 0, Y = 0, G = 0, H = 0;
  bool Set = false;

  bool operator==(const Affine&) const = default;

  // Has a perspective row.
  bool Perspective() const { return Set && (G != 0 || H != 0); }
  // A translation only (no scale, rotation or perspective), when set.
  bool PureTranslation() const {
    return Set && A == 1 && B == 0 && C == 0 && D == 1 && G == 0 && H == 0;
  }

  // m.Mul(n) applies n first, then m.
  Affine Mul(const Affine& n) const;
  // 1 + G x + H y when set, else 1.
  float W(float x, float y) const;
  std::pair<float, float> Point(float x, float y) const;
  // The image of the vector (dx, dy) attached at (x, y).
  std::pair<float, float> VectorAt(float x, float y, float dx, float dy) const;
  // (inverse, ok); ok false for singular or non-finite transforms.
  std::pair<Affine, bool> Inverse() const;
  // Axis-aligned box covering the image of r; "everywhere" (EverywhereRect) when a corner lies
  // behind the viewer.
  scene::Rect Bounds(const scene::Rect& r) const;
  // The same transform expressed in pixels when it was built in points.
  Affine Pixels(float scale) const;
  // (x, y, true) for a set pure translation, else (0, 0, false).
  struct Offset {
    float X = 0, Y = 0;
    bool Ok = false;
  };
  Offset Translation() const;
};

// The bounds of a transform that puts part of a rectangle behind the viewer.
inline constexpr Rect EverywhereRect{-1000000, -1000000, 2000000, 2000000};

// Set with every coefficient 0: maps every point to (0, 0); the result of a product that
// cannot be normalised.
inline constexpr Affine Singular{0, 0, 0, 0, 0, 0, 0, 0, true};

Affine Matrix(float a, float b, float c, float d, float x, float y);
Affine Projective(float a, float b, float c, float d, float x, float y, float g, float h);
// Positive angles turn clockwise on screen (y grows downwards). Quarter turns are exact.
Affine Rotation(float degrees);

}  // namespace vexa::scene
