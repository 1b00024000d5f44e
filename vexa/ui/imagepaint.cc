// Images and scroll bars: bitmaps fitted into a box and sampled from the mip level nearest
// their drawn size, image regions with flips and tints, and the overlay thumbs of scroll
// containers.

#include <algorithm>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

namespace {

scene::Color rgba(Color c) { return scene::Color{c.R, c.G, c.B, c.A}; }

// Rectangles that are disjoint or only touch give zero width and height, not negative ones, so a
// caller can test for emptiness with one comparison.
Rect meet(Rect a, Rect b) {
  float l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
  float r = std::min(a.X + a.W, b.X + b.W), bt = std::min(a.Y + a.H, b.Y + b.H);
  if (r <= l || bt <= t) return Rect{l, t, 0, 0};
  return Rect{l, t, r - l, bt - t};
}

}  // namespace

// Returns the visible part of the scaled picture and, in src, the fraction of the picture it
// shows. Cover of 200 by 100 in a 100 box takes k = 1, so the picture starts at -50 and src
// becomes X 50/200 = 0.25, W 0.5. w and h must not be zero, and src means nothing when dst is
// empty.
fitResult fitIn(Rect box, float w, float h, ui::Fit fit) {
  if (fit == FillBox) return {box, Rect{0, 0, 1, 1}};
  float kx = box.W / w, ky = box.H / h, k = 1;
  switch (fit) {
    case Contain: k = std::min(kx, ky); break;
    case Cover: k = std::max(kx, ky); break;
    case ScaleDown: k = std::min(std::min(kx, ky), 1.0f); break;
    default: k = 1; break;
  }
  float sw = w * k, sh = h * k;
  float sx = box.X + (box.W - sw) / 2, sy = box.Y + (box.H - sh) / 2;
  Rect dst = meet(Rect{sx, sy, sw, sh}, box);
  return {dst, Rect{(dst.X - sx) / sw, (dst.Y - sy) / sh, dst.W / sw, dst.H / sh}};
}

void Painter::image(node* e) {
  Rect cb = contentBox(e);
  if (e->svg) {
    // An SVG is drawn in the element's text colour, so the text style has to be resolved before
    // ts.color is read.
    textStyle& ts = paintOf(*rt).style;
    resolveText(e, ts);
    drawSVG(e->svg, cb, static_cast<ui::Fit>(e->fit), e->radius, ts.color, e->gray);
    return;
  }
  auto [w, h] = e->more().image.Size();
  if (w != 0 && h != 0) drawBitmap(e->more().image, cb, static_cast<ui::Fit>(e->fit), e->radius, e->gray);
}

void Painter::drawBitmap(const Bitmap& b, Rect box, ui::Fit fit, const float radius[4], bool gray) {
  auto [iw, ih] = b.Size();
  if (!b || iw == 0 || ih == 0) return;
  float w = static_cast<float>(iw), h = static_cast<float>(ih);
  fitResult f = fitIn(box, w, h, fit);
  if (f.dst.W <= 0 || f.dst.H <= 0) return;
  // Source pixels per device pixel on the axis reduced least, so the level chosen is not too
  // coarse for either axis. A 64-pixel bitmap drawn 16 device pixels wide gives 4.
  float shrink = std::min(f.src.W * w / (scale * f.dst.W), f.src.H * h / (scale * f.dst.H));
  scene::Image* shown = b.smaller(shrink);
  scene::Image* full = b.image();
  // f.src holds fractions, so these factors turn them into pixels of the chosen level: 64 wide
  // with a 16-pixel level gives 16.
  float kx = w * static_cast<float>(shown->W) / static_cast<float>(full->W);
  float ky = h * static_cast<float>(shown->H) / static_cast<float>(full->H);
  scene::Op op;
  op.Kind = scene::OpImage;
  op.Rect = snap(f.dst);
  for (int i = 0; i < 4; i++) op.Radii[static_cast<size_t>(i)] = radius[i] * scale;
  op.Continuous = true;
  op.Image = shown;
  op.Src = scene::Rect{f.src.X * kx, f.src.Y * ky, f.src.W * kx, f.src.H * ky};
  op.Grayscale = gray;
  // Hard pixel edges are kept only at natural size or larger; a reduced bitmap is drawn without
  // them.
  op.Pixelated = b.pixelated() && shrink <= 1;
  op.Opacity = opacity;
  add(op);
}

