// Painting a field's content.

#include "vexa/ui/fieldpaint.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vexa/ui/area.h"
#include "vexa/ui/editor.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/fieldlayout.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/systext.h"

namespace vexa::ui {

namespace {

// Draws a text field's content through a fieldPainter, back to front: placeholder, text
// backgrounds, selection, glyphs, composition underline, caret. A field with an area leaves
// everything after the placeholder to that area, inside the same clip. The caret's state is
// computed by blink from the time since the blink start, so nothing is stored between frames;
// paintCaret draws it and asks for the next frame.
constexpr base::Duration halfPeriod = std::chrono::milliseconds(530);

}  // namespace

blinkState blink(base::Duration phase, base::Duration timeout, base::Duration stopAt) {
  phase = std::max(phase, base::Duration{});
  blinkState b;
  // A timeout of zero or more ends the blinking once the phase reaches it, so zero means steady
  // from the start. A stopped caret stays on.
  bool stopped = (timeout.count() >= 0 && phase >= timeout) || (stopAt.count() > 0 && phase >= stopAt);
  b.on = stopped || (phase / halfPeriod) % 2 == 0;
  base::Duration edge = phase - phase % halfPeriod + halfPeriod;
  b.in = edge - phase;
  // A caret that is on when the timeout comes no later than the next edge will just stay on, so no
  // frame is needed: at 9540 ms with a 10 s timeout the edge is 10070 ms. One that is off still
  // needs a frame to come back on.
  b.again = !stopped && !(b.on && timeout.count() >= 0 && edge >= timeout);
  if (stopAt.count() > 0 && phase >= stopAt) b.again = false;
  return b;
}

void paintCaret(fieldPainter& p, editor& ed, Rect r, base::Duration phase, base::Duration stopAt) {
  blinkState b = blink(phase, ed.rt->preferences().CaretBlinkTimeout, stopAt);
  // Returning here also skips the request for another frame, so a caret without width causes no
  // blink repaints.
  if (ed.caretWidth <= 0) return;
  if (b.on) {
    float s = p.scale();
    // Top and bottom are rounded as edges and the height is their difference, so both ends land on
    // whole pixels.
    float x = std::round(r.X * s), y = std::round(r.Y * s), bottom = std::round((r.Y + r.H) * s);
    float w = std::max(std::round(ed.caretWidth * s), 1.0f);
    p.fillPixels(Rect{x, y, w, bottom - y}, p.theme().Accent);
  }
  if (b.again) p.after(b.in);
}

void paintInput(node* e, fieldPainter& p) {
  editor* edp = editorOf(e->st);
  if (!edp || (!edp->layout && !(edp->area && edp->area->paramsSet))) return;
  editor& ed = *edp;
  engine& rt = *e->c->rt;
  const float* bw = e->ls.border;
  p.pushClip(Rect{e->x + bw[sideLeft], e->y + bw[sideTop], e->w - bw[sideLeft] - bw[sideRight],
                  e->h - bw[sideTop] - bw[sideBottom]});
  textStyle ts = resolvedText(e);
  const Theme& theme = p.theme();
  bool focused = rt.focused == e->id;

  if (ed.buf.n == 0 && ed.compose.empty() && !ed.placeholder.empty()) {
    text::Params pp = placeholderParams(e, ed, ed.contentW);
    text::LayoutRef l = fieldSystem().Layout(pp);
    textRequest r;
    laidTextRef m = mirror(l, r);
    Color c = ed.placeholderColorSet ? ed.placeholderColor : theme.TextMuted;
    p.textGlyphs(*m, e->x + bw[sideLeft] + e->ls.pad[sideLeft], e->y + ed.originY, c, ts, nullptr);
  }

  if (ed.area) {
    ed.area->paint(e, ed, p, e->x + ed.originX, e->y + ed.originY);
    p.popClip();
    return;
  }
  float ox = e->x + ed.originX - ed.scrollX, oy = e->y + ed.originY;
  const text::Layout& l = *ed.layout;
  const laidText& shown = *ed.paintable();
  // Style ranges are not applied to a password's masked text.
  const stylePaint* sp = ed.opts.password ? nullptr : ed.rangeSpans(ed.laid().Start, ed.laid().End);
  p.textBackgrounds(shown, ox, oy, ts, sp);
  if (focused) {
    Color sel = (ts.set & tsSelection) ? ts.selection : theme.Selection;
    std::vector<text::Rect> rects;
    for (const runeRange& r : ed.selectedRanges()) {
      rects.clear();
      l.AppendSelection(rects, ed.toDisplay(r.Start), ed.toDisplay(r.End), false);
      for (const text::Rect& q : rects) p.fill(Rect{q.X + ox, q.Y + oy, q.W, q.H}, sel);
    }
  }
  p.textGlyphs(shown, ox, oy, ts.color, ts, sp);
  if (int m = ed.composeRunes()) {
    std::vector<text::Rect> rects;
    l.AppendSelection(rects, ed.toDisplay(ed.caret), ed.toDisplay(ed.caret) + m, false);
    for (const text::Rect& q : rects) p.fill(Rect{q.X + ox, q.Y + oy + q.H - 2, q.W, 1}, ts.color);
  }
  if (focused && !ed.opts.readOnly) {
    // While composing, the caret sits composeCaret places after the composition's start, which is
    // the buffer caret's display position.
    text::caretPos c = caretOf(l, {ed.toDisplay(ed.caret) + ed.composeCaret, ed.caretAffinity});
    paintCaret(p, ed, Rect{c.x + ox, c.y + oy, 0, c.h}, p.now() - rt.blinkStart, base::Duration{});
  }
  p.popClip();
}

}  // namespace vexa::ui
