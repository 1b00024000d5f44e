/*
 * Builds transforms, composes them and applies them to elements, inline text runs and scene ops. A
 * 2-D transform stays an affine, where an unset one means the identity; once a 3-D step is
 * involved the product is a 4 × 4 matrix, which flat() reduces to the plane the element lies in.
 * transformAt puts the flattened result about the element's pivot, and the functions further down
 * work with the world transforms stored on nodes. Values that are not finite stop the program when
 * a transform is built or composed.
 */
#include "vexa/ui/transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vexa/internal/raster/raster.h"
#include "vexa/internal/scene/fold.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/node.h"

namespace vexa::ui {

namespace {

// Sine and cosine of an angle in degrees, computed in double and rounded to float.
std::pair<float, float> sinCos(float degrees) {
  double rad = static_cast<double>(degrees) * std::numbers::pi / 180;
  return {static_cast<float>(std::sin(rad)), static_cast<float>(std::cos(rad))};
}

Transform of3(const mat4& m) {
  Transform t;
  t.d3 = std::make_shared<const mat4>(m);
  return t;
}

}  // namespace

void checkFinite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) fail("ui: transform values must be finite");
  }
}

// The scene folds whole-pixel translations into plain ops from the first one on, so translated
// content keeps the renderers' fast paths (and its text stays on the pixel grid).
void translationsUsed() { scene::FoldTranslations(); }

Transform Translation(float x, float y) {
  checkFinite({x, y});
  // Comes even before a translation by 0, which itself ends up as the identity.
  translationsUsed();
  return Transform{translation(x, y), nullptr};
}

Transform Scaling(float x, float y) {
  checkFinite({x, y});
  return Transform{projective(x, 0, 0, y, 0, 0, 0, 0), nullptr};
}

Transform Rotation(float degrees) {
  checkFinite({degrees});
  // Brings the angle into -180..180, so 450 and -270 both become 90, and 360 becomes the identity.
  double d = std::remainder(static_cast<double>(degrees), 360.0);
  if (d == 0) return {};
  // Quarter and half turns are written out because the cosine of a rounded 90 degrees is not
  // exactly 0, which would leave edges slightly off axis.
  if (d == 90) return Transform{projective(0, 1, -1, 0, 0, 0, 0, 0), nullptr};
  if (d == -90) return Transform{projective(0, -1, 1, 0, 0, 0, 0, 0), nullptr};
  if (d == 180 || d == -180) return Transform{projective(-1, 0, 0, -1, 0, 0, 0, 0), nullptr};
  auto [s, c] = sinCos(static_cast<float>(d));
  return Transform{projective(c, s, -s, c, 0, 0, 0, 0), nullptr};
}

Transform Skewing(float x, float y) {
  checkFinite({x, y});
  float tx = static_cast<float>(std::tan(static_cast<double>(x) * std::numbers::pi / 180));
  float ty = static_cast<float>(std::tan(static_cast<double>(y) * std::numbers::pi / 180));
  checkFinite({tx, ty});
  // The x angle shifts by height: with x = 45 the point (0, 10) moves to about (10, 10).
  return Transform{projective(1, ty, tx, 1, 0, 0, 0, 0), nullptr};
}

Transform RotationX(float degrees) {
  checkFinite({degrees});
  auto [s, c] = sinCos(degrees);
  return of3({1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1});
}

Transform RotationY(float degrees) {
  checkFinite({degrees});
  auto [s, c] = sinCos(degrees);
  return of3({c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1});
}

Transform Perspective(float distance) {
  // Has to come first: NaN <= 0 is false, so NaN would pass the next check.
  checkFinite({distance});
  if (distance <= 0) fail("ui: Perspective's distance must be positive");
  // The last row gives w = 1 - z / distance. At distance 500 a point at z = 250 has w = 0.5 and is
  // drawn twice as far from the origin, while z = -500 halves it.
  return of3({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1 / distance, 1});
}

mat4 toMat4(const Transform& t) {
  if (t.d3) return *t.d3;
  const Affine& m = t.m;
  // The identity is written out here, so the fields of an unset affine are not relied on.
  if (!m.Set) return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return {m.A, m.C, 0, m.X, m.B, m.D, 0, m.Y, 0, 0, 1, 0, m.G, m.H, 0, 1};
}

Transform Then(const Transform& t, const Transform& next) {
  if (!t.d3 && !next.d3) {
    // Matrices act on column vectors, so the step that comes later stands on the left.
    const Affine &a = next.m, &b = t.m;
    if (a.Set && b.Set && !a.Perspective() && !b.Perspective()) {
      // Products that leave the float range stop here rather than turning singular.
      checkFinite({a.A * b.A + a.C * b.B, a.B * b.A + a.D * b.B, a.A * b.C + a.C * b.D, a.B * b.C + a.D * b.D,
                   a.A * b.X + a.C * b.Y + a.X, a.B * b.X + a.D * b.Y + a.Y});
    }
    Affine m = a.Mul(b);
    // Also covers the perspective terms and the products that skipped the check above.
    checkFinite({m.A, m.B, m.C, m.D, m.X, m.Y, m.G, m.H});
    return Transform{m, nullptr};
  }
  // One 3-D operand is enough to come here, and the result stays a matrix even if it happens to be
  // flat.
  mat4 a = toMat4(next), b = toMat4(t), p{};
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      float s = 0;
      for (int k = 0; k < 4; k++) s += a[i * 4 + k] * b[k * 4 + j];
      p[i * 4 + j] = s;
    }
  }
  for (float v : p) {
    if (!std::isfinite(v)) fail("ui: transform values must be finite");
  }
  return of3(p);
}