void Painter::ImageRegion(const Bitmap& b, Rect src, Rect dst, const ImageOptions& o) {
  auto [iw, ih] = b.Size();
  if (!b || iw == 0 || ih == 0 || dst.W <= 0 || dst.H <= 0 || !visible(dst, 1)) return;
  if (src.W <= 0 || src.H <= 0) src = Rect{0, 0, static_cast<float>(iw), static_cast<float>(ih)};
  // Here src is already in the bitmap's units, not fractions, so neither shrink nor kx and ky
  // multiply by its size.
  float shrink = std::min(src.W / (dst.W * scale), src.H / (dst.H * scale));
  scene::Image* shown = b.smaller(shrink);
  scene::Image* full = b.image();
  float kx = static_cast<float>(shown->W) / static_cast<float>(full->W);
  float ky = static_cast<float>(shown->H) / static_cast<float>(full->H);
  scene::Rect s{src.X * kx, src.Y * ky, src.W * kx, src.H * ky};
  // A flip is a source rectangle that starts at the far edge and has a negative extent: X 10, W 10
  // at full size becomes X 20, W -10.
  if (o.FlipX) s.X = (src.X + src.W) * kx, s.W = -s.W;
  if (o.FlipY) s.Y = (src.Y + src.H) * ky, s.H = -s.H;
  scene::Op op;
  op.Kind = scene::OpImage;
  // Under a transform the rectangle is only scaled, since rounding it before the transform would
  // shift the drawn result.
  op.Rect = transform.Set ? scene::Rect{dst.X * scale, dst.Y * scale, dst.W * scale, dst.H * scale} : snap(dst);
  op.Image = shown;
  op.Src = s;
  op.Color = o.Tint == Color{} ? scene::Color{} : rgba(o.Tint);
  op.Pixelated = b.pixelated() && shrink <= 1;
  op.Opacity = opacity;
  add(op);
}

void Painter::Image(const ImageSource& src, Rect r, ui::Fit fit) {
  const float none[4] = {0, 0, 0, 0};
  if (auto* b = dynamic_cast<const Bitmap*>(&src)) {
    auto [w, h] = b->Size();
    if (w != 0 && h != 0) drawBitmap(*b, r, fit, none, false);
  } else if (auto* sv = dynamic_cast<const SVG*>(&src)) {
    // No element is involved here, so the SVG takes the theme's text colour. A source that is
    // neither type draws nothing.
    drawSVG(*sv, r, fit, none, themeOrContext().Text, false);
  }
}

void Painter::scrollbars(node* e) {
  state* st = e->st;
  if (!st) return;
  const ui::Theme& theme = themeOrContext();
  bool hovered = std::find(rt->hover.begin(), rt->hover.end(), e->id) != rt->hover.end();
  const ui::scrollDrag& drag = rt->scrollDrag;
  bool dragging = drag.st != nullptr && drag.st == st;
  bool shown = (hovered || dragging) && !e->hideScrollbars;
  // Stored before the early return, so the flag also goes back to false when the bars disappear.
  st->barsShown = shown;
  if (!shown) return;
  double cw = e->contentW, ch = e->contentH, x = st->scrollX, y = st->scrollY;
  if (dragging) {
    // Maps the live offset to the content size captured by the drag, keeping the same share of the
    // scroll range. Content that fits the view gives 0, which also avoids dividing by zero.
    auto rescale = [](double offset, double captured, double current, double view) {
      return current > view ? offset * (captured - view) / (current - view) : 0.0;
    };
    x = rescale(x, drag.contentW, cw, e->w);
    y = rescale(y, drag.contentH, ch, e->h);
    // The thumb is laid out from the captured size, so content that grows or shrinks during a drag
    // does not resize it under the pointer.
    cw = drag.contentW;
    ch = drag.contentH;
  }
  float width = scrollbarWidth(theme);
  scrollGeometry g = scrollBars(Rect{e->x, e->y, e->w, e->h}, e->barInset, cw, ch, x, y, e->flags, width, e->rtl());
  if (g.vertical) scrollThumbFill(g.v, false, dragging && !drag.horizontal, theme.Scrollbar);
  if (g.horizontal) scrollThumbFill(g.h, true, dragging && drag.horizontal, theme.Scrollbar);
}

void Painter::scrollThumbFill(Rect bar, bool horizontal, bool dragging, Color c) {
  float radius = 0;
  // thumbShape also sets radius, so it must run before radii is filled.
  bar = thumbShape(bar, horizontal, dragging, radius);
  const float radii[4] = {radius, radius, radius, radius};
  fill(bar, radii, c, 0, Color{});
}

}  // namespace vexa::ui
