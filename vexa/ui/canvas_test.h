/*
 * Records the drawing calls of controls as a list in call order, while the clock and the focus
 * ring switch are plain fields that a test sets beforehand. The helpers find a node in a tree and
 * run the style and draw callbacks registered for it against such a recording, so what a control
 * draws can be checked without painting a frame.
 */
#pragma once

// A canvas that records what the controls draw, and helpers to run an element's callbacks.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "vexa/ui/controls.h"
#include "vexa/ui/widget_draw.h"

namespace vexa::ui::testing {

struct drawnOp {
  std::string kind;  // "fill", "line", "ring", "clip"
  Rect r;
  std::vector<Point> pts;
  float width = 0, radius = 0;
  Color c;
};

class recordingCanvas final : public canvas {
 public:
  std::vector<drawnOp> ops;
  std::vector<base::Duration> afters;
  int animationFrames = 0;
  base::MonoTime at{};
  int64_t unix = 0;
  bool rings = true;

  void fill(Rect r, Color c, float radius) override { ops.push_back({"fill", r, {}, 0, radius, c}); }
  void polyline(std::span<const Point> pts, float width, Color c) override {
    ops.push_back({"line", {}, {pts.begin(), pts.end()}, width, 0, c});
  }
  // Keeps the first corner's radius alone.
  void focusRing(Rect r, const float radius[4]) override { ops.push_back({"ring", r, {}, 0, radius[0], {}}); }
  void clip(Rect r, float radius, const std::function<void()>& fn) override {
    // Recorded before fn runs, so clipped operations follow it in the list; nothing marks where
    // the clip ends.
    ops.push_back({"clip", r, {}, 0, radius, {}});
    fn();
  }
  void after(base::Duration d) override { afters.push_back(d); }
  void animationFrame() override { animationFrames++; }
  base::MonoTime now() const override { return at; }
  int64_t unixMillis() const override { return unix; }
  bool focusRings() const override { return rings; }
};

// Runs the element's draw callbacks over its last committed box.
inline void drawElement(engine& rt, node* n, recordingCanvas& cv) {
  const drawEntry* e = drawOf(rt, n);
  if (!e) return;
  Rect box{n->st->x, n->st->y, n->st->w, n->st->h};
  if (e->before) e->before(cv, box);
  if (e->after) e->after(cv, box);
}

// Does nothing for a node without a style callback.
inline void styleElement(engine& rt, node* n) {
  if (const drawEntry* e = drawOf(rt, n); e && e->style) e->style(n);
}

// Searches depth first, a node before its children, and returns the first match or null.
inline node* findNode(node* n, const std::function<bool(node*)>& pred) {
  if (!n) return nullptr;
  if (pred(n)) return n;
  for (node* c = n->first; c; c = c->next) {
    if (node* f = findNode(c, pred)) return f;
  }
  return nullptr;
}

}  // namespace vexa::ui::testing
