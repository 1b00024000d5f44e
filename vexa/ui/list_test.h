#pragma once

// A window showing one virtual list for tests: rows of given heights, a ListState the test
// sets up, and what the last frame placed.

#include <functional>
#include <map>
#include <vector>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/list.h"
#include "vexa/ui/listseams.h"

namespace vexa::ui::testing {

// A canvas that records what it is asked to draw.
class recordCanvas final : public listCanvas {
 public:
  struct op {
    char kind = 0;  // 'f' fill, 's' stroke, 'r' focus ring, 'p' polyline
    Rect r;
    float radii[4] = {0, 0, 0, 0};
    Color c;
    std::vector<Point> pts;
    float width = 0;
  };
  std::vector<op> ops;
  void fill(Rect r, const float radii[4], Color c) override {
    op o;
    o.kind = 'f';
    o.r = r;
    std::copy(radii, radii + 4, o.radii);
    o.c = c;
    ops.push_back(o);
  }
  void stroke(Rect r, float radius, float width, Color c) override {
    op o;
    o.kind = 's';
    o.r = r;
    std::fill(o.radii, o.radii + 4, radius);
    o.width = width;
    o.c = c;
    ops.push_back(o);
  }
  void focusRing(Rect r, const float radii[4]) override {
    op o;
    o.kind = 'r';
    o.r = r;
    std::copy(radii, radii + 4, o.radii);
    ops.push_back(o);
  }
  void polyline(const Point* pts, int n, float width, Color c) override {
    op o;
    o.kind = 'p';
    o.pts.assign(pts, pts + n);
    o.width = width;
    o.c = c;
    ops.push_back(o);
  }
};

// Runs the drawing steps recorded for an element in the last pass.
inline recordCanvas drawn(engine& rt, const node* n, bool after = true) {
  recordCanvas cv;
  for (const listDraw* d : drawsOf(rt, n)) {
    if (d->after == after) d->fn(cv, Rect{n->x, n->y, n->w, n->h});
  }
  return cv;
}

struct listWindow {
  ListState s;
  int n = 100;
  std::function<float(int)> height = [](int) { return 20.0f; };
  float width = 200, listH = 400;
  std::function<void(Element)> style;
  std::function<void(Context&, int)> content;  // extra content of row i
  // Rows styled as the list's own row elements, rather than built inside them; restyle
  // styles row i in either form.
  bool into = false;
  std::function<void(Element, int)> restyle;
  int changes = 0, submits = 0;
  Element el;
  window win;

  explicit listWindow(float w = 200, float h = 400)
      : width(w), listH(h), win([this](Context& ctx) { view(ctx); }, w, h) {}

  void view(Context& ctx) {
    Context c = ctx;
    auto fill = [this](Context& c, Element row, int i) {
      row.Height(height(i));
      if (restyle) restyle(row, i);
      if (content) content(c, i);
    };
    if (into) {
      el = List(ctx, &s, n, [c, fill](int i, Element row) mutable { fill(c, row, i); });
    } else {
      el = List(ctx, &s, n, [c, fill](int i) mutable { fill(c, Flex(c), i); });
    }
    el.Width(width).Height(listH);
    if (style) style(el);
    if (el.Changed()) changes++;
    if (el.Submitted()) submits++;
  }

  void frame() { win.frame(); }
  node* list() { return s.frame.e; }
  state* listState() { return win.rt.stateOf(s.frame.listID); }
  // Window tops of the rows the last layout placed, by index.
  std::map<int, float> tops() {
    std::map<int, float> out;
    for (const listRow& r : s.frame.rows) out[r.i] = r.e->y;
    return out;
  }
  float top(int i) {
    auto t = tops();
    auto it = t.find(i);
    return it == t.end() ? -1e9f : it->second;
  }
  node* row(int i) {
    listRow* r = s.frame.built(i);
    return r ? r->e : nullptr;
  }
  // Clicks the middle of row i as laid out by the last frame, and runs a frame.
  void clickRow(int i, Modifiers m = 0, int clicks = 1) {
    node* r = row(i);
    float x = r->x + r->w / 2, y = r->y + r->h / 2;
    win.send(window::pointer(surface::PointerDown, x, y, 0, clicks, m));
    win.send(window::pointer(surface::PointerUp, x, y, 0, clicks, m));
    frame();
  }
  void key(Key k, Modifiers m = 0) {
    win.key(k, m);
    frame();
  }
  void focus() { win.rt.focused = s.frame.ownerID; }
};

}  // namespace vexa::ui::testing
