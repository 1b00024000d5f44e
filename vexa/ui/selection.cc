// The cross-element text selection: scopes and read-only editors of selectable texts, the
// window's one selection in document order, pointer, keys, commands and edge scrolling.

#include "vexa/ui/selection.h"

#include <algorithm>
#include <limits>

#include "vexa/ui/api.h"
#include "vexa/ui/editor.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

namespace {

// Lets one selection run over several texts by keeping two points, an anchor and a caret, each a
// text id with an offset, and translating them into a range for each text's editor. After a build,
// prepareSelectable gives texts their scope and read-only editor. Collecting then lists the
// visible texts in tree order, and syncTextSelection writes the ranges into the editors. Presses,
// drags, keys and commands change the two points, while the editors' ranges follow at the next
// sync. Order between points is their place in rt.texts, so that list must be collected before
// points are compared.
constexpr float edgeBand = 32;
// Flags that cut a text off from a selectable box above it: scopeOf gives up at an element
// carrying one of them, so a press on a button's label does not start a selection.
constexpr uint32_t stopsScope = flagClickable | flagFocusable | flagUnselectable;

textSelection& sel(engine& rt) { return textPartsOf(rt).selection; }

// Assigns in place, so a textSelection reference taken from sel before the call stays valid and
// then reads the empty state. Several callers below rely on this.
void clearSelection(engine& rt) { sel(rt) = textSelection{}; }

// The index of an element among the collected texts, or -1.
int indexOf(engine& rt, uint64_t id) {
  for (size_t i = 0; i < rt.texts.size(); i++) {
    if (rt.texts[i]->id == id) return static_cast<int>(i);
  }
  return -1;
}

// True when the text is in the current list and its editor still belongs to the scope. A selection
// end that fails this has gone from view or changed scope, so its offset has no meaning here.
bool collected(engine& rt, uint64_t id, uint64_t scope) {
  int i = indexOf(rt, id);
  if (i < 0) return false;
  editor* ed = editorOf(rt.texts[static_cast<size_t>(i)]);
  return ed && ed->textScope == scope;
}

// Document order of two points.
bool before(engine& rt, const textPoint& a, const textPoint& b) {
  // An id that is not in the list gets -1 and so sorts ahead of the listed ones;
  // textSelectionBounds checks both ends with collected before it compares them.
  int ia = indexOf(rt, a.id), ib = indexOf(rt, b.id);
  return ia != ib ? ia < ib : a.at < b.at;
}

int textLength(engine& rt, uint64_t id) {
  editor* ed = editorOf(rt.stateOf(id));
  return ed ? ed->buf.n : 0;
}

// The scope a text element gets: the nearest selectable box above it, unless something that
// takes input stands in between.
uint64_t scopeOf(node* e) {
  if ((e->flags & stopsScope) || e->more().inputFn) return 0;
  for (node* a = e->parent; a; a = a->parent) {
    // The selectable test comes before the stop test, so a box that is both selectable and
    // clickable still serves as a scope. With nested selectable boxes the inner one wins, and a
    // drag in it does not reach the outer box's texts.
    if ((a->flags & flagSelectable) && a->ls.kind == kindBox) return a->id;
    if ((a->flags & stopsScope) || (a->flags & flagEditable) || a->ls.kind == kindInput || a->more().inputFn) return 0;
  }
  return 0;
}

// Brings the editor of one outermost text in line with this build: scope first, then contents. It
// runs before the new texts are collected, so its questions about the selection are answered from
// the list of the last collection.
void prepareText(engine& rt, node* e) {
  state* st = e->st;
  if (!st) return;
  uint64_t scope = scopeOf(e);
  editor* ed = editorOf(st);
  // A text that leaves its scope takes a selection covering it down with it. This must run while
  // textScope still holds the old value, since textSelectionIncludes matches the editor's scope
  // against the selection's.
  if (ed && ed->textScope != 0 && ed->textScope != scope) {
    if (sel(rt).scope == ed->textScope && textSelectionIncludes(rt, e->id)) clearSelection(rt);
    ed->caret = ed->anchor = 0;
  }
  // A text inherits the flag from its scope, because collectTree and the test below look at the
  // text's own flags.
  if (scope != 0) e->flags |= flagSelectable;
  if (!(e->flags & flagSelectable)) {
    if (ed) ed->textScope = 0;
    return;
  }
  if (!ed) {
    auto made = std::make_unique<editor>(&rt, e->id);
    ed = made.get();
    st->editor = std::move(made);
    ed->multiline = true;
  }
  ed->opts.readOnly = ed->shown.readOnly = true;
  ed->textScope = scope;
  const std::string& text = e->ls.text;
  if (!ed->loaded || text != ed->source) {
    // Text that was appended to keeps its selection: going from "ab" to "abc" leaves offsets 0 to
    // 2 pointing at the same characters. Another kind of change makes old offsets meaningless, so
    // the selection over this text is dropped and the editor's ends go to 0.
    bool grew = ed->loaded && text.starts_with(ed->source);
    if (!grew && scope != 0 && sel(rt).scope == scope && textSelectionIncludes(rt, e->id)) clearSelection(rt);
    // Read before setText, so the old ends can be put back whatever loading the new text does to
    // them.
    int caret = ed->caret, anchor = ed->anchor;
    ed->setText(text);
    ed->caret = grew ? std::min(caret, ed->buf.n) : 0;
    ed->anchor = grew ? std::min(anchor, ed->buf.n) : 0;
    ed->source = text;
    ed->loaded = true;
  }
  if (rt.focused == e->id || !ed->events.empty()) ed->process(st);
}

// Gives an editor to the outermost text of a run. Texts nested inside it lose their scope, so the
// same characters are not selected or copied twice.
void prepareTree(engine& rt, node* n, bool inText) {
  if (n->ls.kind == kindText) {
    if (!inText) prepareText(rt, n);
    else if (editor* ed = editorOf(n->st)) ed->textScope = 0;
    for (node* c = n->first; c; c = c->next) prepareTree(rt, c, true);
    return;
  }
  for (node* c = n->first; c; c = c->next) prepareTree(rt, c, inText);
}

// Walks depth first, parents before children and siblings in order, which makes the position in
// rt.texts the document order. A subtree that is invisible, leaving, hidden or ignoring input is
// left out whole, so a selection ending in it is cleared at the next sync.
void collectTree(engine& rt, node* n) {
  if ((n->flags & flagInvisible) || n->leaving || n->hidden || n->ignoreInput) return;
  if (n->ls.kind == kindText) {
    if ((n->flags & flagSelectable) && n->st && !n->st->disabled() && editorOf(n->st)) rt.texts.push_back(n->st);
    return;
  }
  for (node* c = n->first; c; c = c->next) collectTree(rt, c);
}

// The unit around a point: a word, or a laid-out line of its element.
std::pair<int, int> unitAt(engine& rt, const textPoint& p, int unit) {
  editor* ed = editorOf(rt.stateOf(p.id));
  if (!ed) return {p.at, p.at};
  // Unit 2 is a word and other values mean a line; callers ask only for 2 and 3.
  return unit == 2 ? ed->buf.wordAt(p.at) : ed->lineEdges(p.at);
}

textPoint textHit(engine& rt, state* st, float x, float y) {
  editor* ed = editorOf(st);
  if (!ed) return {};
  Point l = rt.local(st, x, y);
  if (!ed->layout) return {st->id, 0};
  // Above the text means its start and below it means its end, whatever x is, so a drag leaving
  // downwards takes the text to its last character.
  if (l.Y < ed->originY) return {st->id, 0};
  if (l.Y >= ed->originY + ed->layout->Height) return {st->id, ed->buf.n};
  return {st->id, ed->hitPosition(l.X, l.Y).Index};
}

// Squared distance from a point to a rectangle, 0 inside it. For a 10 by 10 rectangle at the
// origin and the point (13, 14), dx is 3, dy is 4 and the result is 25. Squares compare the same
// way as distances, so no root is needed.
float distance2(Rect r, float x, float y) {
  float dx = x < r.X ? r.X - x : x > r.X + r.W ? x - r.X - r.W : 0;
  float dy = y < r.Y ? r.Y - y : y > r.Y + r.H ? y - r.Y - r.H : 0;
  return dx * dx + dy * dy;
}

}  // namespace

