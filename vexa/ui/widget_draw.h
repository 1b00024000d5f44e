#pragma once

// What the controls draw themselves (check marks, progress bars, spinners, chevrons, the
// split view's divider), in the few drawing operations they need of the window's painter,
// and the restyling some controls do after the pass's input (hover and pressed colours).
//
// A control gives an element a draw callback (before its children, or after them) and a
// style callback with setDraw, setDrawAfter and setStyle; the painter runs them through a
// canvas over itself. They are kept for the pass that set them.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/clock.h"
#include "vexa/ui/color.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

struct node;
class engine;

class canvas {
 public:
  virtual ~canvas() = default;
  virtual void fill(Rect r, Color c, float radius) = 0;
  // An open polyline, stroked.
  virtual void polyline(std::span<const Point> pts, float width, Color c) = 0;
  virtual void focusRing(Rect r, const float radius[4]) = 0;
  virtual void clip(Rect r, float radius, const std::function<void()>& fn) = 0;
  // Another repaint after d; repaint continuously.
  virtual void after(base::Duration d) = 0;
  virtual void animationFrame() = 0;
  // The frame's time (also in milliseconds since the Unix epoch), and whether the window
  // shows focus rings.
  virtual base::MonoTime now() const = 0;
  virtual int64_t unixMillis() const = 0;
  virtual bool focusRings() const = 0;
};

using drawFn = std::function<void(canvas&, Rect)>;
using styleFn = std::function<void(node*)>;

void setDraw(node* n, drawFn fn);
void setDrawAfter(node* n, drawFn fn);
void setStyle(node* n, styleFn fn);

// The callbacks set on an element in this pass (null when none).
struct drawEntry {
  node* n = nullptr;
  drawFn before, after;
  styleFn style;
};
const drawEntry* drawOf(engine& rt, const node* n);

struct drawRecord {
  uint64_t epoch = 0;
  std::vector<drawEntry> entries;
  std::vector<int32_t> at;  // by node serial: 1 + index into entries
};

// The check mark inside a rectangle: the polyline through its three points.
std::vector<Point> checkPath(Rect r);

}  // namespace vexa::ui
