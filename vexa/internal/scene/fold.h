#pragma once

// Translation folding: an optional pass, switched on once per process by the toolkit when it
// first uses a translation animation, that rewrites ops whose transform is a whole-pixel
// translation into plain untransformed ops, so they take the renderers' fast paths. The input
// scene is never modified.

#include <span>
#include <vector>

#include "vexa/internal/scene/scene.h"

namespace vexa::scene {

// What a renderer draws: a scene whose op and glyph lists may be replaced by a folder's
// rewritten copies (every other list and field is the scene's own). Op indices are those of
// the scene.
struct View {
  const scene::Scene* Scene = nullptr;
  std::span<const Op> Ops;
  std::span<const Glyph> Glyphs;

  View() = default;
  explicit View(const scene::Scene& s) : Scene(&s), Ops(s.Ops), Glyphs(s.Glyphs) {}
  const scene::Scene* operator->() const { return Scene; }
};

// A clip's rectangle moved by its transform when that is a pure translation (which then
// becomes the identity): such a clip is an axis-aligned one.
inline void FoldClip(Rect& r, Affine& t) {
  if (!t.PureTranslation()) return;
  r.X += t.X, r.Y += t.Y;
  t = {};
}

// Installs the fold once (an atomic compare-and-swap; safe from any thread). Nothing
// uninstalls it.
void FoldTranslations();
// Whether folding is installed.
bool Folding();
// Uninstalls the fold; for tests that need both states in one process.
void UninstallFoldForTest();
// Whether op would be folded in s (judged whether or not folding is installed).
bool Folds(const Scene& s, const Op& op);

// One per renderer, used by one renderer at a time; its storage is reused frame after frame.
class TranslationFolder {
 public:
  // s itself when folding is off or nothing folds, else a view of the folder's rewritten
  // copies, valid until the next Fold on this folder.
  View Fold(const Scene& s);
  // The fold whether or not it is installed (the installed hook calls this).
  View FoldNow(const Scene& s);

 private:
  std::vector<Op> ops_;
  std::vector<Glyph> glyphs_;
};

}  // namespace vexa::scene
