#pragma once

// Offscreen canvases and cached layers.
//
// A canvas is a scene image whose content is a sub-scene drawn by a painter callback; the
// renderer renders every listed canvas into its image before the frame. Effect, blur and
// cached layers render an element's subtree into one. A cached layer compares its new
// sub-scene with the one before and lists the canvas for rendering only when it changed.
//
// UI thread only; a canvas scene is read by the renderer after the frame was handed over.

#include <functional>
#include <memory>
#include <utility>

#include "vexa/internal/scene/differ.h"
#include "vexa/internal/scene/scene.h"
#include "vexa/ui/affine.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

class Painter;
class Canvas;
struct node;

// Layers larger than this on a side are not made; their step in size.
inline constexpr int maxEffectLayer = 8192;
inline constexpr int effectLayerStep = 64;

// The second scene of a cached layer and the differ comparing the two.
struct layerCache {
  std::unique_ptr<scene::Scene> spare;
  scene::Differ differ;
};

// What a node's cache is: the area its layer covers and how the layer is drawn.
class layerKeeper {
 public:
  virtual ~layerKeeper() = default;
  // In e's own untransformed coordinates.
  virtual Rect area(const node* e) const = 0;
  // Draws fn into the top-left w × h pixels of cv; lists cv only when its content changed.
  virtual void draw(Canvas& cv, Painter& p, float scale, int w, int h,
                    const std::function<void(Painter&)>& fn) const = 0;
};

class keptLayer final : public layerKeeper {
 public:
  Rect area(const node* e) const override;
  void draw(Canvas& cv, Painter& p, float scale, int w, int h,
            const std::function<void(Painter&)>& fn) const override;
};

// The one keeper every cached node shares.
const layerKeeper& keptLayers();

class Canvas {
 public:
  // A w × h canvas (at least 1 × 1) with an empty sub-scene of scale 1.
  Canvas(int w, int h);

  // Redraws the whole canvas with fn at scale 1 and lists it for rendering.
  void Draw(Painter& p, const std::function<void(Painter&)>& fn);
  // The bitmap over the whole canvas; its size in pixels.
  const ui::Bitmap& Bitmap() const { return bm; }
  std::pair<int, int> Size() const { return {img->W, img->H}; }

  // Draws fn into the top-left w × h pixels and lists the canvas for rendering.
  void drawPart(Painter& p, float scale, int w, int h, const std::function<void(Painter&)>& fn);
  // Fills the sub-scene without listing it.
  void paint(Painter& p, float scale, int w, int h, const std::function<void(Painter&)>& fn);
  // A new pixel size, at least 1 × 1.
  void resize(int w, int h);
  // Appends the canvas to the canvas list of the frame p belongs to.
  void list(Painter& p);

  std::shared_ptr<scene::Image> img;
  std::unique_ptr<scene::Scene> own;  // the sub-scene img shows (or the cache's spare)
  ui::Bitmap bm;                      // over the whole image
  ui::Bitmap part;                    // over the drawn part, kept by effects
  std::unique_ptr<layerCache> cache;
};

// Moves the boxes and text fragments of e and its subtree by (dx, dy).
void shift(node* e, float dx, float dy);
// Rewrites the world transforms of e's subtree relative to w, shifted by (dx, dy).
void unworld(node* e, const Affine& w, float dx, float dy);
bool nearIdentity(const Affine& m);

}  // namespace vexa::ui