Affine flat(const Transform& t) {
  if (!t.d3) return t.m;
  const mat4& m = *t.d3;
  float k = m[15];
  if (k == 0 || std::isnan(k)) return singularAffine;
  // With z = 0 going in and the resulting z ignored, the third column and row drop out; dividing
  // by entry 15 makes the corner 1. RotationY(60) leaves 0.5 for x, so 100 points of width are
  // drawn as 50.
  return projective(m[0] / k, m[4] / k, m[1] / k, m[5] / k, m[3] / k, m[7] / k, m[12] / k, m[13] / k);
}

bool facesAway(const Transform& t) {
  if (!t.d3) return false;
  const mat4& m = *t.d3;
  float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
              m[2] * (m[4] * m[9] - m[5] * m[8]);
  if (det == 0) return false;
  // The sign tells which way the transformed plane's normal points in z. RotationY(180) gives -1 /
  // 1 and faces away. Dividing by the determinant keeps a mirror in x from counting as a turn:
  // there both values are negative.
  return (m[0] * m[5] - m[1] * m[4]) / det < 0;
}

Affine transformAt(const node* n, float x, float y) {
  const ui::Transform& own = n->more().transform;
  if (own.identity() && !n->rare().poseM.Set) return {};
  // The element's own transform applies first, then the pose.
  Affine m = n->rare().poseM.Mul(flat(own));
  if (!m.Set) return {};
  // The origin is a fraction of the element's size, by default its centre.
  float ox = n->rare().originSet ? n->rare().originX : 0.5f, oy = n->rare().originSet ? n->rare().originY : 0.5f;
  float px = x + ox * n->w, py = y + oy * n->h;
  // Moves the pivot to 0, transforms and moves back. For a 20 × 20 box at (10, 10) scaled by 2 the
  // pivot is (20, 20), so its corner lands at (0, 0).
  return translation(px, py).Mul(m).Mul(translation(-px, -py));
}

Affine composeOp(const Affine& painter, float scale, const Affine& op) {
  if (!painter.Set) return op;
  Affine p = painter;
  // Changes the painter from points to pixels: offsets grow with the scale, perspective terms
  // shrink by it and the linear part stays. At scale 2, 0.01 per point becomes 0.005 per pixel, so
  // the same spot keeps its w. The scale must not be 0.
  p.X *= scale;
  p.Y *= scale;
  p.G /= scale;
  p.H /= scale;
  return p.Mul(op);
}

bool inlineTransforms(const node* paragraph) {
  if (!paragraph) return false;
  for (const node* c = paragraph->first; c; c = c->next) {
    if (!c->more().transform.identity() || inlineTransforms(c)) return true;
  }
  return false;
}

Affine inlineTransform(const node* paragraph, int rune) {
  if (!paragraph) return {};
  const node* at = paragraph;
  int offset = 0;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (const node* c = at->first; c; c = c->next) {
      // Ranges are half-open and count from the start of the enclosing run. If a run 5..9 holds a
      // nested run 1..3, rune 6 descends into both, with offset 5 and then 6.
      if (rune >= offset + c->rare().runes[0] && rune < offset + c->rare().runes[1]) {
        offset += c->rare().runes[0];
        at = c;
        deeper = true;
        break;
      }
    }
  }
  // Undoing the paragraph's world transform leaves the run's part alone; when no run holds the
  // rune, at is still the paragraph and the two cancel out.
  auto [inv, ok] = paragraph->world.Inverse();
  if (!ok) return singularAffine;
  return inv.Mul(at->world);
}

bool inlineVisible(const node* n, const Rect& clip) {
  for (const node* c = n->first; c; c = c->next) {
    for (const Rect& f : c->more().frags) {
      Rect t = transformRect(c->world, f);
      float l = std::max(t.X, clip.X), tp = std::max(t.Y, clip.Y);
      float r = std::min(t.X + t.W, clip.X + clip.W), b = std::min(t.Y + t.H, clip.Y + clip.H);
      // The overlap needs a positive area, so a fragment that merely touches the clip's edge is
      // not visible.
      if (r - l > 0 && b - tp > 0) return true;
    }
    if (inlineVisible(c, clip)) return true;
  }
  return false;
}

accessRect accessBounds(const node* n) {
  Rect r = transformRect(n->world, Rect{n->x, n->y, n->w, n->h});
  return accessRect{r.X, r.Y, r.W, r.H};
}

bool roundedContains(const Rect& r, float x, float y, const float radii[4]) {
  // The drawn shape: continuous corners, as every rounded clip and fill is drawn.
  return raster::Contains(scene::Rect{r.X, r.Y, r.W, r.H}, scene::Radii{radii[0], radii[1], radii[2], radii[3]}, true,
                          x, y);
}

}  // namespace vexa::ui
