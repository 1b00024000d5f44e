// The draw and style callbacks controls give their elements, kept for the pass that set them.

#include "vexa/ui/widget_draw.h"

#include <algorithm>

#include "vexa/ui/controls.h"

namespace vexa::ui {

namespace {

drawEntry& entryOf(node* n) {
  engine& rt = *n->c->rt;
  controlsRecord& r = controlsOf(rt);
  if (!r.draws) r.draws = std::make_shared<drawRecord>();
  drawRecord& d = *r.draws;
  if (d.epoch != rt.epoch) {
    d.epoch = rt.epoch;
    d.entries.clear();
    std::fill(d.at.begin(), d.at.end(), 0);
  }
  size_t slot = static_cast<size_t>(std::max(n->serial, 0));
  if (d.at.size() <= slot) d.at.resize(slot + 1, 0);
  if (int32_t i = d.at[slot]; i > 0 && d.entries[static_cast<size_t>(i - 1)].n == n) return d.entries[static_cast<size_t>(i - 1)];
  d.entries.push_back(drawEntry{n, {}, {}, {}});
  d.at[slot] = static_cast<int32_t>(d.entries.size());
  return d.entries.back();
}

}  // namespace

void setDraw(node* n, drawFn fn) { entryOf(n).before = std::move(fn); }
void setDrawAfter(node* n, drawFn fn) { entryOf(n).after = std::move(fn); }
void setStyle(node* n, styleFn fn) { entryOf(n).style = std::move(fn); }

const drawEntry* drawOf(engine& rt, const node* n) {
  if (!rt.controls || !rt.controls->draws || rt.controls->draws->epoch != rt.epoch) return nullptr;
  const drawRecord& d = *rt.controls->draws;
  size_t slot = static_cast<size_t>(std::max(n->serial, 0));
  if (slot >= d.at.size() || d.at[slot] == 0) return nullptr;
  const drawEntry& e = d.entries[static_cast<size_t>(d.at[slot] - 1)];
  return e.n == n ? &e : nullptr;
}

std::vector<Point> checkPath(Rect r) {
  return {{r.X + 0.22f * r.W, r.Y + 0.52f * r.H}, {r.X + 0.42f * r.W, r.Y + 0.71f * r.H}, {r.X + 0.78f * r.W, r.Y + 0.31f * r.H}};
}

}  // namespace vexa::ui