void prepareSelectable(engine& rt) {
  textParts& t = textPartsOf(rt);
  // CopyData fills copyNext while the tree is built; the swap puts those functions into use and
  // the clear discards the previous ones. A scope that does not call CopyData again in a later
  // build therefore falls back to plain text copying.
  std::swap(t.copyData, t.copyNext);
  t.copyNext.clear();
  if (rt.c.root) prepareTree(rt, rt.c.root, false);
}

void collectSelectable(engine& rt) {
  rt.texts.clear();
  if (rt.c.root) collectTree(rt, rt.c.root);
}

// Puts anchor and caret into document order. No value means there is no selection or one of its
// ends is gone, while some = false means a selection that is just a caret. With the anchor in text
// 2 and the caret in text 0, first is the caret.
std::optional<selectionBounds> textSelectionBounds(engine& rt) {
  textSelection& s = sel(rt);
  if (s.scope == 0 || !collected(rt, s.anchor.id, s.scope) || !collected(rt, s.caret.id, s.scope)) return std::nullopt;
  selectionBounds b;
  bool anchorFirst = !before(rt, s.caret, s.anchor);
  b.first = anchorFirst ? s.anchor : s.caret;
  b.last = anchorFirst ? s.caret : s.anchor;
  b.some = !(s.anchor == s.caret);
  return b;
}

