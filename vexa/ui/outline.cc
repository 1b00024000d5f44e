// Outlines: flattening, the row prefix with indent and disclosure arrow, and the tree keys.

#include "vexa/ui/outline.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

#include "vexa/ui/context.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/listseams.h"
#include "vexa/ui/node.h"
#include "vexa/ui/state.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

namespace {

// Shows a tree as a virtual list and turns clicks and keys into changes of the open set. A call
// flattens the tree first, then hands the list a row builder and a key handler that share one
// build object, so both read the same rows. Arrow clicks, accessibility requests and the tree keys
// change expansion through one function, which writes the open set and leaves the flattened rows
// alone. Those rows are therefore out of date until the next pass flattens again, which is why a
// change marks the input as consumed.
float spacingOf(const Theme& th) { return th.Spacing > 0 ? th.Spacing : 4; }

// What the row builder keeps for rows built late, during layout.
struct outlineBuild {
  context& c;
  engine& rt;
  node* el = nullptr;
  outlineView v;
  outlineChildren children;
  std::function<void(const RowKey&)> row;
  float s = 4;

  // Testing the branch first means that a leaf whose key was put in the open set still counts as
  // closed.
  bool isOpen(int i) const { return v.rows->branch(i) && v.open->has(v.rows->item(i)); }

  // The list's current row: *Selected, or the lead of a multiple selection.
  int current() const { return v.list->frame.s ? v.list->frame.currentRow() : -1; }

  // After a collapse through the arrow, a selected descendant hands the selection to row i.
  void closed(int i, bool wasOpen) {
    // The rows still describe the tree before the collapse, so the parent chain can be followed.
    // Descendants come after their ancestor, so a current row at or before i needs no change. With
    // rows 1, 2, 3 nested in each other and row 2 current, closing row 0 walks 2, 1, 0 and chooses
    // row 0.
    listFrame& f = v.list->frame;
    if (!wasOpen || !f.selectable()) return;
    int p = current();
    if (p <= i || p >= v.rows->size()) return;
    for (int q = p; q >= 0; q = v.rows->parent(q)) {
      if (q == i) {
        f.choose(i);
        return;
      }
    }
  }

  void buildRow(int i) {
    const Theme& th = *v.list->frame.theme;
    node* box = c.newElement(kindBox);
    box->Row().AlignItems(Center).Gap(s).Padding(s, 2 * s);
    box->role = roleNone;
    c.children(box, [&] { prefix(box, i, th); });
  }

  void prefix(node* box, int i, const Theme& th) {
    const RowKey item = v.rows->item(i);
    const int depth = v.rows->depth(i);
    const bool branch = v.rows->branch(i);
    // The state before any toggle of this pass; the code below compares with it and negates it.
    bool open = branch && v.open->has(item);
    if (node* rowEl = enclosingRow(box)) {
      rowEl->setRare().level = depth + 1;
      rowEl->setRare().expandable = branch;
      rowEl->setRare().expanded = open;
    }
    if (depth > 0) {
      node* pad = c.newElement(kindBox);
      // With a spacing of 4 and no indent set, a row at depth 2 gets 4 * 4 * 2 = 32 points.
      pad->Width((v.indent == 0 ? 4 * s : v.indent) * static_cast<float>(depth)).Shrink(0);
      pad->role = roleNone;
    }
    // A leaf gets the box too, without drawing or click, so that its content lines up with that of
    // branches at the same depth.
    node* arrow = c.newElement(kindBox);
    arrow->Size(4 * s, 4 * s).Shrink(0);
    arrow->role = roleNone;
    if (branch) {
      arrow->flags |= flagClickable;
      arrow->KeepFocus();
      float turn = Element::of(arrow).Animate(ElementKey("open"), open ? 90.0f : 0.0f, std::chrono::milliseconds(150));
      bool rtl = arrow->rtl();
      Color ink = v.list->frame.rb.chosen ? th.AccentText : th.TextMuted;
      drawOn(arrow, [turn, rtl, ink](listCanvas& cv, Rect b) { drawDisclosure(cv, b, turn, rtl, ink); });
      state* st = arrow->st;
      bool toggle = st && st->clicks > 0;
      node* rowEl = enclosingRow(box);
      if (rowEl && rowEl->st && rowEl->st->expandRequest != 0) {
        // Assistive technology asked to expand or collapse the row: only a change toggles,
        // but the request always costs another pass.
        bool want = rowEl->st->expandRequest > 0;
        // Cleared so that the next pass does not answer the same request again. The comparison
        // below also replaces a click seen in this pass.
        rowEl->st->expandRequest = 0;
        rt.consumed = true;
        toggle = want != open;
      }
      if (toggle) {
        bool all = st && (st->clickMods & ModAlt) != 0;
        setOpen(v, item, !open, all, children);
        closed(i, open);
        // The row was marked with the old state above, so the mark is corrected here.
        if (rowEl) rowEl->setRare().expanded = !open;
        rt.consumed = true;
      }
    }
    if (row) row(item);
  }

