// A field's text as laid out: the display text (composition inside, bullets for passwords),
// the single layout kept until its request changes, the field's height, the origin and the
// horizontal scroll that keeps the caret in view, and the style ranges merged into disjoint
// segments and turned into layout and paint spans.

#include <algorithm>

#include "base/utf8.h"
#include "vexa/ui/area.h"
#include "vexa/ui/editor.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/fieldlayout.h"
#include "vexa/ui/systext.h"

namespace vexa::ui {

namespace {

// One code point of three UTF-8 bytes. Since displayText swaps code points for bullets one to one,
// positions in the hidden text stay valid in the shown one.
constexpr std::string_view bullet = "\u2022";

// A single line longer than twice this is laid out this far either side of the caret, and
// laid out again around it once it comes within half of it of either edge: wider than any
// screen, while a layout costs far more than its text.
constexpr int windowReach = 4096;

// A max-heap of range indexes: the latest given range on top.
void push(std::vector<int>& h, int i) {
  h.push_back(i);
  std::push_heap(h.begin(), h.end());
}

// Looks only at the top. An ended range buried lower stays until it surfaces, which does no harm
// because sortRanges reads only the front of each heap.
void dropEnded(std::vector<int>& h, const std::vector<TextRange>& rs, int from) {
  while (!h.empty() && rs[static_cast<size_t>(h.front())].End <= from) {
    std::pop_heap(h.begin(), h.end());
    h.pop_back();
  }
}

bool sameStyle(const TextRange& a, Color c, int w) { return a.Color == c && a.Weight == w; }

}  // namespace

int editor::composeRunes() const { return compose.empty() ? 0 : runeCount(compose); }

// Chooses the part [winStart, winEnd) of a single line that is laid out. With 50000 code points
// and at = 50000 the window is [41808, 50000). A window starting at 0 stays put up to at = 6144,
// its end 8192 less the margin 2048; 6145 moves it to [2049, 10241).
void editor::placeWindow(int at) {
  const int span = 2 * windowReach, margin = windowReach / 2;
  if (area || multiline || buf.n <= span) {
    windowed = false;
    winStart = 0;
    winEnd = buf.n;
    return;
  }
  at = std::clamp(at, 0, buf.n);
  if (windowed) {
    int end = std::min(buf.n, winStart + span);
    // An edge that is also an edge of the text needs no margin, as there is nothing beyond it to
    // bring in.
    bool inside = at >= winStart && at <= end && (winStart == 0 || at >= winStart + margin) &&
                  (end == buf.n || at <= end - margin);
    if (inside) {
      winEnd = end;
      return;
    }
  }
  windowed = true;
  // The end is settled first and the start counted back from it, so a position near the end of the
  // text still gets a window of full span.
  winEnd = std::min(buf.n, std::max(0, at - windowReach) + span);
  winStart = std::max(0, winEnd - span);
}

int editor::windowAt() const {
  if (rt && rt->focused == id) return caret;
  return windowRTL ? buf.n : 0;
}

// The composition goes in before the bullets, so a password field hides it too. Its place is the
// caret's byte offset less that of the window's start, which holds only while the caret is inside
// the laid-out part; otherwise it is left out.
std::string editor::displayText() const {
  std::string t = windowed ? buf.slice(winStart, winEnd) : buf.string();
  if (!compose.empty() && caret >= laid().Start && caret <= laid().End) {
    t.insert(static_cast<size_t>(buf.byteOf(caret) - (windowed ? buf.byteOf(winStart) : 0)), compose);
  }
  if (!opts.password) return t;
  int n = runeCount(t);
  std::string out;
  out.reserve(static_cast<size_t>(n) * bullet.size());
  for (int i = 0; i < n; i++) out += bullet;
  return out;
}

// Keeps the layout while the request and the text system's generation are both unchanged. Callers
// place the window first, since winStart and winEnd are recorded here as what the layout covers.
text::LayoutRef editor::shapeInput(const text::Params& p) {
  text::System& sys = fieldSystem();
  uint64_t gen = sys.Generation();
  if (!layout || !(layout->Params == p) || gen != layoutGeneration) {
    text::LayoutRef was = std::move(layout);
    layout = sys.Shape(p);
    // The painter's mirror was built from the old layout; paintable builds a new one when next
    // asked.
    shown_.reset();
    // A window laid out again elsewhere keeps the caret where it stood in the box.
    bool both = caret >= shapedStart && caret <= shapedEnd && caret >= winStart && caret <= winEnd;
    if (was && shapedStart != winStart && both) {
      // At 10 points a character, a caret at 6145 stood at x 61450 in a window from 0 and stands
      // at 40960 in one from 2049. scrollX drops by the same 20490, so the caret does not jump on
      // screen.
      scrollX += layout->Caret(caret - winStart).x - was->Caret(caret - shapedStart).x;
    }
  }
  // Recorded even when the layout was kept: an edit may leave the shown text equal, and without
  // the new version current() would go on taking the layout for stale.
  shapedStart = winStart;
  shapedEnd = winEnd;
  shapedCaret = caret;
  layoutGeneration = gen;
  layoutVersion = buf.version;
  layoutCompose = compose;
  layoutPassword = opts.password;
  return layout;
}

// Brings the layout up to date between frames, with no node at hand: it takes the last request and
// replaces only text and spans. Null until shapeInput has run once.
const text::Layout* editor::current() {
  if (!layout) return nullptr;
  bool stale = layoutVersion != buf.version || layoutCompose != compose || layoutPassword != opts.password ||
               layoutGeneration != fieldSystem().Generation();
  // A caret moved since by keys may have left the window; a press meets what was painted.
  if (stale || (windowed && caret != shapedCaret)) {
    placeWindow(windowAt());
    // A caret that moved within the window's margins leaves the window as it was, and then nothing
    // is shaped.
    if (stale || winStart != shapedStart || winEnd != shapedEnd) {
      text::Params p = layout->Params;
      p.Text = displayText();
      p.Spans = opts.password ? std::string() : rangeKey(laid().Start, laid().End);
      shapeInput(p);
    }
  }
  return layout.get();
}

const laidText* editor::paintable() {
  if (!layout) return nullptr;
  if (!shown_) {
    textRequest r;
    shown_ = mirror(layout, r);
  }
  return shown_.get();
}

// Sweeps over the ranges' end points and rewrites them as sorted, disjoint segments. Colour and
// weight are resolved separately, the latest given range that sets one winning: red on [0, 10) and
// then weight 700 on [4, 6) give red [0, 4), red at 700 [4, 6) and red [6, 10).
void editor::sortRanges() {
  if (apart) return;
  rangeMerge& m = merge;
  // The heaps hold indexes into this copy, because ranges itself is emptied and refilled below.
  m.given.assign(ranges.begin(), ranges.end());
  m.points.clear();
  for (const TextRange& r : m.given) {
    m.points.push_back(r.Start);
    m.points.push_back(r.End);
  }
  std::sort(m.points.begin(), m.points.end());
  m.points.erase(std::unique(m.points.begin(), m.points.end()), m.points.end());
  m.order.resize(m.given.size());
  for (size_t i = 0; i < m.order.size(); i++) m.order[i] = static_cast<int>(i);
  std::stable_sort(m.order.begin(), m.order.end(), [&](int a, int b) {
    return m.given[static_cast<size_t>(a)].Start < m.given[static_cast<size_t>(b)].Start;
  });
  m.all.clear();
  m.colored.clear();
  m.weighted.clear();
  ranges.clear();
  size_t next = 0;
  for (size_t k = 0; k + 1 < m.points.size(); k++) {
    int from = m.points[k], to = m.points[k + 1];
    while (next < m.order.size() && m.given[static_cast<size_t>(m.order[next])].Start <= from) {
      int i = m.order[next++];
      const TextRange& r = m.given[static_cast<size_t>(i)];
      push(m.all, i);
      // A colour with zero alpha and a weight of zero mean unset, so such a range lets an earlier
      // one show through.
      if (r.Color.A != 0) push(m.colored, i);
      if (r.Weight != 0) push(m.weighted, i);
    }
    // Dropping follows pushing, so an empty range, which ends where it starts, goes at once if it
    // is on top.
    dropEnded(m.all, m.given, from);
    dropEnded(m.colored, m.given, from);
    dropEnded(m.weighted, m.given, from);
    // A gap between ranges yields no segment; styleWalk fills it with a plain span.
    if (m.all.empty()) continue;
    Color c = m.colored.empty() ? Color{} : m.given[static_cast<size_t>(m.colored.front())].Color;
    int w = m.weighted.empty() ? 0 : m.given[static_cast<size_t>(m.weighted.front())].Weight;
    if (!ranges.empty() && ranges.back().End == from && sameStyle(ranges.back(), c, w)) {
      ranges.back().End = to;
    } else {
      ranges.push_back(TextRange{from, to, c, w});
    }
  }
  apart = true;
}

// The segments are disjoint and sorted, so only the one before the first that starts at or after
// start can still reach past it. The second pointer is the end of all segments, so callers stop at
// their own end; both pointers last only until ranges changes.
std::pair<const TextRange*, const TextRange*> editor::inReach(int start) {
  sortRanges();
  auto it = std::lower_bound(ranges.begin(), ranges.end(), start, [](const TextRange& r, int v) { return r.Start < v; });
  if (it != ranges.begin() && (it - 1)->End > start) --it;
  return {ranges.data() + (it - ranges.begin()), ranges.data() + ranges.size()};
}

// Walks the segments that reach [start, end) as spans relative to start, with the composition
// cut out when it lies inside: fn(end, weight, colour, styled) for each span in order.
template <class F>
bool styleWalk(editor& ed, int start, int end, F&& fn) {
  auto [from, to] = ed.inReach(start);
  int m = 0, c = 0;
  if (!ed.compose.empty() && start <= ed.caret && ed.caret <= end) {
    m = ed.composeRunes();
    c = ed.caret;
  }
  int at = 0;  // spans so far end here, relative to start
  bool any = false;
  for (const TextRange* p = from; p != to && p->Start < end; p++) {
    int a = std::max(p->Start, start), z = std::min(p->End, end);
    if (z <= a) continue;
    any = true;
    auto styled = [&](int s, int e) {
      if (s > at) fn(s, 0, Color{}, false);
      if (e > s) fn(e, p->Weight, p->Color, true);
      at = std::max(at, e);
    };
    // With start 0, a segment [2, 6), the caret at 4 and three code points composed, the spans end
    // at 2 plain, 4 styled, 7 plain and 9 styled.
    if (m && a < c && c < z) {
      styled(a - start, c - start);
      fn(c - start + m, 0, Color{}, false);
      at = c - start + m;
      styled(c - start + m, z - start + m);
    } else if (m && a >= c) {
      // A segment starting at the caret moves right past the composition, while one ending there
      // stays, so composed text at a segment's edge takes no style.
      styled(a - start + m, z - start + m);
    } else {
      styled(a - start, z - start);
    }
  }
  return any;
}

std::string editor::rangeKey(int start, int end) {
  if (ranges.empty()) return {};
  auto [from, to] = inReach(start);
  bool weighted = false;
  for (const TextRange* p = from; p != to && p->Start < end; p++) {
    if (p->Weight > 0 && p->End > start) weighted = true;
  }
  // Colours do not affect shaping. Leaving them out of the key means that recolouring text does
  // not lay it out again.
  if (!weighted) return {};
  std::vector<text::Span> spans;
  styleWalk(*this, start, end, [&](int e, int w, Color, bool) {
    text::Span& s = spans.emplace_back();
    s.End = e;
    s.Weight = w;
  });
  return text::EncodeSpans(spans);
}

// Fills three parallel arrays in a buffer reused by each call, so the result holds until the next
// one. Null when no span has a visible colour.
const stylePaint* editor::rangeSpans(int start, int end) {
  stylePaint& sp = paintStyles;
  sp.colors.clear();
  sp.weights.clear();
  sp.ends.clear();
  if (ranges.empty()) return nullptr;
  bool colored = false;
  styleWalk(*this, start, end, [&](int e, int w, Color c, bool) {
    sp.ends.push_back(e);
    sp.weights.push_back(w);
    sp.colors.push_back(c);
    colored = colored || c.A != 0;
  });
  return colored ? &sp : nullptr;
}

text::caretPos caretOf(const text::Layout& l, text::CaretPosition p) {
  if (l.Lines.size() == 1 && p.Affinity == text::Downstream) return l.Caret(p.Index);
  return l.CaretAt(p);
}

// If a line ends at 5 and the next starts at 5, position 5 belongs to the next; if the next starts
// at 6, it stays on the first.
const text::Line& lineHolding(const text::Layout& l, int i) {
  for (size_t k = 0; k + 1 < l.Lines.size(); k++) {
    const text::Line& ln = l.Lines[k];
    if (ln.End > i || (ln.End == i && i < l.Lines[k + 1].Start)) return ln;
  }
  return l.Lines.back();
}

text::Params inputParams(node* e, editor& ed, float width) {
  textRequest& req = e->c->rt->textScratch;
  textParams(e, width, req);
  ed.windowRTL = e->rtl();
  // The order matters: windowAt reads windowRTL, and the text and spans below are cut to the
  // window placed here.
  ed.placeWindow(ed.windowAt());
  req.Text = ed.displayText();
  req.Spans = ed.opts.password ? std::string() : ed.rangeKey(ed.laid().Start, ed.laid().End);
  req.KeepSpaces = true;
  req.MaxLines = 0;
  // A single line does not take the box's width: it may run wider, and layoutInput scrolls it.
  if (!ed.multiline) req.Width = 0;
  return toParams(req);
}

text::Params placeholderParams(node* e, editor& ed, float width) {
  textRequest& req = e->c->rt->textScratch;
  textParams(e, width, req);
  req.Text = ed.placeholder;
  req.Spans.clear();
  req.MaxLines = 0;
  req.NoWrap = !ed.multiline;
  req.Ellipsis.clear();
  return toParams(req);
}

float templateLine(node* e, float width) {
  textRequest& req = e->c->rt->textScratch;
  textParams(e, width, req);
  req.Text.clear();
  req.Spans.clear();
  req.KeepSpaces = true;
  req.MaxLines = 0;
  // Goes straight to the text system, leaving the editor's own layout in place.
  text::LayoutRef l = fieldSystem().Layout(toParams(req));
  return l->Lines.empty() ? 0 : l->Lines[0].Height;
}

float inputHeight(node* e, float cw) {
  editor* ed = editorOf(e->st);
  if (!ed) return 0;
  if (!ed->multiline || !ed->area) {
    text::LayoutRef l = ed->shapeInput(inputParams(e, *ed, cw));
    return l->Lines.empty() ? 0 : l->Lines[0].Height;
  }
  float h = templateLine(e, cw);
  // Without a maximum, height counts paragraphs, at least three, and ignores wrapping.
  if (ed->linesMax <= 0) return static_cast<float>(std::max(ed->buf.paragraphs(), 3)) * h;
  float wrapped = ed->area->wrappedHeight(e, *ed, cw);
  // With 2 to 8 lines of 20 points, a wrapped height of 20 gives 40, 100 stays and 300 gives 160.
  return std::min(std::max(wrapped, static_cast<float>(ed->linesMin) * h), static_cast<float>(ed->linesMax) * h);
}

void layoutInput(node* e, float cw, float ch) {
  editor* ed = editorOf(e->st);
  if (!ed) return;
  engine& rt = *e->c->rt;
  ed->contentW = cw;
  // Set afresh on each pass, since centring and alignment add to the origin below.
  ed->originX = e->ls.pad[sideLeft] + e->ls.border[sideLeft];
  ed->originY = e->ls.border[sideTop] + e->ls.pad[sideTop];
  if (ed->area) {
    ed->area->layout(e, *ed, cw, ch);
    return;
  }
  text::LayoutRef l = ed->shapeInput(inputParams(e, *ed, cw));
  float lineH = l->Lines.empty() ? 0 : l->Lines[0].Height;
  ed->originY += std::max(0.0f, (ch - lineH) * 0.5f);
  bool rtl = e->rtl();
  float slack = cw - l->Width;
  if (slack > 0) {
    Align a = resolvedText(e).align;
    if (a == Center) ed->originX += slack * 0.5f;
    else if ((a == End && !rtl) || (a != End && rtl)) ed->originX += slack;
  }
  // The extra point leaves room for the caret. Text 500 wide in a box of 300 scrolls up to 201,
  // which shows a caret at 500 at x 299.
  float room = std::max(0.0f, l->Width - cw + 1);
  if (rt.focused == e->id) {
    float x = l->Caret(ed->toDisplay(ed->caret) + ed->composeCaret).x;
    if (x - ed->scrollX < 0) ed->scrollX = x;
    if (x - ed->scrollX > cw - 1) ed->scrollX = x - cw + 1;
  } else {
    ed->scrollX = rtl ? room : 0;
  }
  // Also pulls back a scroll left over from longer text.
  ed->scrollX = std::clamp(ed->scrollX, 0.0f, room);
}

std::pair<float, bool> inputBaseline(const node* e) {
  editor* ed = editorOf(e->st);
  if (!ed) return {0, false};
  if (ed->area) {
    const text::Layout* first = ed->buf.paras.empty() ? nullptr : ed->area->cached(ed->buf, 0);
    if (!first || first->Lines.empty()) return {0, false};
    return {ed->originY + first->Lines[0].Baseline - static_cast<float>(ed->area->scroll), true};
  }
  if (!ed->layout || ed->layout->Lines.empty()) return {0, false};
  return {ed->originY + ed->layout->Lines[0].Baseline, true};
}

Rect editor::caretRect(const state* st) {
  if (area && area->paramsSet) {
    area::caret c = area->caretAt(*this, caret, composeCaret);
    return Rect{st->x + originX + c.x, st->y + originY + static_cast<float>(c.y - area->scroll), 1, c.h};
  }
  if (layout) {
    text::caretPos c = caretOf(*layout, {toDisplay(caret) + composeCaret, caretAffinity});
    return Rect{st->x + originX + c.x - scrollX, st->y + originY + c.y, 1, c.h};
  }
  // Before any layout exists, the caret is as tall as the element's box.
  return Rect{st->x, st->y, 1, st->h};
}

}  // namespace vexa::ui