// Counts whole texts, both end texts included, so it is also true for the text holding an empty
// selection.
bool textSelectionIncludes(engine& rt, uint64_t id) {
  auto b = textSelectionBounds(rt);
  if (!b || !collected(rt, id, sel(rt).scope)) return false;
  int i = indexOf(rt, id);
  return i >= indexOf(rt, b->first.id) && i <= indexOf(rt, b->last.id);
}

void syncTextSelection(engine& rt) {
  // Ranges from the last frame are wiped first, so a text the selection has shrunk away from stops
  // showing one. Selectable texts without a scope keep their own caret.
  for (state* st : rt.texts) {
    editor* ed = editorOf(st);
    if (ed && ed->textScope != 0) ed->caret = ed->anchor = 0;
  }
  textSelection& s = sel(rt);
  if (s.scope == 0) return;
  if (!collected(rt, s.anchor.id, s.scope) || !collected(rt, s.caret.id, s.scope)) {
    clearSelection(rt);
    return;
  }
  // The pointer may rest while the content scrolls or is laid out anew beneath it, so the caret is
  // found again from the pointer before the bounds are read.
  if (s.dragging && rt.pressed) moveTextSelection(rt, rt.pointerX, rt.pointerY);
  auto b = textSelectionBounds(rt);
  if (!b) return;
  int from = indexOf(rt, b->first.id), to = indexOf(rt, b->last.id);
  for (int i = from; i <= to; i++) {
    editor* ed = editorOf(rt.texts[static_cast<size_t>(i)]);
    // A nested selectable box can put texts of another scope between the two ends; they are passed
    // over.
    if (!ed || ed->textScope != s.scope) continue;
    int n = ed->buf.n;
    ed->visualSelection = false;
    ed->selected.clear();
    // End texts get their part and those between are taken whole. From offset 2 in "first one"
    // over "second" to offset 3 in "third one", the ranges are 2 to 9, 0 to 6 and 0 to 3.
    ed->anchor = i == from ? std::min(b->first.at, n) : 0;
    ed->caret = i == to ? std::min(b->last.at, n) : n;
  }
}

// Takes the scope's text under the point or, in gaps and outside the box, the one with the nearest
// visible line. An id of 0 means the scope has nothing to offer, and callers then leave the
// selection as it is.
textPoint textSelectionAt(engine& rt, uint64_t scope, float x, float y) {
  rt.appendHitChain(rt.hitScratch, x, y);
  for (uint64_t id : rt.hitScratch) {
    state* st = rt.stateOf(id);
    editor* ed = editorOf(st);
    if (ed && ed->textScope == scope && !st->disabled()) return textHit(rt, st, x, y);
  }
  state* best = nullptr;
  float bestD = std::numeric_limits<float>::infinity();
  Rect vis;
  for (state* st : rt.texts) {
    editor* ed = editorOf(st);
    if (!ed || ed->textScope != scope || !ed->layout || st->vw <= 0 || st->vh <= 0) continue;
    vis = Rect{st->vx, st->vy, st->vw, st->vh};
    for (const text::Line& line : ed->layout->Lines) {
      // Line boxes are measured rather than the whole element, and are cut to the visible part, so
      // scrolled-out lines do not attract the pointer. Lines left without width or height are
      // skipped.
      Rect r = st->world.Bounds(Rect{st->x + ed->originX + line.X, st->y + ed->originY + line.Y, line.Width, line.Height});
      float x0 = std::max(r.X, vis.X), y0 = std::max(r.Y, vis.Y);
      float x1 = std::min(r.X + r.W, vis.X + vis.W), y1 = std::min(r.Y + r.H, vis.Y + vis.H);
      if (x1 <= x0 || y1 <= y0) continue;
      float d = distance2(Rect{x0, y0, x1 - x0, y1 - y0}, x, y);
      // A strict comparison, so at equal distance the text earlier in the document wins.
      if (d < bestD) {
        bestD = d;
        best = st;
      }
    }
  }
  return best ? textHit(rt, best, x, y) : textPoint{};
}