  // A chevron pointing to the inline end at 0 degrees, turned about the centre (clockwise in
  // left-to-right layout, so that 90 points down either way).
  static void drawDisclosure(listCanvas& cv, Rect b, float turn, bool rtl, Color ink) {
    // In a 16 by 16 box at the origin u is 4 and the tip lies at (10, 8). A turn of 90 moves it to
    // (8, 10), also from the mirrored start at (6, 8), because right to left negates both x and
    // the angle.
    float cx = b.X + b.W / 2, cy = b.Y + b.H / 2, u = b.W / 4;
    Point pts[3] = {{-u / 2, -u}, {u / 2, 0}, {-u / 2, u}};
    double th = (rtl ? -turn : turn) * std::numbers::pi / 180;
    float cs = static_cast<float>(std::cos(th)), sn = static_cast<float>(std::sin(th));
    for (Point& p : pts) {
      float x = rtl ? -p.X : p.X, y = p.Y;
      p = Point{cx + x * cs - y * sn, cy + x * sn + y * cs};
    }
    cv.polyline(pts, 3, 1.5f, ink);
  }

  // Expand, collapse, parent and first child.
  void keys() {
    listFrame& f = v.list->frame;
    if (!v.list->Selected && !v.list->Selection) return;
    bool rtl = el->rtl();
    Key fwd = rtl ? KeyLeft : KeyRight, bwd = rtl ? KeyRight : KeyLeft;
    bool forth = rt.shortcut(el, 0, fwd), back = rt.shortcut(el, 0, bwd);
    bool allForth = rt.shortcut(el, ModAlt, fwd), allBack = rt.shortcut(el, ModAlt, bwd);
    int i = current();
    int n = v.rows->size();
    // The current row can be -1, or past the end when the tree has shrunk since it was chosen.
    if (i < 0 || i >= n) return;
    const bool branch = v.rows->branch(i);
    const int parent = v.rows->parent(i);
    bool open = isOpen(i);
    // With Alt an open branch is taken as well, since its descendants may still be closed.
    if (branch && (((forth || allForth) && !open) || allForth)) {
      setOpen(v, v.rows->item(i), true, allForth, children);
      rt.consumed = true;
    } else if (forth && open && i + 1 < n && v.rows->parent(i + 1) == i) {
      // An open branch with an empty list has no child row; the parent test above keeps the
      // selection from moving to the next sibling.
      f.choose(i + 1);
    } else if ((back || allBack) && open) {
      setOpen(v, v.rows->item(i), false, allBack, children);
      rt.consumed = true;
    } else if ((back || allBack) && parent >= 0) {
      f.choose(parent);
    }
  }
};

}  // namespace

// Walks with its own stack, so a deep tree does not use up the call stack. The given item is set
// without asking whether it is a branch; descendants are asked, and an empty list counts as a
// branch. For 1 { 2 { 3, 4 {} }, 5 } with all set, it sets 1, 2 and 4.
void setOpen(outlineView v, const RowKey& item, bool open, bool all, const outlineChildren& children) {
  std::vector<RowKey> todo{item};
  while (!todo.empty()) {
    RowKey k = std::move(todo.back());
    todo.pop_back();
    v.open->set(k, open);
    if (!all || !children) continue;
    std::optional<std::vector<RowKey>> kids = children(k);
    if (!kids) continue;
    for (RowKey& child : *kids) {
      // Leaves never enter the open set.
      if (children(child)) todo.push_back(std::move(child));
    }
  }
}

node* coreOutline(context& c, outlineView v, const std::function<void()>& flatten, outlineChildren children,
                  std::function<void(const RowKey&)> row) {
  engine& rt = *c.rt;
  node* el = c.newElement(kindBox);
  el->flags |= flagScrollY | flagHover;
  el->widget = "Outline";
  el->role = roleTree;
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(v.indent >= 0)) fail("ui: an OutlineState's Indent must not be negative");
  // Must come before the row count is read for the list below.
  if (flatten) flatten();
  std::shared_ptr<const outlineRows> rows = v.rows;
  // The function stays in the list's state after this call, so it shares ownership of the row
  // reader. An index outside the rows becomes its own key instead of a read past the end.
  v.list->Key = [rows](int i) { return i >= 0 && i < rows->size() ? rows->item(i) : RowKey(i); };
  const Theme& th = c.theme ? *c.theme : rt.defaultTheme();
  auto b = std::make_shared<outlineBuild>(outlineBuild{c, rt, el, v, std::move(children), std::move(row), spacingOf(th)});
  buildList(c, el, el, v.list, rows->size(), [b](int i) { b->buildRow(i); }, listTree);
  afterListInput(el, [b] { b->keys(); });
  return el;
}

Element outlineCall(Context& ctx, outlineView v, const std::function<void()>& flatten, outlineChildren children,
                    std::function<void(const RowKey&)> row) {
  engine* rt = ctx.runtime();
  // Without a live engine and an open parent element there is nothing to attach to, so the caller
  // gets an empty element and the rows stay as they were.
  if (!rt || rt->closed || !rt->c.parent) return Element();
  openListCall(*rt);
  node* e = coreOutline(rt->c, std::move(v), flatten, std::move(children), std::move(row));
  closeListCall(*rt);
  return Element::of(e);
}

}  // namespace vexa::ui
