#pragma once

// Element transforms. A transform never moves layout: it changes where an element and its
// subtree are drawn and where the pointer hits them. 2-D transforms are an Affine and
// allocate nothing; 3-D rotations and perspective are a shared, never modified 4 × 4 matrix.
// Angles are in degrees; with y pointing down a positive angle turns clockwise.

#include <array>
#include <initializer_list>
#include <memory>

#include "vexa/ui/affine.h"

namespace vexa::ui {

struct node;

// 16 float32, row major, acting on column vectors (x, y, z, 1).
using mat4 = std::array<float, 16>;

struct Transform {
  Affine m;
  std::shared_ptr<const mat4> d3;  // when present it alone is the transform

  bool identity() const { return !d3 && !m.Set; }
  bool operator==(const Transform& o) const { return m == o.m && d3 == o.d3; }
};

Transform Translation(float x, float y);
Transform Scaling(float x, float y);
Transform Rotation(float degrees);
Transform Skewing(float x, float y);
Transform RotationX(float degrees);
Transform RotationY(float degrees);
Transform Perspective(float distance);

// t first, then next.
Transform Then(const Transform& t, const Transform& next);
mat4 toMat4(const Transform& t);
// What the transform does to the plane z = 0.
Affine flat(const Transform& t);
// The element's plane shows its back.
bool facesAway(const Transform& t);

// The element's own transform (and pose) about its pivot, for its box's top-left corner at (x, y).
Affine transformAt(const node* n, float x, float y);
inline Rect transformRect(const Affine& m, const Rect& r) { return m.Bounds(r); }
// The transform of a scene op drawn by a painter whose transform (in points) is painter and
// whose device scale is scale: the op's own first.
Affine composeOp(const Affine& painter, float scale, const Affine& op);

// Inline runs of a paragraph: whether any has a transform of its own; the transform of the run
// holding a rune relative to the paragraph; whether a transformed fragment reaches into clip.
bool inlineTransforms(const node* paragraph);
Affine inlineTransform(const node* paragraph, int rune);
bool inlineVisible(const node* n, const Rect& clip);

// An element's drawn box in double precision, for the accessibility tree.
struct accessRect {
  double X = 0, Y = 0, W = 0, H = 0;
};
accessRect accessBounds(const node* n);

// Half-open box test, then the rounded corners.
bool roundedContains(const Rect& r, float x, float y, const float radii[4]);

// Translations are about to be drawn (also by poses, drags and layout transitions): switches
// on the scene's translation folding, once per process.
void translationsUsed();

// Stops the program unless every value is finite.
void checkFinite(std::initializer_list<float> values);

}  // namespace vexa::ui
