// Effect, blur and cached layers: an element with an element effect, a layer blur or a cache
// is first rendered with its subtree into an offscreen canvas kept in its retained state, and
// the canvas then reaches the screen through the effect, as a blurred image, or as the cached
// image. The layer is drawn upright: the element's boxes move to the layer's origin and the
// subtree's world transforms are rewritten relative to the element for the render, and put
// back afterwards; the image op carries the element's own transform.

#include <algorithm>
#include <cmath>

#include "vexa/ui/canvas.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

int stepUp(int v) { return (v + effectLayerStep - 1) / effectLayerStep * effectLayerStep; }

void keepWorlds(node* n, std::vector<std::pair<node*, Affine>>& out) {
  out.emplace_back(n, n->world);
  for (node* c = n->first; c; c = c->next) keepWorlds(c, out);
}

}  // namespace

bool Painter::paintEffect(node* e) {
  const auto& fx = e->more().effect;
  if ((!fx && e->blur <= 0 && !e->cache) || e->effecting) return false;
  const float s = scale;
  Point m = fx ? fx->EffectMargin() : Point{3 * e->blur, 3 * e->blur};
  m.X = std::max(m.X, 0.0f);
  m.Y = std::max(m.Y, 0.0f);
  Rect base = (e->cache && !fx) ? e->cache->area(e) : Rect{e->x, e->y, e->w, e->h};
  Rect from{base.X - m.X, base.Y - m.Y, base.W + 2 * m.X, base.H + 2 * m.Y};
  if (e->w <= 0 || e->h <= 0 || !visible(from, 4)) return true;

  double fx0 = std::floor(static_cast<double>(from.X) * s), fy0 = std::floor(static_cast<double>(from.Y) * s);
  double fw = std::ceil((static_cast<double>(from.X) + from.W) * s) - fx0;
  double fh = std::ceil((static_cast<double>(from.Y) + from.H) * s) - fy0;
  if (!(fw > 0 && fh > 0 && fw <= maxEffectLayer && fh <= maxEffectLayer) || !e->st) return false;
  auto x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
  auto w = static_cast<int>(fw), h = static_cast<int>(fh);

  std::shared_ptr<Canvas>& cv = e->st->effectLayer;
  if (cv) {
    auto [cw, ch] = cv->Size();
    if (cw < w || ch < h || cw - w >= 2 * effectLayerStep || ch - h >= 2 * effectLayerStep) cv->resize(stepUp(w), stepUp(h));
  } else {
    cv = std::make_shared<Canvas>(stepUp(w), stepUp(h));
  }
  cv->img->Transient = !e->cache;

  float dx = static_cast<float>(-x0) / s, dy = static_cast<float>(-y0) / s;
  Affine w0 = e->world;
  paintRecord& rec = paintOf(*rt);
  auto render = [&](Painter& cp) {
    e->effecting = true;
    shift(e, dx, dy);
    // The subtree's transforms are made relative to the layer even when e itself has none: a
    // transformed descendant turns about a point that moved with the boxes.
    size_t kept = rec.worlds.size();
    keepWorlds(e, rec.worlds);
    unworld(e, w0, dx, dy);
    cp.element(e);
    for (size_t i = kept; i < rec.worlds.size(); i++) rec.worlds[i].first->world = rec.worlds[i].second;
    rec.worlds.resize(kept);
    shift(e, -dx, -dy);
    e->effecting = false;
  };
  if (e->cache) e->cache->draw(*cv, *this, s, w, h, render);
  else cv->drawPart(*this, s, w, h, render);

  if (fx) {
    auto [cw, ch] = cv->Size();
    const Bitmap* content = &cv->bm;
    if (cw != w || ch != h) {
      if (!cv->part || cv->part.Size() != std::pair<int, int>{w, h}) {
        cv->part = Bitmap(cv->img);
        cv->part.data()->w = w;
        cv->part.data()->h = h;
      }
      content = &cv->part;
    }
    fx->PaintEffect(*this, *content, Rect{e->x, e->y, e->w, e->h},
                           Point{e->x * s - static_cast<float>(x0), e->y * s - static_cast<float>(y0)});
    return true;
  }
  scene::Op op;
  op.Kind = scene::OpImage;
  if (transform.Set) {
    op.Rect = scene::Rect{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w), static_cast<float>(h)};
  } else {
    op.Rect = snap(Rect{static_cast<float>(x0) / s, static_cast<float>(y0) / s, static_cast<float>(w) / s,
                        static_cast<float>(h) / s});
  }
  op.Image = cv->img.get();
  op.Src = scene::Rect{0, 0, static_cast<float>(w), static_cast<float>(h)};
  op.Opacity = opacity;
  op.Blur = s * e->blur;
  add(op);
  return true;
}

}  // namespace vexa::ui
