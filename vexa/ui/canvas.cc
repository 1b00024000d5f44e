// Canvases: sub-scenes painted by a callback into an image that the renderer renders before
// the frame; cached layers that list their canvas only when its sub-scene changed; and the
// area a cached layer must cover.

#include "vexa/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

// Extra margin around every box counted into a layer's area, on top of the reach of its shadows.
constexpr float inkSlack = 4;

bool clipsChildren(const node* e) { return e->flags & (flagScrollX | flagScrollY | flagClipX | flagClipY); }

Rect grown(Rect r, float m) { return Rect{r.X - m, r.Y - m, r.W + 2 * m, r.H + 2 * m}; }

// Rectangles that don't overlap give a negative width or height: spans 0 to 10 and 15 to 25 give
// 10 - 15 = -5. Callers must test the size before using the result.
Rect meet(Rect a, Rect b) {
  float l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
  float r = std::min(a.X + a.W, b.X + b.W), bt = std::min(a.Y + a.H, b.Y + b.H);
  return Rect{l, t, r - l, bt - t};
}

// Empty rectangles are not treated specially and would still stretch the result, so walkArea
// filters them out first.
Rect join(Rect a, Rect b) {
  float l = std::min(a.X, b.X), t = std::min(a.Y, b.Y);
  float r = std::max(a.X + a.W, b.X + b.W), bt = std::max(a.Y + a.H, b.Y + b.H);
  return Rect{l, t, r - l, bt - t};
}

// The ink of n's children in the layer's coordinates, within clip when there is one.
void walkArea(const node* n, const Affine& inv, const Rect* clip, Rect& area) {
  if (n->ls.kind == kindText) return;  // inline runs paint with their paragraph
  for (const node* c = n->first; c; c = c->next) {
    // Skips the whole subtree, not just this node.
    if ((c->flags & flagInvisible) || c->hidden) continue;
    // Taking the layer's own transform out leaves the child's transform relative to the layer.
    Affine mc = inv.Mul(c->world);
    Rect r = transformRect(mc, grown(Rect{c->x, c->y, c->w, c->h}, shadowReach(c) + inkSlack));
    if (clip) r = meet(r, *clip);
    if (r.W > 0 && r.H > 0) area = join(area, r);
    if (clipsChildren(c)) {
      // Descendants can't paint outside this box, so the clip narrows on the way down. A clip that
      // has become negative stays negative in further meets, and nothing below it is counted.
      Rect inner = transformRect(mc, clipRectOf(c).r);
      if (clip) inner = meet(inner, *clip);
      walkArea(c, inv, &inner, area);
    } else {
      walkArea(c, inv, clip, area);
    }
  }
}

}  // namespace

const layerKeeper& keptLayers() {
  static const keptLayer keeper;
  return keeper;
}

Rect keptLayer::area(const node* e) const {
  Rect area = grown(Rect{e->x, e->y, e->w, e->h}, shadowReach(e) + inkSlack);
  // Children are cut off at e's own box, so they can't enlarge the area.
  if (clipsChildren(e)) return area;
  auto [inv, ok] = e->world.Inverse();
  // A transform without an inverse leaves no way to place the children, so the element's own box
  // has to do.
  if (!ok) return area;
  walkArea(e, inv, nullptr, area);
  return area;
}

void keptLayer::draw(Canvas& cv, Painter& p, float scale, int w, int h,
                     const std::function<void(Painter&)>& fn) const {
  if (!cv.cache) {
    cv.cache = std::make_unique<layerCache>();
    cv.cache->spare = std::make_unique<scene::Scene>();
  }
  // The two scenes take turns: the previous content becomes the spare and the older one is
  // refilled. The image must then be pointed at the scene now in own.
  std::swap(cv.own, cv.cache->spare);
  cv.img->Scene = cv.own.get();
  cv.paint(p, scale, w, h, fn);
  const scene::Scene& now = *cv.own;
  const scene::Scene& last = *cv.cache->spare;
  // Diff has to come before Remember, which replaces the content that the next comparison is made
  // against.
  scene::Differ::Result d = cv.cache->differ.Diff(now);
  bool same = d.Known && d.Damage.empty();
  cv.cache->differ.Remember(now);
  // Scale and drawn size are compared separately from the operations. Returning here leaves the
  // canvas off the frame's list, so the image keeps the pixels it has.
  if (same && now.Scale == last.Scale && now.Drawn == last.Drawn) return;
  cv.img->Changed();
  cv.list(p);
}

