// The layout cache: an element whose subtree is unchanged since the previous frame gets its
// box, its children's boxes and its measurements back instead of computing them again. Text
// layouts and text widths are kept per element as well, so the text system is asked once per
// width.

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>

#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"

namespace vexa::ui {

namespace {

// Flags that change layout: scrolling, clipping, out of flow, selectable, invisible.
constexpr uint32_t layoutFlags = 0x601f0;
// Text style bits that change layout: family, size, weight, italic, line height, alignment,
// letter spacing, features, language.
constexpr uint32_t textLayoutSet = 0x866f;

textLayoutKey layoutOfText(const textStyle& t) {
  textLayoutKey k;
  k.set = t.set & textLayoutSet;
  if (k.set & tsFamily) k.family = t.family;
  if (k.set & tsSize) k.size = t.size;
  if (k.set & tsWeight) k.weight = t.weight;
  if (k.set & tsItalic) k.italic = t.italic;
  if (k.set & tsLineHeight) {
    k.lineHeight = t.lineHeight;
    k.fixedLine = t.fixedLine;
  }
  if (k.set & tsAlign) k.align = t.align;
  if (k.set & tsSpacing) k.spacing = t.spacing;
  if (k.set & tsFeatures) k.features = t.features;
  if (k.set & tsLang) k.lang = t.lang;
  return k;
}

bool sameText(const textLayoutKey& k, const textStyle& t) {
  uint32_t set = t.set & textLayoutSet;
  if (set != k.set) return false;
  // Most elements inherit their whole text style.
  if (set == 0) return true;
  if ((set & tsFamily) && k.family != t.family) return false;
  if ((set & tsSize) && k.size != t.size) return false;
  if ((set & tsWeight) && k.weight != t.weight) return false;
  if ((set & tsItalic) && k.italic != t.italic) return false;
  if ((set & tsLineHeight) && (k.lineHeight != t.lineHeight || k.fixedLine != t.fixedLine)) return false;
  if ((set & tsAlign) && k.align != t.align) return false;
  if ((set & tsSpacing) && k.spacing != t.spacing) return false;
  if ((set & tsFeatures) && k.features != t.features) return false;
  if ((set & tsLang) && k.lang != t.lang) return false;
  return true;
}

heldText& heldOf(node* e) {
  engine& rt = *e->c->rt;
  state* st = e->st;
  if (!st->text) {
    st->text = std::make_unique<heldText>();
    st->text->gen = rt.gen;
  }
  heldText& t = *st->text;
  if (t.gen != rt.gen) {
    t.clear();
    t.gen = rt.gen;
  }
  return t;
}

// Whether the layouts that read the list would read the same of it now.
bool listReadSame(node* e, const layoutRecord& r) {
  if (r.listRead == listUnread) return true;
  if (r.listRead != listHeightRead) return false;
  engine& rt = *e->c->rt;
  return std::bit_cast<uint32_t>(rt.seams.listHeight(e)) == std::bit_cast<uint32_t>(r.listHeight);
}

// Whether the key of a text's runs is the one the record holds, which then holds it. A text
// without inline runs or spans keeps its own key. Out of line: only texts build one.
[[gnu::noinline]] bool keepSpans(engine& rt, node* e, layoutRecord& r) {
  std::string key;
  std::string_view spans;
  if (e->first || !e->spans.empty()) {
    rt.seams.textSpans(e, key);
    spans = key;
  } else {
    spans = e->more().spansKey;
  }
  if (r.spans == spans) return true;
  r.spans.assign(spans);
  return false;
}

// Other elements have no key of runs.
bool keepNoSpans(layoutRecord& r) {
  if (r.spans.empty()) return true;
  r.spans.clear();
  return false;
}

void handTextToEditor(node* e) {
  engine& rt = *e->c->rt;
  if (!(e->flags & flagSelectable) || !e->st->editor || !rt.seams.textLaidOut || !e->tl) return;
  const float* pad = e->ls.pad;
  const float* border = e->ls.border;
  rt.seams.textLaidOut(e, *e->tl, border[sideLeft] + pad[sideLeft], pad[sideTop] + border[sideTop]);
}

}  // namespace

void beginLayout(node* root) {
  engine& rt = *root->c->rt;
  rt.layouts++;
  bool changed = !rt.layGenOK || rt.layGen != rt.gen;
  rt.layGen = rt.gen;
  rt.layGenOK = true;
  sameLayout(root, 0, 0, changed);
}

void keepNoLayout(node* e) {
  for (node* c = e->first; c; c = c->next) {
    c->lay = 0;
    keepNoLayout(c);
  }
}

bool sameLayout(node* e, uint64_t parent, int index, bool changed) {
  engine& rt = *e->c->rt;
  uint64_t n = rt.layouts;
  layoutRecord& r = e->st->lay;
  if (r.layout == n) {
    // A second element with this state in one pass: nothing of it may be restored.
    r.ok = r.sized = r.boxed = r.measuredOK = false;
    e->lay = 0;
    int i = 0;
    for (node* c = e->first; c; c = c->next) sameLayout(c, e->id, i++, true);
    return false;
  }
  e->lay = layOwner;
  uint64_t placeOn = e->rare().placeOn ? e->rare().placeOn->id : 0;
  uint32_t flags = e->flags & layoutFlags;
  bool fresh = r.ok && r.layout == n - 1;
  bool textSame = fresh && sameText(r.ts, e->ts);
  // Before the rare parts are read: the key of a text's runs may write them.
  bool spansSame = e->ls.kind == kindText && rt.seams.textSpans ? keepSpans(rt, e, r) : keepNoSpans(r);
  const nodeRare& rare = e->rare();
  const nodeMore& more = e->more();
  if (!textSame) r.ts = layoutOfText(e->ts);
  const layoutStyle& ls = e->ls;
  bool equal = fresh && r.flags == flags && r.hidden == e->hidden && r.media[0] == e->mediaW &&
               r.media[1] == e->mediaH && r.placeOn == placeOn && r.parent == parent && r.index == index &&
               r.nchild == e->nchild && r.cols == more.cols && r.rows == more.rows && spansSame &&
               static_cast<const layoutFields&>(r.style) == ls && r.style.text == ls.text &&
               r.style.ellipsis == ls.ellipsis;
  if (!equal) {
    r.style = ls;
    r.flags = flags;
    r.hidden = e->hidden;
    r.media[0] = e->mediaW;
    r.media[1] = e->mediaH;
    r.placeOn = placeOn;
    r.parent = parent;
    r.index = index;
    r.nchild = e->nchild;
    r.cols = more.cols;
    r.rows = more.rows;
    r.ok = true;
  }
  r.layout = n;
  bool same = equal && textSame && !changed;
  if (e->hidden) return same;
  bool ownNever = e->ls.kind == kindInput || e->attach != 0 || e->ghosts;
  // A form's label column is settled while it is measured, after this walk: no box under it
  // may come back with the width of the frame before. A table's column fits and a grid's
  // column count are set on the cells before this walk (the fits run first, the count at the
  // build), so they reach the records as changed styles: neither needs to be opaque.
  bool opaque = rare.overflow || rare.form || e->leaving || (e->ls.kind == kindText && e->first);
  if (opaque) {
    keepNoLayout(e);
  } else {
    int i = 0;
    for (node* c = e->first; c; c = c->next) {
      if (!sameLayout(c, e->id, i++, changed || !textSame)) same = false;
    }
  }
  // A list places its rows anew each frame (scroll, row heights), but its unchanged rows keep
  // their own boxes, and so does its parent when it read nothing of the list that changed: it
  // gives the list the same box again. A row's box comes back only at the size it was laid
  // out at, so a row needs nothing of the list's own layout; laying out every shown row of
  // every list again on each frame of a scroll is what this saves.
  if (e->list && same && !ownNever && !opaque && listReadSame(e, r)) {
    r.sized = r.measuredOK = false;
    return true;
  }
  if (!same || ownNever || opaque || e->list) {
    r.sized = r.boxed = r.measuredOK = false;
    // Every layout that read the list is done again in this pass.
    r.listRead = listUnread;
    return false;
  }
  e->lay |= layReuse;
  if (r.measuredOK) e->measured = r.measured;
  return true;
}

void reuseBox(node* e, layoutRecord& r) {
  e->w = r.w;
  e->h = r.h;
  if (e->ls.kind == kindText) {
    e->tl = r.tl;
    handTextToEditor(e);
    return;
  }
  if (e->ls.kind == kindImage || e->ls.kind == kindIcon) return;
  e->contentW = r.contentW;
  e->contentH = r.contentH;
  for (node* c = e->first; c; c = c->next) {
    const layoutRecord& cr = c->st->lay;
    c->x = cr.box.X;
    c->y = cr.box.Y;
    if (cr.boxed) {
      layoutBox(c, cr.box.W, cr.box.H);
    } else {
      c->w = cr.box.W;
      c->h = cr.box.H;
    }
  }
}

void keepBox(node* e, uint64_t start, float w, float h) {
  layoutRecord& r = e->st->lay;
  r.sized = true;
  r.w = w;
  r.h = h;
  r.tl = e->tl;
  r.contentW = e->contentW;
  r.contentH = e->contentH;
  r.measured = e->measured;
  r.measuredOK = true;
  for (node* c = e->first; c; c = c->next) {
    if (!(c->lay & layOwner)) continue;
    layoutRecord& cr = c->st->lay;
    cr.box = Rect{c->x, c->y, c->w, c->h};
    cr.boxed = c->laid > start;
  }
}

void readListHeight(const node* list, float height) {
  layoutRecord& r = list->st->lay;
  if (r.listRead == listUnread) {
    r.listRead = listHeightRead;
    r.listHeight = height;
  } else if (r.listRead == listHeightRead && std::bit_cast<uint32_t>(r.listHeight) != std::bit_cast<uint32_t>(height)) {
    r.listRead = listUnsure;
  }
}

void readListRows(const node* list) { list->st->lay.listRead = listUnsure; }

laidTextRef textLayout(node* e, float width) {
  engine& rt = *e->c->rt;
  heldText& t = heldOf(e);
  if (t.lastBy == e && t.lastEpoch == e->epoch && t.lastPass == rt.layouts && t.lastW == width && t.last) {
    return t.last;
  }
  textRequest& req = rt.textScratch;
  textParams(e, width, req);
  laidTextRef found;
  for (const laidTextRef& l : t.at) {
    if (l && l->Params == req) {
      found = l;
      break;
    }
  }
  if (!found) {
    found = rt.text->layout(req);
    t.at[t.next] = found;
    t.next ^= 1;
  }
  t.last = found;
  t.lastBy = e;
  t.lastEpoch = e->epoch;
  t.lastPass = rt.layouts;
  t.lastW = width;
  return found;
}

std::pair<float, float> textWidths(node* e) {
  engine& rt = *e->c->rt;
  textRequest& req = rt.textScratch;
  textParams(e, 0, req);
  req.MaxLines = 0;
  heldText& t = heldOf(e);
  if (t.leafOK && t.leafSingle == e->ls.single && t.leafKey == req) return {t.leaf[0], t.leaf[1]};
  t.leafKey = req;
  float mx = rt.text->layout(req)->Width, mn;
  if (e->ls.noWrap) {
    mn = mx;
  } else if (e->ls.single) {
    mn = 0;
  } else {
    req.Width = 1;
    req.NoBreakWords = true;
    mn = rt.text->layout(req)->Width;
  }
  t.leaf[0] = mx;
  t.leaf[1] = mn;
  t.leafSingle = e->ls.single;
  t.leafOK = true;
  return {mx, mn};
}

}  // namespace vexa::ui
