// The drawing calls of draw callbacks: rectangles, outlines, shadows, lines, text at a point,
// focus rings, clips and transforms, and the requests for further frames.

#include <algorithm>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/path.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

namespace {

scene::Color rgba(Color c) { return scene::Color{c.R, c.G, c.B, c.A}; }

}  // namespace

void Painter::Fill(Rect r, Color c, float radius) {
  const float radii[4] = {radius, radius, radius, radius};
  fill(r, radii, c, 0, Color{});
}

// A fill of r with smooth corners whose paint the caller sets.
scene::Op Painter::paintedFill(Rect r, float radius) {
  // The op is in device pixels, so a radius of 6 at scale 1.5 becomes 9. It keeps the opacity of
  // this moment, while the transform is applied later by add.
  scene::Op op;
  op.Kind = scene::OpFill;
  op.Rect = snap(r);
  op.Radii = {radius * scale, radius * scale, radius * scale, radius * scale};
  op.Continuous = true;
  op.Opacity = opacity;
  return op;
}

void Painter::FillGradient(Rect r, const LinearGradient& g, float radius) {
  scene::Op op = paintedFill(r, radius);
  gradient(op, g);
  op.Wide = wide(&g.From, &g.To, nullptr);
  add(op);
}

void Painter::FillConicGradient(Rect r, const ConicGradient& g, float radius) {
  scene::Op op = paintedFill(r, radius);
  conic(op, g);
  add(op);
}

void Painter::FillRadialGradient(Rect r, const RadialGradient& g, float radius) {
  scene::Op op = paintedFill(r, radius);
  radial(op, g);
  add(op);
}

void Painter::Stroke(Rect r, Color c, float radius, float width) {
  const float radii[4] = {radius, radius, radius, radius};
  fill(r, radii, Color{}, width, c);
}

void Painter::StrokeDashed(Rect r, Color c, float radius, float width) {
  scene::Op op = paintedFill(r, radius);
  op.Dashed = true;
  float w = borderPx(width);
  op.Border = {w, w, w, w};
  op.BorderColor = rgba(c);
  op.Wide = wide(nullptr, nullptr, &c);
  add(op);
}

void Painter::Shadow(Rect r, float radius, float x, float y, float blur, float spread, Color c) {
  const float radii[4] = {radius, radius, radius, radius};
  shadow(r, radii, ui::shadow{x, y, blur, spread, c, false});
}

void Painter::Line(float x0, float y0, float x1, float y1, float width, Color c) {
  const float none[4] = {0, 0, 0, 0};
  float dx = std::fabs(x1 - x0), dy = std::fabs(y1 - y0);
  float mx = std::min(x0, x1), my = std::min(y0, y1);
  // From (10, 20) to (110, 24) at width 2, dx is 100 and dy 4, giving a 100 by 2 bar at (10, 19):
  // the slant is dropped and the smaller y is the centre line. Equal spans count as horizontal.
  Rect r = dx >= dy ? Rect{mx, my - width / 2, dx, width} : Rect{mx - width / 2, my, width, dy};
  fill(r, none, c, 0, Color{});
}

void Painter::Text(float x, float y, std::string_view str, float size, Color c) {
  textRequest req;
  req.Text.assign(str);
  req.Style.Size = size;
  // The reference stays in a local because textLayout takes a bare pointer, which must remain
  // valid until that call returns.
  laidTextRef l = rt->text->layout(req);
  textStyle ts;
  ts.size = size;
  ts.set = tsSize;
  textLayout(l.get(), x, y, c, ts, nullptr);
}

void Painter::FocusRing(Rect r, const float radius[4]) {
  // A 100 by 30 box at (10, 10) with radius 6 gets a 106 by 36 outline at (7, 7) with radius 9.
  // The outline is 2 wide and lies inside that rectangle, which leaves a gap of about 1 unit
  // around the box.
  const float radii[4] = {radius[0] + 3, radius[1] + 3, radius[2] + 3, radius[3] + 3};
  fill(Rect{r.X - 3, r.Y - 3, r.W + 6, r.H + 6}, radii, Color{}, 2, themeOrContext().Focus);
}

void Painter::Clip(Rect r, float radius, const std::function<void()>& fn) {
  Rect saved = clip;
  const float radii[4] = {radius, radius, radius, radius};
  pushClip(r, radii);
  if (fn) fn();
  // Two things are undone here: the pop op ends the clip in the scene's op list, and the saved
  // rectangle restores the painter's own. Both happen even when fn is empty.
  scene::Op pop;
  pop.Kind = scene::OpPopClip;
  add(pop);
  clip = saved;
}

void Painter::Transform(const ui::Transform& t, float ox, float oy, const std::function<void()>& fn) {
  if (t.identity()) {
    if (fn) fn();
    return;
  }
  // Moves the pivot to the origin, applies t and moves back, so the pivot stays put. Doubling
  // about (10, 10) takes (15, 10) to (5, 0), then (10, 0), then (20, 10).
  ui::Transform m = Then(Then(Translation(-ox, -oy), t), Translation(ox, oy));
  Affine saved = transform;
  transform = saved.Mul(flat(m));
  if (fn) fn();
  transform = saved;
}

void Painter::StrokePath(const Path& path, float width, Color c) {
  paintLinks& links = paintOf(*rt).links;
  if (links.strokePath) links.strokePath(*this, path, width, c);
}

Rect Painter::Visible() const {
  if (transform.Set) {
    // The clip is not kept in local coordinates, so it is mapped back through the inverse. A
    // transform without an inverse falls through to the unmapped clip.
    auto [inv, ok] = transform.Inverse();
    if (ok) return transformRect(inv, clip);
  }
  return clip;
}

base::MonoTime Painter::Now() const { return rt->c.now; }

bool Painter::Accelerated() const {
  paintLinks& links = paintOf(*rt).links;
  return links.accelerated && links.accelerated();
}

namespace {

// A frame request from inside a draw callback makes that callback a part partial repaint can
// run alone; from elsewhere the next repaint must paint everything.
void tracked(Painter& p, paintRecord& rec) {
  if (p.drawing) p.asked = true;
  else rec.untracked = true;
}

}  // namespace

void Painter::AnimationFrame() {
  paintRecord& rec = paintOf(*rt);
  rec.repainting = rec.repaintFull = true;
  tracked(*this, rec);
}

void Painter::AnimationFrameRate(float fps) {
  paintRecord& rec = paintOf(*rt);
  rec.repainting = true;
  // Callbacks may ask for different rates in one frame and the highest wins: 30, 60 and 24 leave
  // 60.
  rec.repaintRate = std::max(rec.repaintRate, fps);
  tracked(*this, rec);
}

void Painter::After(base::Duration d) {
  paintRecord& rec = paintOf(*rt);
  base::MonoTime t = Now() + d;
  // The zero time stands for no request yet. After that the earliest wins, so asking for 500 ms
  // and then 200 ms leaves 200 ms.
  if (rec.repaintAt == base::MonoTime{} || t < rec.repaintAt) rec.repaintAt = t;
  tracked(*this, rec);
}

}  // namespace vexa::ui
