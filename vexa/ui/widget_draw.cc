// The draw and style callbacks controls give their elements, kept for the pass that set them.

#include "vexa/ui/widget_draw.h"

#include <algorithm>
#include <chrono>

#include "vexa/ui/controls.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

// The controls' drawing through the window's painter.
class painterCanvas final : public canvas {
 public:
  explicit painterCanvas(Painter& p) : p_(p) {}
  void fill(Rect r, Color c, float radius) override { p_.Fill(r, c, radius); }
  void polyline(std::span<const Point> pts, float width, Color c) override { p_.StrokePolyline(pts, width, c); }
  void focusRing(Rect r, const float radius[4]) override { p_.FocusRing(r, radius); }
  void clip(Rect r, float radius, const std::function<void()>& fn) override { p_.Clip(r, radius, fn); }
  void after(base::Duration d) override { p_.After(d); }
  void animationFrame() override { p_.AnimationFrame(); }
  base::MonoTime now() const override { return p_.Now(); }
  // Wall-clock time read at the call, unlike now(), which is the painter's time, so two calls in
  // one frame can differ.
  int64_t unixMillis() const override {
    auto t = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
  }
  // A painter without an engine shows no focus rings.
  bool focusRings() const override { return p_.rt && p_.rt->focusVisible; }

 private:
  Painter& p_;
};

// The painter runs the callbacks an element has in this pass, after what it already had there.
void paintThrough(node* n) {
  engine* rt = n->c->rt;
  // Moves the node's present hook into prev, which runs first. The entry is looked up when the
  // painter calls, because entryOf installs the hooks before the setter has stored its callback.
  // Once the epoch has moved on drawOf finds nothing, and the hook then runs prev alone.
  auto step = [rt, n](bool after) {
    return [rt, n, after, prev = std::move(after ? n->setMore().paintAfterFn : n->setMore().paintFn)](Painter& p, Rect box) {
      if (prev) prev(p, box);
      const drawEntry* e = drawOf(*rt, n);
      const drawFn* fn = e ? (after ? &e->after : &e->before) : nullptr;
      if (!fn || !*fn) return;
      painterCanvas cv(p);
      (*fn)(cv, box);
    };
  };
  nodeMore& m = n->setMore();
  m.paintFn = step(false);
  m.paintAfterFn = step(true);
  m.styleFn = [rt, n, prev = std::move(m.styleFn)](node* e) {
    if (prev) prev(e);
    if (const drawEntry* d = drawOf(*rt, n); d && d->style) d->style(e);
  };
}

// Finds or makes the node's entry for this pass, and installs the paint hooks only on making it,
// so a second setter does not wrap them twice. The reference holds until the next entry is added,
// as the vector may move; the setters use it at once.
drawEntry& entryOf(node* n) {
  engine& rt = *n->c->rt;
  controlsRecord& r = controlsOf(rt);
  if (!r.draws) r.draws = std::make_shared<drawRecord>();
  drawRecord& d = *r.draws;
  // The first use in a new pass drops the old callbacks but keeps the index's storage.
  if (d.epoch != rt.epoch) {
    d.epoch = rt.epoch;
    d.entries.clear();
    std::fill(d.at.begin(), d.at.end(), 0);
  }
  size_t slot = static_cast<size_t>(std::max(n->serial, 0));
  if (d.at.size() <= slot) d.at.resize(slot + 1, 0);
  // The node is compared too, since negative serials share slot 0.
  if (int32_t i = d.at[slot]; i > 0 && d.entries[static_cast<size_t>(i - 1)].n == n) return d.entries[static_cast<size_t>(i - 1)];
  d.entries.push_back(drawEntry{n, {}, {}, {}});
  // The size after the push is the index plus one: the pass's first entry, for serial 7, gives
  // at[7] = 1.
  d.at[slot] = static_cast<int32_t>(d.entries.size());
  paintThrough(n);
  return d.entries.back();
}

}  // namespace

void setDraw(node* n, drawFn fn) { entryOf(n).before = std::move(fn); }
void setDrawAfter(node* n, drawFn fn) { entryOf(n).after = std::move(fn); }
void setStyle(node* n, styleFn fn) { entryOf(n).style = std::move(fn); }

// Looks up without creating anything. The pointer lasts until another entry is added.
const drawEntry* drawOf(engine& rt, const node* n) {
  if (!rt.controls || !rt.controls->draws || rt.controls->draws->epoch != rt.epoch) return nullptr;
  const drawRecord& d = *rt.controls->draws;
  size_t slot = static_cast<size_t>(std::max(n->serial, 0));
  if (slot >= d.at.size() || d.at[slot] == 0) return nullptr;
  const drawEntry& e = d.entries[static_cast<size_t>(d.at[slot] - 1)];
  return e.n == n ? &e : nullptr;
}

// In a 10 by 10 box at the origin the points are (2.2, 5.2), (4.2, 7.1) and (7.8, 3.1).
std::vector<Point> checkPath(Rect r) {
  return {{r.X + 0.22f * r.W, r.Y + 0.52f * r.H}, {r.X + 0.42f * r.W, r.Y + 0.71f * r.H}, {r.X + 0.78f * r.W, r.Y + 0.31f * r.H}};
}

}  // namespace vexa::ui
