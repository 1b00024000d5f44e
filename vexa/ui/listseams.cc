// The per-window record of lists and the stand-ins for the parts lists connect to.

#include "vexa/ui/listseams.h"

#include <unicode/uchar.h>

#include "vexa/ui/engine.h"
#include "vexa/ui/list.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

// The stand-in lists belong to one pass; a new pass starts them empty.
listsRecord& fresh(engine& rt) {
  listsRecord& r = listsOf(rt);
  if (r.epoch != rt.epoch) {
    r.epoch = rt.epoch;
    r.calls = 0;
    r.inputs.clear();
    r.actions.clear();
    r.draws.clear();
    r.styles.clear();
    r.building = nullptr;
  }
  return r;
}

engine& rtOf(node* n) { return *n->c->rt; }

// List drawing through the element painter.
class painterCanvas final : public listCanvas {
 public:
  explicit painterCanvas(Painter& p) : p_(p) {}
  void fill(Rect r, const float radii[4], Color c) override { p_.Fill(r, c, radii[0]); }
  void stroke(Rect r, float radius, float width, Color c) override { p_.Stroke(r, c, radius, width); }
  void focusRing(Rect r, const float radii[4]) override { p_.FocusRing(r, radii); }
  void polyline(const Point* pts, int n, float width, Color c) override {
    // Three points give two segments; none or one point draws nothing.
    for (int i = 0; i + 1 < n; i++) p_.Line(pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, width, c);
  }

 private:
  Painter& p_;
};

// Adds a drawing step after whatever the element already draws there.
void paintThrough(node* n, const listDrawFn& fn, bool after) {
  auto& slot = after ? n->setMore().paintAfterFn : n->setMore().paintFn;
  // The callback already in the slot moves into the new one and runs first, so steps stack in the
  // order they were added.
  slot = [prev = std::move(slot), fn](Painter& p, Rect box) {
    if (prev) prev(p, box);
    painterCanvas cv(p);
    fn(cv, box);
  };
}

}  // namespace

listsRecord& listsOf(engine& rt) {
  if (!rt.lists) rt.lists = std::make_shared<listsRecord>();
  return *rt.lists;
}

void openListCall(engine& rt) {
  fresh(rt).calls++;
  rt.building++;
}

void closeListCall(engine& rt) {
  listsRecord& r = fresh(rt);
  rt.building--;
  // With two calls open, the first close leaves 1 and runs nothing. If a new pass reset the count
  // in between, it drops to -1, which the next line puts back to 0.
  if (--r.calls > 0) return;
  r.calls = 0;
  // Value inputs before actions, each in the order registered; what they register runs too.
  for (size_t i = 0; i < r.inputs.size(); i++) {
    // Moved out before it runs, since the callback may register more and make the vector
    // reallocate. The loops go by index and reread the size for the same reason.
    auto [n, fn] = std::move(r.inputs[i]);
    fn(n);
  }
  r.inputs.clear();
  for (size_t i = 0; i < r.actions.size(); i++) {
    auto fn = std::move(r.actions[i].second);
    fn();
  }
  r.actions.clear();
}

void registerListInput(node* n, std::function<void(node*)> fn) {
  listsRecord& r = fresh(rtOf(n));
  if (r.registerInput) {
    r.registerInput(n, std::move(fn));
    return;
  }
  // A second input for an element replaces the first and keeps its turn. Actions are not merged
  // this way, so an element may have several.
  for (auto& in : r.inputs) {
    if (in.first == n) {
      in.second = std::move(fn);
      return;
    }
  }
  r.inputs.emplace_back(n, std::move(fn));
}

void afterListInput(node* n, std::function<void()> fn) {
  listsRecord& r = fresh(rtOf(n));
  if (r.afterInput) r.afterInput(n, std::move(fn));
  else r.actions.emplace_back(n, std::move(fn));
}

void drawOn(node* n, listDrawFn fn) {
  listsRecord& r = fresh(rtOf(n));
  if (r.draw) {
    r.draw(n, std::move(fn));
    return;
  }
  paintThrough(n, fn, false);
  r.draws.push_back(listDraw{n, std::move(fn), false});
}

void drawOver(node* n, listDrawFn fn) {
  listsRecord& r = fresh(rtOf(n));
  if (r.drawOver) {
    r.drawOver(n, std::move(fn));
    return;
  }
  paintThrough(n, fn, true);
  r.draws.push_back(listDraw{n, std::move(fn), true});
}

void restyle(node* n, std::function<void(node*)> fn) {
  listsRecord& r = fresh(rtOf(n));
  if (r.restyle) {
    r.restyle(n, std::move(fn));
    return;
  }
  // Runs when the element is painted, with the hover of that moment; a repaint starts again
  // from the look the build gave.
  struct look {
    bool taken = false;
    Color bg;
    uint8_t fill = 0;
  };
  // The saved look is shared, so copies of this callback agree on it. It is put back before fn
  // runs, so a hover colour does not stay on at a later repaint.
  n->setMore().styleFn = [prev = std::move(n->setMore().styleFn), fn, was = std::make_shared<look>()](node* e) {
    if (prev) prev(e);
    if (!was->taken) *was = look{true, e->bg, e->fill};
    e->bg = was->bg;
    e->fill = was->fill;
    fn(e);
  };
  r.styles.push_back(listRestyle{n, std::move(fn)});
}

void contextMenu(node* n, std::function<void(Menu&)> fill) {
  n->flags |= flagContextMenu;
  listsRecord& r = fresh(rtOf(n));
  if (r.contextMenu) r.contextMenu(n, std::move(fill));
  else buildMenu(n, false, false, fill);
}

std::vector<const listDraw*> drawsOf(engine& rt, const node* n) {
  // The pointers go into the record's vector: they hold until another draw is added or a new pass
  // clears it.
  std::vector<const listDraw*> out;
  if (!rt.lists) return out;
  for (const listDraw& d : rt.lists->draws) {
    if (d.n == n) out.push_back(&d);
  }
  return out;
}

void runStyles(engine& rt) {
  if (!rt.lists) return;
  for (listRestyle& s : rt.lists->styles) s.fn(s.n);
}

// Maps one code point to one code point, so folding never changes the length of a text.
char32_t foldCase(char32_t c) { return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)); }

}  // namespace vexa::ui