bool pressTextSelection(engine& rt, state* st, float x, float y, Modifiers mods, int clicks) {
  if (!st || st->disabled()) return false;
  editor* own = editorOf(st);
  // A press may land on a text or on the selectable box itself, whose id is then the scope. A
  // selectable text without a scope yields 0 and is refused here.
  uint64_t scope = own ? own->textScope : (st->flags & flagSelectable) ? st->id : 0;
  if (scope == 0) return false;
  rt.appendHitChain(rt.otherChain, x, y);
  for (uint64_t id : rt.otherChain) {
    state* s = rt.stateOf(id);
    // An unselectable element between the point and the scope refuses the press, even where a
    // nearest text could be found.
    if (s && (s->flags & flagUnselectable)) return false;
    if (id == scope) break;
  }
  textPoint p = textSelectionAt(rt, scope, x, y);
  if (p.id == 0) return false;
  textSelection& s = sel(rt);
  // Shift keeps the old anchor when it still exists in this scope, and only the caret moves.
  // Without it the selection starts afresh at the point.
  if (!(s.scope == scope && (mods & ModShift) && collected(rt, s.anchor.id, scope))) {
    clearSelection(rt);
    s.scope = scope;
    s.anchor = p;
  }
  s.caret = p;
  s.unit = std::min(clicks, 3);
  s.dragging = true;
  s.hasDesired = false;
  if (s.unit > 1) {
    auto [a, z] = unitAt(rt, p, s.unit);
    s.anchor = {p.id, a};
    s.caret = {p.id, z};
  }
  // The first unit is remembered because a word or line drag swaps its anchor between the two ends
  // of that unit.
  s.start[0] = s.anchor;
  s.start[1] = s.caret;
  // Released before the target is marked, since both can be the same state and the reverse order
  // would leave it unpressed.
  st->pressed = false;
  state* target = rt.stateOf(p.id);
  rt.setFocused(p.id, false);
  rt.pressed = target;
  if (target) {
    target->pressed = true;
    target->pressMods = mods;
    // Stops the text's own editor from dragging a selection of its own beside this one.
    if (editor* ed = editorOf(target)) ed->dragging = false;
  }
  return true;
}

void moveTextSelection(engine& rt, float x, float y) {
  textSelection& s = sel(rt);
  if (s.scope == 0) return;
  textPoint p = textSelectionAt(rt, s.scope, x, y);
  if (p.id == 0) return;
  if (s.unit <= 1) {
    s.caret = p;
    return;
  }
  auto [u0, u1] = unitAt(rt, p, s.unit);
  // Going back past the first unit, the anchor moves to that unit's end so it stays selected. In
  // "one two three", a double-click in "three" starts with 8 to 13; dragging into "one" gives
  // anchor 13 and caret 0.
  if (before(rt, p, s.start[0])) {
    s.anchor = s.start[1];
    s.caret = {p.id, u0};
  } else {
    s.anchor = s.start[0];
    s.caret = {p.id, u1};
    // The caret does not fall short of the first unit's end, so that unit stays whole.
    if (before(rt, s.caret, s.start[1])) s.caret = s.start[1];
  }
}

