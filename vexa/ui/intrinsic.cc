// Intrinsic sizes: how wide an element would like to be, how tall it becomes at a width, and
// the text request of a text element with its inherited style.

#include <algorithm>

#include "vexa/ui/engine.h"
#include "vexa/ui/form.h"
#include "vexa/ui/grid.h"
#include "vexa/ui/layout.h"

namespace vexa::ui {

namespace {

// Answers the layout's size questions bottom up: preferred and minimum widths come from leaves and
// are combined through boxes, and heights follow from a chosen width. Widths, leaf measurements
// and a few heights are cached on the element, so repeated questions in one layout stay cheap.
// Text is measured with a style gathered from the ancestors. The style and request scratch objects
// belong to the engine and are overwritten by the next user, so a reference to them must not be
// kept across calls.
constexpr float inputWidth = 200;
constexpr float fallbackSize = 14;

// Runs before cached widths are consulted, so that label alignment and the hook can still affect
// the element first.
void prepare(node* e) {
  engine& rt = *e->c->rt;
  if (e->rare().form) e->rare().form->alignLabels();
  if (rt.seams.prepareMeasure) rt.seams.prepareMeasure(e);
}

// The natural size of an image or icon: an image its pixel or picture size; an icon the
// resolved font size tall, and as wide as its picture's aspect makes it.
std::pair<float, float> mediaSize(node* e) {
  if (e->ls.kind == kindImage) return {e->mediaW, e->mediaH};
  textStyle& ts = e->c->rt->styleScratch;
  resolveText(e, ts);
  float s = ts.size;
  // A 48 by 24 picture at font size 16 becomes 32 by 16; without a known picture size the icon is
  // square.
  if (e->mediaW > 0 && e->mediaH > 0) return {s * e->mediaW / e->mediaH, s};
  return {s, s};
}

}  // namespace

float intrinsic(node* e, bool maxContent) {
  prepare(e);
  // Only a width in points replaces the content; other units have no base here and are measured by
  // content.
  if (e->ls.width.u == unitPoints) return clampW(e, e->ls.width.v, unbounded);
  return clampW(e, contentWidth(e, maxContent), unbounded);
}

float contentWidth(node* e, bool maxContent) {
  prepare(e);
  // The two answers are cached apart: maximum in slot 0 under bit 1, minimum in slot 1 under bit
  // 2.
  uint8_t bit = maxContent ? 1 : 2;
  int slot = maxContent ? 0 : 1;
  if (e->measured.intrOK & bit) return e->measured.intr[slot];
  float v = measureIntrinsic(e, maxContent);
  e->measured.intr[slot] = v;
  e->measured.intrOK |= bit;
  return v;
}

float measureIntrinsic(node* e, bool maxContent) {
  float p = padX(e);
  if (e->ls.kind != kindBox) {
    auto [mx, mn] = leafWidths(e);
    return (maxContent ? mx : mn) + p;
  }
  // Scrolling content can be cut to any width, so only the padding is a firm minimum.
  if (!maxContent && scrolls(e)) return p;
  if (e->ls.grid) return gridIntrinsic(e, maxContent) + p;
  // With overflow set, the last child is the overflow button and adds nothing to the width.
  const node* button = e->rare().overflow ? e->last : nullptr;
  bool row = e->ls.row;
  // A wrapping row can put each child on its own line, so its minimum is the widest child instead
  // of the sum.
  bool summed = row && (maxContent || !e->ls.wrap);
  float total = 0;
  int count = 0;
  for (node* c = e->first; c; c = c->next) {
    if ((c->flags & flagAbsolute) || c->hidden || c == button) continue;
    float m = intrinsic(c, maxContent);
    if (row && c->ls.basis.u == unitPoints) {
      float b = clampW(c, c->ls.basis.v, unbounded);
      // A child that cannot grow stays at its basis unless its automatic minimum is larger:
      // content 120, basis 80 and minimum 50 give 80. One that cannot shrink is then raised to at
      // least the basis.
      if (c->ls.grow == 0) m = std::max(autoMinWidth(c), std::min(m, b));
      if (c->ls.shrink == 0) m = std::max(m, b);
    }
    m += marginX(c);
    if (summed) {
      total += m;
      count++;
    } else {
      total = std::max(total, m);
    }
  }
  // Gaps lie between counted children only: three with a gap of 8 add 16.
  if (summed && count >= 2) total += e->ls.gapX * static_cast<float>(count - 1);
  return total + p;
}

// Returns the maximum first and the minimum second, both without padding. Images and inputs may
// shrink to 0, while an icon keeps its width.
std::pair<float, float> leafWidths(node* e) {
  switch (e->ls.kind) {
    case kindText: {
      if (e->ls.text.empty()) return {0, 0};
      measuredCache& m = e->measured;
      if (!m.leafOK) {
        auto [mx, mn] = textWidths(e);
        m.leaf[0] = mx;
        m.leaf[1] = mn;
        m.leafOK = true;
      }
      return {m.leaf[0], m.leaf[1]};
    }
    case kindImage:
      return {e->mediaW, 0};
    case kindInput:
      return {inputWidth, 0};
    case kindIcon: {
      auto [w, h] = mediaSize(e);
      (void)h;
      return {w, w};
    }
    default:
      return {0, 0};
  }
}

// The floor below which a row child is not shrunk. An explicit minimum in points wins over
// content, scrolling or clipped children need only their padding, and a width in points caps the
// content's share.
float autoMinWidth(node* c) {
  float p = padX(c);
  if (c->ls.minW.u == unitPoints) return std::max(p, c->ls.minW.v);
  if (scrolls(c) || (c->flags & flagClipX)) return p;
  float v = intrinsic(c, false);
  if (c->ls.width.u == unitPoints) v = std::min(v, c->ls.width.v);
  return std::max(p, v);
}

float fitWidth(node* e, float avail, float cbW) {
  float v;
  if (resolve(e->ls.width, percentBase(cbW), v)) return clampW(e, v, cbW);
  if (e->ls.aspect > 0 && e->ls.height.u == unitPoints) return clampW(e, e->ls.aspect * e->ls.height.v, cbW);
  float mx = intrinsic(e, true);
  if (avail == unbounded) return clampW(e, mx, cbW);
  float mn = intrinsic(e, false);
  // Fills the available width between the two intrinsic ones: with 80 and 300, an available 200
  // gives 200, 50 gives 80 and 400 gives 300.
  return clampW(e, std::min(mx, std::max(avail, mn)), cbW);
}

float naturalHeight(node* e, float w, float cbH) {
  float v;
  if (resolve(e->ls.height, percentBase(cbH), v)) return v;
  if (e->ls.aspect > 0) return w / e->ls.aspect;
  measuredCache& m = e->measured;
  // Heights are cached for up to four exact outer widths. The parent's height is not part of the
  // key, because heights that depend on it have returned above.
  for (int i = 0; i < m.nmeasure; i++) {
    if (m.measures[i].availW == w) return m.measures[i].h;
  }
  float h = contentHeight(e, w - padX(e)) + padY(e);
  // Measuring may have filled the cache meanwhile (a nested measurement of the same element).
  if (e->measured.nmeasure < 4) e->measured.measures[e->measured.nmeasure++] = measuredCache::entry{w, h};
  return h;
}

float heightAt(node* e, float w, float cbH) { return clampH(e, naturalHeight(e, w, cbH), cbH); }

float gridItemHeight(node* item, float w, float cbH) {
  // Here the aspect ratio comes before an explicit height, the reverse of naturalHeight.
  if (item->ls.aspect > 0) return clampH(item, w / item->ls.aspect, cbH);
  return heightAt(item, w, cbH);
}

float contentHeight(node* e, float cw) {
  engine& rt = *e->c->rt;
  switch (e->ls.kind) {
    case kindText:
      // Padding can use up the whole width and leave cw at zero or below, so text wraps at no less
      // than 1.
      return textLayout(e, std::max(cw, 1.0f))->Height;
    case kindImage:
    case kindIcon: {
      auto [iw, ih] = mediaSize(e);
      return iw > 0 ? cw * ih / iw : 0;
    }
    case kindInput:
      return rt.seams.inputHeight ? rt.seams.inputHeight(e, cw) : 0;
    default:
      break;
  }
  if (e->list && rt.seams.listHeight) {
    float h = rt.seams.listHeight(e);
    readListHeight(e, h);
    // A negative answer means the hook has no height to give, and the list is laid out as an
    // ordinary box.
    if (h >= 0) return h;
  }
  if (!e->first) return 0;
  return boxLayout(e, cw, unbounded, false).second;
}

// Walks from the element to the root, so the nearest setting of each property wins. It stops early
// once all sixteen property bits are taken.
void resolveText(const node* e, textStyle& out) {
  out.clear();
  uint32_t mask = 0;
  for (const node* n = e; n && mask != 0xffff; n = n->parent) {
    const textStyle& s = n->ts;
    // Takes only what no nearer element has set: if the child sets size and the parent size and
    // colour, the parent supplies just the colour.
    uint32_t take = s.set & ~mask;
    if (take == 0) continue;
    if (take & tsFamily) out.family.assign(s.family);
    if (take & tsSize) out.size = s.size;
    if (take & tsWeight) out.weight = s.weight;
    if (take & tsItalic) out.italic = s.italic;
    if (take & tsColor) out.color = s.color;
    if (take & tsLineHeight) {
      out.lineHeight = s.lineHeight;
      out.fixedLine = s.fixedLine;
    }
    if (take & tsAlign) out.align = s.align;
    if (take & tsUnderline) {
      out.underline = s.underline;
      out.wavy = s.wavy;
      out.dotted = s.dotted;
    }
    if (take & tsStrike) out.strike = s.strike;
    if (take & tsSpacing) out.spacing = s.spacing;
    if (take & tsFeatures) out.features.assign(s.features);
    if (take & tsDecoColor) out.decoColor = s.decoColor;
    if (take & tsDecoThick) out.decoThick = s.decoThick;
    if (take & tsBackground) out.background = s.background;
    if (take & tsSelection) out.selection = s.selection;
    if (take & tsLang) out.lang.assign(s.lang);
    mask |= s.set;
  }
  out.set = mask;
}

// Returns its own copy, which stays valid when the engine's scratch style is reused.
textStyle resolvedText(const node* e) {
  textStyle ts;
  resolveText(e, ts);
  return ts;
}

namespace {

// The request for a text of the style ts and the layout fields ls at a wrap width, with no runs.
void styledParams(const textStyle& ts, const layoutStyle& ls, float width, textRequest& out) {
  textStyleRequest& s = out.Style;
  s.Family.assign(ts.family);
  s.Size = ts.size;
  s.Weight = ts.weight;
  s.Italic = ts.italic;
  s.LineHeight = ts.lineHeight;
  // The request wants a multiple of the font size: a fixed line of 24 at size 16 becomes 1.5.
  if (ts.fixedLine && ts.lineHeight > 0) s.LineHeight = ts.lineHeight / (ts.size > 0 ? ts.size : fallbackSize);
  s.LetterSpacing = ts.spacing;
  s.Features.assign(ts.features);
  s.Lang.assign(ts.lang);
  out.Text.assign(ls.text);
  out.Width = width;
  out.MaxLines = ls.maxLines;
  out.Ellipsis.assign(ls.ellipsis);
  out.NoWrap = ls.noWrap;
  out.RTL = ls.dir & dirRTL;
  // The request object is reused, so fields without a style counterpart are reset or they would
  // leak from the previous text.
  out.KeepSpaces = out.NoBreakWords = out.Justify = false;
  out.Indent = 0;
  out.Spans.clear();
  if (ts.align == Center) out.Align = textCenter;
  else if (out.RTL) out.Align = ts.align == End ? textLeft : textRight;
  else out.Align = ts.align == End ? textEnd : textStart;
}

}  // namespace

void textParams(const node* e, float width, textRequest& out) {
  textStyle& ts = e->c->rt->styleScratch;
  resolveText(e, ts);
  styledParams(ts, e->ls, width, out);
  if (e->c->rt->seams.textSpans) e->c->rt->seams.textSpans(const_cast<node*>(e), out.Spans);
}

float emptyLineHeight(const node* parent, float size, int weight) {
  engine& rt = *parent->c->rt;
  if (!rt.text) return 0;
  textStyle& ts = rt.styleScratch;
  resolveText(parent, ts);
  ts.size = size;
  // A weight of 0 keeps the inherited one, whereas the size is always replaced.
  if (weight != 0) ts.weight = weight;
  // What a single-line text element with no text takes from its parent.
  layoutStyle ls;
  ls.kind = kindText;
  ls.single = true;
  ls.maxLines = 1;
  ls.dir = parent->ls.dir & dirRTL;
  styledParams(ts, ls, 0, rt.textScratch);
  const laidTextRef l = rt.text->layout(rt.textScratch);
  return l ? l->Height : 0;
}

}  // namespace vexa::ui
