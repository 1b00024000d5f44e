/*
 * Turns ops that carry only a translation into untransformed ones by adding the offset to their
 * rectangles, casts, gradients and glyphs. Fold reads a process-wide atomic pointer: null means
 * the scene is viewed as it is, otherwise the hook runs FoldNow. FoldNow copies the ops into the
 * folder's storage only if one of them passes Folds, and the glyphs only once a glyph run does.
 */
#include "vexa/internal/scene/fold.h"

#include <atomic>
#include <cmath>

namespace vexa::scene {
namespace {

using foldFunc = View (*)(TranslationFolder&, const Scene&);

View foldHook(TranslationFolder& f, const Scene& s) { return f.FoldNow(s); }

std::atomic<foldFunc> fold{nullptr};

bool whole(float v) { return std::floor(v) == v; }

// Linear paints hold two points, so all four values move; conic and radial paints hold one centre,
// and their other values are not positions.
void moveGradient(Op& op, float x, float y) {
  switch (op.Paint) {
    case PaintLinear:
    case PaintOklab:
    case PaintLinearStops:
    case PaintLinearStopsOklab:
      op.Gradient[0] += x, op.Gradient[1] += y, op.Gradient[2] += x, op.Gradient[3] += y;
      break;
    case PaintConic:
    case PaintConicOklab:
    case PaintRadial:
    case PaintRadialOklab:
      op.Gradient[0] += x, op.Gradient[1] += y;
      break;
    default:
      break;
  }
}

}  // namespace

void FoldTranslations() {
  foldFunc none = nullptr;
  fold.compare_exchange_strong(none, &foldHook);
}

bool Folding() { return fold.load() != nullptr; }

void UninstallFoldForTest() { fold.store(nullptr); }

bool Folds(const Scene& s, const Op& op) {
  if (!op.Transform.PureTranslation()) return false;
  switch (op.Kind) {
    case OpFill:
    case OpShadow:
    case OpPushClip:
      return true;
    case OpImage:
      return whole(op.Transform.X) && whole(op.Transform.Y);
    case OpGlyphs: {
      if (!whole(op.Transform.X) || !whole(op.Transform.Y)) return false;
      if (op.Start < 0 || op.Start > op.End || size_t(op.End) > s.Glyphs.size()) return false;
      for (int32_t i = op.Start; i < op.End; i++) {
        if (s.Glyphs[size_t(i)].Transform.Set) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

View TranslationFolder::Fold(const Scene& s) {
  // A single load serves both the test and the call, so an uninstall in between cannot leave a
  // null call.
  foldFunc f = fold.load();
  if (f == nullptr) return View(s);
  return f(*this, s);
}

View TranslationFolder::FoldNow(const Scene& s) {
  size_t first = 0;
  while (first < s.Ops.size() && !Folds(s, s.Ops[first])) first++;
  if (first == s.Ops.size()) return View(s);
  ops_.assign(s.Ops.begin(), s.Ops.end());
  View v(s);
  // The view points into ops_, which must not be resized from here on.
  v.Ops = ops_;
  bool ownGlyphs = false;
  for (size_t i = first; i < ops_.size(); i++) {
    if (!Folds(s, s.Ops[i])) continue;
    Op& op = ops_[i];
    // The offset is saved before the transform is reset.
    float x = op.Transform.X, y = op.Transform.Y;
    op.Transform = {};
    op.Rect.X += x, op.Rect.Y += y;
    if (op.Kind == OpShadow && op.Cast.W > 0 && op.Cast.H > 0) op.Cast.X += x, op.Cast.Y += y;
    if (op.Kind == OpGlyphs) {
      // Copied once: a second copy would undo the glyph runs already moved.
      if (!ownGlyphs) {
        glyphs_.assign(s.Glyphs.begin(), s.Glyphs.end());
        v.Glyphs = glyphs_;
        ownGlyphs = true;
      }
      for (int32_t g = op.Start; g < op.End; g++) {
        Glyph& gl = glyphs_[size_t(g)];
        gl.X = x + std::round(gl.X), gl.Y = y + std::round(gl.Y);
      }
    }
    if (op.Kind == OpFill || op.Kind == OpGlyphs) moveGradient(op, x, y);
  }
  return v;
}

}  // namespace vexa::scene