void scrollTextSelection(engine& rt) {
  textSelection& s = sel(rt);
  if (!s.dragging || !rt.pressed) return;
  state* st = rt.pressed;
  while (st && !(st->flags & flagScrollY)) st = st->parent ? rt.stateOf(st->parent) : nullptr;
  if (!st) return;
  float y = rt.local(st, rt.pointerX, rt.pointerY).Y, h = st->h;
  double d = 0;
  // The step grows with the depth into the 32-point band and stops at 16: 10 points from the edge
  // give (32 - 10) / 2 = 11. In a view lower than two bands the top edge is tested first and wins.
  if (y < edgeBand) d = -0.5 * std::min(edgeBand - y, edgeBand);
  else if (h - y < edgeBand) d = 0.5 * std::min(edgeBand - (h - y), edgeBand);
  // Asks for another frame only when the view did scroll.
  if (d != 0 && rt.scrollBy(st, 0, d)) rt.animating = true;
}

// The selection cut into one segment for each text, in document order. An end text can give an
// empty segment, as when the caret sits at offset 0 of the last text.
std::vector<SelectedText> selectedTexts(engine& rt, uint64_t scope) {
  std::vector<SelectedText> out;
  auto b = textSelectionBounds(rt);
  if (!b || !b->some || sel(rt).scope != scope) return out;
  int from = indexOf(rt, b->first.id), to = indexOf(rt, b->last.id);
  for (int i = from; i <= to; i++) {
    state* st = rt.texts[static_cast<size_t>(i)];
    editor* ed = editorOf(st);
    if (!ed || ed->textScope != scope) continue;
    int n = ed->buf.n;
    SelectedText t;
    t.ID = st->id;
    t.Text = ed->buf.string();
    t.Start = i == from ? std::min(b->first.at, n) : 0;
    t.End = i == to ? std::min(b->last.at, n) : n;
    out.push_back(std::move(t));
  }
  return out;
}

// True means the command is taken, even when nothing was done; false leaves it to others, for
// texts without a scope.
bool textSelectionCommand(engine& rt, state* st, std::string_view name) {
  editor* own = editorOf(st);
  uint64_t scope = own ? own->textScope : 0;
  if (!st || scope == 0) return false;
  if (st->disabled()) return true;
  textSelection& s = sel(rt);
  if (name == "copy") {
    auto b = textSelectionBounds(rt);
    if (!b || !b->some || s.scope != scope) return true;
    std::vector<SelectedText> segments = selectedTexts(rt, scope);
    textParts& t = textPartsOf(rt);
    // A scope's own copy function replaces the plain text, which is not written as well.
    if (auto it = t.copyData.find(scope); it != t.copyData.end() && it->second) {
      rt.host->writeClipboardData(it->second(segments));
      return true;
    }
    std::string out;
    for (size_t i = 0; i < segments.size(); i++) {
      if (i > 0) out += '\n';
      const SelectedText& p = segments[i];
      editor* ed = editorOf(rt.stateOf(p.ID));
      out += ed->buf.slice(p.Start, p.End);
    }
    rt.host->writeClipboard(out);
  } else if (name == "selectAll") {
    int first = -1, last = -1;
    for (size_t i = 0; i < rt.texts.size(); i++) {
      editor* ed = editorOf(rt.texts[i]);
      if (!ed || ed->textScope != scope) continue;
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
    }
    if (first < 0) return true;
    clearSelection(rt);
    s.scope = scope;
    s.anchor = {rt.texts[static_cast<size_t>(first)]->id, 0};
    s.caret = {rt.texts[static_cast<size_t>(last)]->id, textLength(rt, rt.texts[static_cast<size_t>(last)]->id)};
    s.all = {s.anchor, s.caret};
  }
  return true;
}

// Compares the ends with those Select All stored, so moving either one ends the state without a
// reset elsewhere.
bool textSelectionIsAll(engine& rt, uint64_t scope) {
  const textSelection& s = sel(rt);
  return scope != 0 && s.scope == scope && s.all && s.all->first == s.anchor && s.all->second == s.caret;
}