Canvas::Canvas(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  img = std::make_shared<scene::Image>(w, h);
  own = std::make_unique<scene::Scene>();
  own->Width = w;
  own->Height = h;
  own->Scale = 1;
  img->Scene = own.get();
  bm = ui::Bitmap(img);
}

void Canvas::list(Painter& p) {
  paintRecord& rec = paintOf(*p.rt);
  // The painter may be drawing into a sub-scene, so the frame's own scene is preferred when the
  // record has one.
  scene::Scene* frame = rec.frame ? rec.frame : p.s;
  frame->Canvases.push_back(img.get());
}

void Canvas::paint(Painter& p, float scale, int w, int h, const std::function<void(Painter&)>& fn) {
  scene::Scene& s = *own;
  s.Reset(img->W, img->H, scene::Color{});
  s.Drawn = {};
  s.Canvases.clear();
  // Drawn stays zero when the whole image is covered; otherwise it holds the size of the top-left
  // part in use.
  if (w != img->W || h != img->H) s.Drawn = scene::Point{w, h};
  s.Scale = scale;
  s.Text = p.s->Text;
  s.MaskAtlas = p.s->MaskAtlas;
  s.ColorAtlas = p.s->ColorAtlas;
  s.Background = scene::Color{};

  Painter cp;
  cp.rt = p.rt;
  cp.s = &s;
  cp.scale = scale;
  cp.opacity = 1;
  // The clip is in points: 200 pixels at scale 2 are 100 points.
  cp.clip = Rect{0, 0, static_cast<float>(w) / scale, static_cast<float>(h) / scale};
  cp.theme = p.theme;
  if (s.Drawn == scene::Point{}) {
    fn(cp);
  } else {
    // When a part is drawn, an explicit clip keeps fn from painting into the rest of the image.
    cp.Clip(cp.clip, 0, [&] { fn(cp); });
  }
}

void Canvas::drawPart(Painter& p, float scale, int w, int h, const std::function<void(Painter&)>& fn) {
  paint(p, scale, w, h, fn);
  img->Changed();
  list(p);
}

void Canvas::Draw(Painter& p, const std::function<void(Painter&)>& fn) { drawPart(p, 1, img->W, img->H, fn); }

void Canvas::resize(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  img->Resize(w, h);  // pixels follow unless the image is a canvas kept only on the GPU
  bm = ui::Bitmap(img);
  // The old part bitmap belonged to the former size, so it is emptied.
  part = ui::Bitmap();
}

void shift(node* e, float dx, float dy) {
  e->x += dx;
  e->y += dy;
  if (e->moreSet) {
    // Text fragments carry positions of their own and would stay behind if only the box moved.
    for (Rect& f : e->moreRec->frags) {
      f.X += dx;
      f.Y += dy;
    }
  }
  for (node* c = e->first; c; c = c->next) shift(c, dx, dy);
}

bool nearIdentity(const Affine& m) {
  constexpr float eps = 0.0001f;
  return std::fabs(m.A - 1) < eps && std::fabs(m.B) < eps && std::fabs(m.C) < eps && std::fabs(m.D - 1) < eps &&
         std::fabs(m.X) < eps && std::fabs(m.Y) < eps && std::fabs(m.G) < eps && std::fabs(m.H) < eps;
}

namespace {

void reworld(node* n, const Affine& a, const Affine& post) {
  if (n->world.Set) {
    Affine w = a.Mul(n->world).Mul(post);
    // Rounding can leave a product just off the identity; it is replaced by the default transform.
    n->world = nearIdentity(w) ? Affine{} : w;
  }
  for (node* c = n->first; c; c = c->next) reworld(c, a, post);
}

}  // namespace

void unworld(node* e, const Affine& w, float dx, float dy) {
  auto [inv, ok] = w.Inverse();
  if (!ok) return;
  // The shift is undone first, w is taken out next and the shift is applied again last. For a node
  // whose world equals w, everything cancels to the identity.
  reworld(e, translation(dx, dy).Mul(inv), translation(-dx, -dy));
}

}  // namespace vexa::ui
