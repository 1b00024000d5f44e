// The text area's paragraph layout, scrolling, caret geometry, hit tests and painting.

#include "vexa/ui/area.h"

#include <algorithm>
#include <chrono>

#include "vexa/ui/editor.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/fieldlayout.h"
#include "vexa/ui/fieldpaint.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/systext.h"

namespace vexa::ui {

namespace {

constexpr int keepBeyond = 512, band = 128;
constexpr auto blinkFor = std::chrono::seconds(30);

// The code point after paragraph p's last, before its line feed.
int paraEnd(const buffer& b, int p) { return b.next(p).first - (p + 1 < b.paragraphs() ? 1 : 0); }

}  // namespace

void paintCaret(fieldPainter& p, editor& ed, Rect r, base::Duration phase, base::Duration stopAt);

int area::composePara(const editor& ed) const { return ed.compose.empty() ? -1 : ed.buf.para(ed.caret); }

void area::sync(buffer& b, const text::Params& p) {
  if (!paramsSet || !(params == p)) {
    for (paragraph& e : b.paras) e.clearCache();
    laid = 0;
    params = p;
    paramsSet = true;
    version = 0;
    text::LayoutRef empty = fieldSystem().Layout(p);
    lineH = empty->Lines.empty() ? 0 : empty->Lines[0].Height;
  }
  bool rebuild = version != b.version || hs.size() != b.paragraphs();
  if (rebuild) {
    if (version != b.version) {
      laid = 0;
      for (const paragraph& e : b.paras) laid += e.laid != nullptr;
    }
    hs.reset(b.paras);
    version = b.version;
    anchor = std::min(anchor, b.paragraphs() - 1);
  }
  int measured = b.paragraphs() - hs.unknownCount();
  hs.est = measured > 0 ? hs.measuredSum() / measured : lineH;
}

void area::edited(buffer& b, int firstPara, const std::vector<paragraph>& old, int after) {
  for (const paragraph& e : old) laid -= e.laid != nullptr;
  int n = static_cast<int>(old.size());
  if (b.version == version + 1) {
    version = b.version;
    if (n == after) {
      for (int k = 0; k < n; k++) {
        if (old[static_cast<size_t>(k)].h > 0) hs.add(firstPara + k, -old[static_cast<size_t>(k)].h, 1);
      }
    } else {
      hs.reset(b.paras);
    }
  }
  if (anchor >= firstPara + n) {
    anchor += after - n;
  } else if (anchor > firstPara) {
    anchor = firstPara;
    anchorOff = 0;
  }
  reveal = true;
}

const text::Layout& area::paraLayout(editor& ed, int p) {
  const laidPara* e = ed.buf.paras[static_cast<size_t>(p)].laid.get();
  std::string_view comp = composePara(ed) == p ? std::string_view(ed.compose) : std::string_view();
  // Without style ranges the key is empty: a kept layout is found without locating the text.
  if (e && e->compose == comp && ed.ranges.empty() && e->spans.empty()) return *e->layout;
  return layOut(ed, p);
}

// Kept apart from the check above, which a frame makes for every visible paragraph several
// times: its locals would make every such call set up a large frame.
const text::Layout& area::layOut(editor& ed, int p) {
  buffer& b = ed.buf;
  paragraph& e = b.paras[static_cast<size_t>(p)];
  bool composing = composePara(ed) == p;
  std::string_view comp = composing ? std::string_view(ed.compose) : std::string_view();
  int start = b.start(p);
  std::string key = ed.rangeKey(start, paraEnd(b, p));
  if (e.laid && e.laid->compose == comp && e.laid->spans == key) return *e.laid->layout;
  text::Params q = params;
  q.Text = b.text(p);
  if (composing) q.Text.insert(static_cast<size_t>(b.byteOf(ed.caret) - b.byteOf(start)), ed.compose);
  q.Spans = key;
  text::LayoutRef l = fieldSystem().Shape(q);
  // A measured height is never 0, which means not measured.
  float h = l->Height > 0 ? l->Height : std::max(lineH, 1.0f);
  if (!e.laid) {
    laid++;
    e.laid = std::make_unique<laidPara>();
  }
  if (e.h > 0) hs.add(p, h - e.h, 0);
  else hs.add(p, h, -1);
  laidPara& c = *e.laid;
  c.layout = std::move(l);
  c.shown.reset();
  c.painted.reset();
  c.compose.assign(comp);
  c.spans = std::move(key);
  e.h = h;
  return *c.layout;
}

const laidText* area::paintable(editor& ed, int p) {
  paragraph& e = ed.buf.paras[static_cast<size_t>(p)];
  if (!e.laid) paraLayout(ed, p);
  if (!e.laid->shown) e.laid->shown = mirror(e.laid->layout, textRequest{});
  return e.laid->shown.get();
}

int area::local(const editor& ed, int p, int i) const {
  int l = i - ed.buf.start(p);
  if (composePara(ed) == p && ed.caret < i) l += ed.composeRunes();
  return l;
}

int area::global(const editor& ed, int p, int l) const {
  const buffer& b = ed.buf;
  int start = b.start(p);
  int r = start + l;
  if (composePara(ed) == p) {
    int d = ed.caret - start, k = ed.composeRunes();
    if (l > d + k) r -= k;
    else if (l > d) r = start + d;
  }
  return std::min(r, paraEnd(b, p));
}

area::caret area::caretAt(editor& ed, int i, int extra) {
  int p = ed.buf.para(i);
  const text::Layout& l = paraLayout(ed, p);
  Affinity a = i == ed.caret ? ed.caretAffinity : TextDownstream;
  text::caretPos c = caretOf(l, {local(ed, p, i) + extra, a});
  return caret{c.x, top(p) + c.y, c.h};
}

std::pair<int, int> area::lineEdges(editor& ed, int i) {
  int p = ed.buf.para(i);
  const text::Layout& l = paraLayout(ed, p);
  if (l.Lines.empty()) return {ed.buf.start(p), paraEnd(ed.buf, p)};
  const text::Line& line = lineHolding(l, local(ed, p, i));
  return {global(ed, p, line.Start), global(ed, p, line.End)};
}

text::CaretPosition area::hitPosition(editor& ed, float x, double y, bool virt) {
  buffer& b = ed.buf;
  y = std::max(y, 0.0);
  int P = b.paragraphs();
  int p = hs.at(y);
  for (int tries = 0; tries < P; tries++) {
    const text::Layout& l = paraLayout(ed, p);
    double t = top(p);
    if (y < t && p > 0) {
      p--;
    } else if (y >= t + b.paras[static_cast<size_t>(p)].h && p < P - 1) {
      p++;
    } else {
      text::CaretPosition at = l.PositionAt(x, static_cast<float>(y - t));
      if (!virt) return {global(ed, p, at.Index), at.Affinity};
      int cp = composePara(ed);
      return {b.start(p) + at.Index + (cp >= 0 && cp < p ? ed.composeRunes() : 0), at.Affinity};
    }
  }
  return {b.n, TextUpstream};
}

void area::setScroll(double y) {
  scroll = y;
  anchor = hs.at(y);
  anchorOff = y - top(anchor);
}

void area::place(editor& ed, float ch, float above, float below) {
  int P = ed.buf.paragraphs();
  anchor = std::clamp(anchor, 0, P - 1);
  paraLayout(ed, anchor);
  first = anchor;
  while (first >= 1 && top(anchor) + anchorOff - top(first) < above) {
    first--;
    paraLayout(ed, first);
  }
  double keep = anchorOff;
  int at = anchor;
  setScroll(std::max(0.0, top(at) + keep));
  int t = first;
  for (; t < P; t++) {
    paraLayout(ed, t);
    if (top(t) + ed.buf.paras[static_cast<size_t>(t)].h >= scroll + ch + below) break;
  }
  last = std::min(t, P - 1);
}

void area::evict(buffer& b) {
  if (laid <= (last - first) + keepBeyond) return;
  int lo = first - band, hi = last + band;
  for (int p = 0; p < b.paragraphs(); p++) {
    if (p >= lo && p <= hi) continue;
    paragraph& e = b.paras[static_cast<size_t>(p)];
    if (!e.laid) continue;
    e.laid.reset();
    laid--;
  }
}

void area::layout(node* e, editor& ed, float cw, float ch) {
  textRequest& req = e->c->rt->textScratch;
  textParams(e, cw, req);
  req.Text.clear();
  req.Spans.clear();
  req.KeepSpaces = true;
  req.MaxLines = 0;
  sync(ed.buf, toParams(req));
  state* st = e->st;
  if (st && st->scrollY != lastScroll) setScroll(st->scrollY);
  float above = e->ls.pad[sideTop], below = e->ls.pad[sideBottom];
  place(ed, ch, above, below);
  if (reveal) {
    reveal = false;
    caret c = caretAt(ed, ed.caret, ed.composeCaret);
    if (c.y < scroll) {
      setScroll(c.y);
    } else if (c.y + c.h > scroll + ch) {
      int cp = ed.buf.para(ed.caret);
      double d = c.y + c.h - top(cp);
      for (int p = cp - 1; p >= 0 && d < ch; p--) {
        paraLayout(ed, p);
        d += ed.buf.paras[static_cast<size_t>(p)].h;
      }
      c = caretAt(ed, ed.caret, ed.composeCaret);
      setScroll(c.y + c.h - ch);
    }
    place(ed, ch, above, below);
  }
  double sum = total(ed.buf);
  double clamped = std::max(0.0, std::min(scroll, sum - ch));
  if (clamped != scroll) {
    setScroll(clamped);
    place(ed, ch, above, below);
    sum = total(ed.buf);
  }
  if (st) {
    st->scrollY = scroll;
    if (e->rare().track) {
      e->rare().track->X = static_cast<float>(st->scrollX);
      e->rare().track->Y = static_cast<float>(st->scrollY);
    }
  }
  lastScroll = scroll;
  e->contentW = e->w;
  e->contentH = sum + e->ls.pad[sideTop] + e->ls.pad[sideBottom] + e->ls.border[sideTop] + e->ls.border[sideBottom];
  evict(ed.buf);
}

void area::paint(node* e, editor& ed, fieldPainter& p, float ox, float oy) {
  engine& rt = *e->c->rt;
  const Theme& theme = p.theme();
  textStyle ts = resolvedText(e);
  bool focused = rt.focused == e->id;
  buffer& b = ed.buf;
  int P = b.paragraphs();
  int cp = composePara(ed);
  std::vector<runeRange> sel = focused ? ed.selectedRanges() : std::vector<runeRange>{};
  Color selColor = (ts.set & tsSelection) ? ts.selection : theme.Selection;
  std::vector<text::Rect> rects;
  for (int i = first; i <= last && i < P; i++) {
    const text::Layout& l = paraLayout(ed, i);
    const laidText& shown = *paintable(ed, i);
    float y = static_cast<float>(top(i) - scroll) + oy;
    // The paragraph's place in the text matters only to style ranges and the selection.
    bool placed = !ed.ranges.empty() || !sel.empty();
    int ps = placed ? b.start(i) : 0, pe = placed ? paraEnd(b, i) : 0;
    const stylePaint* sp = ed.opts.password || ed.ranges.empty() ? nullptr : ed.rangeSpans(ps, pe);
    p.textBackgrounds(shown, ox, y, ts, sp);
    for (const runeRange& r : sel) {
      if (r.Start == r.End || r.Start > pe || r.End < ps) continue;
      if (r.End == ps && i > 0) continue;
      rects.clear();
      bool on = r.End > pe && i < P - 1;
      l.AppendSelection(rects, local(ed, i, std::max(r.Start, ps)), local(ed, i, std::min(r.End, pe)), on);
      for (const text::Rect& q : rects) p.fill(Rect{q.X + ox, q.Y + y, q.W, q.H}, selColor);
    }
    laidPara& entry = *b.paras[static_cast<size_t>(i)].laid;
    if (!entry.painted) entry.painted = std::make_shared<glyphMemo>();
    p.textGlyphsKept(entry.shown, ox, y, ts.color, ts, sp, *entry.painted);
    if (i == cp) {
      rects.clear();
      int at = local(ed, i, ed.caret);
      l.AppendSelection(rects, at, at + ed.composeRunes(), false);
      for (const text::Rect& q : rects) p.fill(Rect{q.X + ox, q.Y + y + q.H - 1.55f, q.W, 1}, ts.color);
    }
  }
  if (focused && !ed.opts.readOnly) {
    caret c = caretAt(ed, ed.caret, ed.composeCaret);
    paintCaret(p, ed, Rect{c.x + ox, static_cast<float>(c.y - scroll) + oy, 0, c.h}, p.now() - rt.blinkStart,
               blinkFor);
  }
}

float area::wrappedHeight(node* e, editor& ed, float cw) {
  textRequest& req = e->c->rt->textScratch;
  textParams(e, std::max(cw, 1.0f), req);
  req.KeepSpaces = true;
  req.MaxLines = 0;
  // Paragraph by paragraph, only as far as the most lines shown: a long text is not laid out
  // whole to learn that it fills the box.
  req.Text.clear();
  req.Spans.clear();
  text::Params q = toParams(req);
  if (wrappedSet && q == wrappedParams && wrappedVersion == ed.buf.version && wrappedCompose == ed.compose) return wrapped;
  float lh = 0;
  if (text::LayoutRef empty = fieldSystem().Layout(q); !empty->Lines.empty()) lh = empty->Lines[0].Height;
  double sum = 0, limit = static_cast<double>(ed.linesMax) * lh;
  buffer& b = ed.buf;
  int cp = composePara(ed);
  for (int p = 0; p < b.paragraphs() && sum < limit; p++) {
    text::Params one = q;
    one.Text = b.text(p);
    if (p == cp) one.Text.insert(static_cast<size_t>(b.byteOf(ed.caret) - b.byteOf(b.start(p))), ed.compose);
    one.Spans = ed.rangeKey(b.start(p), paraEnd(b, p));
    sum += fieldSystem().Shape(one)->Height;
  }
  wrappedParams = std::move(q);
  wrappedSet = true;
  wrappedVersion = b.version;
  wrappedCompose = ed.compose;
  wrapped = static_cast<float>(sum);
  return wrapped;
}

}  // namespace vexa::ui