bool textSelectionKey(engine& rt, state* st, Modifiers mods, Key key) {
  editor* own = editorOf(st);
  uint64_t scope = own ? own->textScope : 0;
  if (!st || scope == 0) return false;
  if (st->disabled()) return true;
  if (mods == ModCmd && (key == KeyLetter('a') || key == KeyLetter('c'))) {
    return textSelectionCommand(rt, st, key == KeyLetter('a') ? "selectAll" : "copy");
  }
  textSelection& s = sel(rt);
  // Without a usable selection in this scope, the keys start from the focused text's own caret.
  if (!(s.scope == scope && collected(rt, s.caret.id, scope))) {
    clearSelection(rt);
    s.scope = scope;
    s.anchor = s.caret = {st->id, own->caret};
  }
  std::vector<state*> scoped;
  for (state* t : rt.texts) {
    editor* ed = editorOf(t);
    if (ed && ed->textScope == scope) scoped.push_back(t);
  }
  if (scoped.empty()) return true;
  auto at = [&](uint64_t id) {
    for (size_t i = 0; i < scoped.size(); i++) {
      if (scoped[i]->id == id) return static_cast<int>(i);
    }
    return -1;
  };
  int ci = at(s.caret.id);
  state* c = rt.stateOf(s.caret.id);
  editor* ced = editorOf(c);
  if (ci < 0 || !ced) return true;
  Modifiers m = mods & static_cast<Modifiers>(~ModShift);
  bool up = key == KeyUp || key == KeyHome;
  if ((m == ModCmd && (key == KeyUp || key == KeyDown)) || (m == ModCtrl && (key == KeyHome || key == KeyEnd))) {
    state* edge = up ? scoped.front() : scoped.back();
    s.caret = {edge->id, up ? 0 : textLength(rt, edge->id)};
    s.hasDesired = false;
    return true;
  }
  if (key == KeyUp || key == KeyDown) {
    if (!ced->layout) return true;
    text::caretPos cp = ced->layout->CaretAt({ced->toDisplay(std::min(s.caret.at, ced->buf.n)), TextDownstream});
    // The column is kept over a run of Up and Down, so passing a short line does not lose it. It
    // includes the text's own x, which lets it carry over to texts with another left edge.
    if (!s.hasDesired) {
      s.desiredX = cp.x + c->x + ced->originX;
      s.hasDesired = true;
    }
    // Aims at the middle of the neighbouring line, one line height from the caret's middle;
    // outside the layout the adjoining text takes over, at its last line going up or its first
    // going down.
    float y = cp.y + cp.h / 2 + (key == KeyUp ? -cp.h : cp.h);
    state* into = c;
    if (y < 0 || y >= ced->layout->Height) {
      int next = ci + (key == KeyUp ? -1 : 1);
      if (next < 0 || next >= static_cast<int>(scoped.size())) {
        s.caret = {c->id, key == KeyUp ? 0 : ced->buf.n};
        return true;
      }
      into = scoped[static_cast<size_t>(next)];
      editor* ied = editorOf(into);
      if (!ied->layout) return true;
      y = key == KeyUp ? ied->layout->Height - 1 : 0;
    }
    editor* ied = editorOf(into);
    if (!ied->layout) return true;
    text::CaretPosition p = ied->layout->PositionAt(s.desiredX - into->x - ied->originX, y);
    s.caret = {into->id, std::min(p.Index, ied->buf.n)};
    return true;
  }
  s.hasDesired = false;
  // Crossing to the neighbouring text is a step of its own: Right at the end of "ab" goes to
  // offset 0 of the next text, before its first character.
  if (!(m & ModCmd) && key == KeyLeft && s.caret.at == 0 && ci > 0) {
    state* prev = scoped[static_cast<size_t>(ci - 1)];
    s.caret = {prev->id, textLength(rt, prev->id)};
    return true;
  }
  if (!(m & ModCmd) && key == KeyRight && s.caret.at >= ced->buf.n && ci + 1 < static_cast<int>(scoped.size())) {
    s.caret = {scoped[static_cast<size_t>(ci + 1)]->id, 0};
    return true;
  }
  // Other keys are left to the text's editor, which starts from a collapsed caret; only the
  // resulting caret is taken over. The editor's range is rebuilt from the two points at the next
  // sync.
  ced->caret = ced->anchor = std::min(s.caret.at, ced->buf.n);
  ced->visualSelection = false;
  ced->selected.clear();
  ced->key(c, mods, key);
  s.caret = {c->id, ced->caret};
  return true;
}

bool textSelectionMenu(engine& rt, state* st, float x, float y) {
  editor* own = editorOf(st);
  uint64_t scope = own ? own->textScope : 0;
  if (!st || scope == 0) return false;
  textPoint h = textHit(rt, st, x, y);
  textSelection& s = sel(rt);
  state* f = rt.stateOf(rt.focused);
  editor* fed = editorOf(f);
  auto b = textSelectionBounds(rt);
  // The selection survives a press between its ends, both included, while the window and a text of
  // this scope have the focus. Otherwise it becomes empty at the press, which leaves copy with
  // nothing to take.
  bool keep = rt.windowFocused && !st->disabled() && s.scope == scope && fed && fed->textScope == scope &&
              !f->disabled() && b && b->some && !before(rt, h, b->first) && !before(rt, b->last, h);
  if (!keep) {
    clearSelection(rt);
    s.scope = scope;
    s.anchor = s.caret = h;
  }
  rt.setFocused(st->id, false);
  return true;
}

uint64_t textScopeOf(const state* st) {
  editor* ed = editorOf(st);
  return ed ? ed->textScope : 0;
}

std::optional<bool> textScopeCommandOn(engine& rt, const state* st, std::string_view name) {
  uint64_t scope = textScopeOf(st);
  if (scope == 0) return std::nullopt;
  if (name == "copy") {
    auto b = textSelectionBounds(rt);
    return sel(rt).scope == scope && b && b->some;
  }
  if (name != "selectAll") return false;
  int texts = 0;
  for (state* t : rt.texts) {
    editor* ed = editorOf(t);
    if (!ed || ed->textScope != scope) continue;
    // One character is enough, and so are two texts even if both are empty, because the selection
    // can then span from one to the other.
    if (ed->buf.n > 0 || ++texts > 1) return true;
  }
  return false;
}

std::optional<shownSelection> selectionOf(const state* st) {
  editor* ed = editorOf(st);
  if (!ed || ed->textScope == 0) return std::nullopt;
  return shownSelection{ed->textScope, std::min(ed->caret, ed->anchor), std::max(ed->caret, ed->anchor)};
}

void useTextSelection(engine& rt) {
  engine* e = &rt;
  rt.seams.pressTextSelection = [e](state* st, Modifiers mods, int clicks, float, float) {
    return pressTextSelection(*e, st, e->pointerX, e->pointerY, mods, clicks);
  };
  rt.seams.moveTextSelection = [e](float x, float y) { moveTextSelection(*e, x, y); };
  rt.seams.selectingText = [e] { return sel(*e).dragging; };
  rt.seams.endTextSelection = [e] { sel(*e).dragging = false; };
  rt.seams.textSelectionKey = [e](state* st, Modifiers mods, Key key) { return textSelectionKey(*e, st, mods, key); };
  rt.seams.textSelectionCommand = [e](state* st, std::string_view name) { return textSelectionCommand(*e, st, name); };
  rt.hooks.prepareSelectable = [e] { prepareSelectable(*e); };
  // Collecting comes first, as the sync looks up both ends in the new list.
  rt.hooks.syncTexts = [e] {
    collectSelectable(*e);
    syncTextSelection(*e);
  };
  rt.hooks.scrollTextSelection = [e] { scrollTextSelection(*e); };
}

// The element operations.

Element Element::Selectable() const {
  node* n = resolve();
  if (!n || (n->parent && n->parent->ls.kind == kindText)) return *this;
  if (n->ls.kind != kindBox && n->ls.kind != kindText) return *this;
  // The two flags exclude each other, so the later of Selectable and Unselectable wins.
  n->flags = (n->flags | flagSelectable) & ~flagUnselectable;
  return *this;
}

Element Element::Unselectable() const {
  node* n = resolve();
  if (!n || (n->parent && n->parent->ls.kind == kindText)) return *this;
  n->flags = (n->flags | flagUnselectable) & ~flagSelectable;
  return *this;
}

std::vector<SelectedText> Element::SelectedTexts() const {
  node* n = resolve();
  if (!n) return {};
  return selectedTexts(*n->c->rt, n->id);
}

Element Element::CopyData(std::function<transfer::Data(const std::vector<SelectedText>&)> fn) const {
  node* n = resolve();
  if (n) textPartsOf(*n->c->rt).copyNext[n->id] = std::move(fn);
  return *this;
}

}  // namespace vexa::ui
