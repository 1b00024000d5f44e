// Rich text runs, their key and paint, inline runs of paragraphs, and rich text measured and
// painted from drawing code.

#include "vexa/ui/richtext.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "vexa/ui/api.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/state.h"
#include "vexa/ui/textparts.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

// Compares piece by piece, so unchanged runs cost no allocation. Equal total length is tested
// first, which also keeps at within text for compare. Runs split differently, such as "ab" + "c"
// and "a" + "bc", count as the same text here; update notices the moved boundary.
const std::string& spanCache::join(const std::vector<Span>& spans) {
  size_t total = 0;
  for (const Span& s : spans) total += s.Text.size();
  bool same = total == text.size();
  for (size_t at = 0, i = 0; same && i < spans.size(); i++) {
    same = text.compare(at, spans[i].Text.size(), spans[i].Text) == 0;
    at += spans[i].Text.size();
  }
  if (same) return text;
  text.clear();
  text.reserve(total);
  for (const Span& s : spans) text += s.Text;
  return text;
}

namespace {

// Takes over the fields that affect layout. A change of colour alone therefore leaves the span
// equal, and the key with it. end is the run's end in the joined text, in runes.
text::Span engineSpan(const Span& s, int end) {
  text::Span t;
  t.End = end;
  t.Family = s.Font;
  t.Size = s.Size;
  t.Weight = s.Weight;
  t.Italic = s.Italic;
  t.LetterSpacing = s.LetterSpacing;
  t.Features = s.Features;
  t.Lang = s.Lang;
  t.ObjectWidth = s.ObjectWidth;
  t.ObjectHeight = s.ObjectHeight;
  t.ObjectDescent = s.ObjectDescent;
  t.BaselineShift = s.BaselineShift;
  return t;
}

}  // namespace

void spanCache::update(const std::vector<Span>& spans) {
  // Worked out before the early return, since a run can gain or lose colour while its layout style
  // stays the same. The ui:: is needed because the member paints hides the function.
  paints = std::any_of(spans.begin(), spans.end(), [](const Span& s) { return ui::paints(s); });
  // An empty key means nothing has been encoded yet, so the styles are built even when both lists
  // have the same size.
  bool same = spans.size() == styles.size() && !key.empty();
  int end = 0;
  for (size_t i = 0; same && i < spans.size(); i++) {
    // Ends add up: runs of 2 and 3 runes end at 2 and 5. A longer first run thus changes the later
    // spans too. The sum must match the one in engineSpans, or the key would be encoded again on
    // every call.
    end += static_cast<int>(base::utf8::RuneCount(spans[i].Text));
    same = engineSpan(spans[i], end) == styles[i];
  }
  if (same) return;
  styles = engineSpans(spans);
  key = text::EncodeSpans(styles);
}

std::vector<text::Span> engineSpans(const std::vector<Span>& spans) {
  std::vector<text::Span> out;
  out.reserve(spans.size());
  int end = 0;
  for (const Span& s : spans) {
    end += static_cast<int>(base::utf8::RuneCount(s.Text));
    out.push_back(engineSpan(s, end));
  }
  return out;
}

std::string encodeSpans(const std::vector<Span>& spans) { return text::EncodeSpans(engineSpans(spans)); }

// A decoration colour or thickness by itself draws nothing, so neither counts.
bool paints(const Span& s) {
  return s.Color.A != 0 || s.Underline || s.WavyUnderline || s.DottedUnderline || s.Strikethrough ||
         s.Background.A != 0;
}

// Zero, an empty string and zero alpha stand for unset, so a run cannot use them to override its
// base. Flags are combined with or: an italic base makes the run italic, whatever the run says.
// Text, object sizes, baseline shift and radius stay those of s.
Span over(Span s, const Span& base) {
  if (s.Font.empty()) s.Font = base.Font;
  if (s.Size == 0) s.Size = base.Size;
  if (s.Weight == 0) s.Weight = base.Weight;
  if (s.LetterSpacing == 0) s.LetterSpacing = base.LetterSpacing;
  if (s.Features.empty()) s.Features = base.Features;
  if (s.Lang.empty()) s.Lang = base.Lang;
  if (s.DecorationThickness == 0) s.DecorationThickness = base.DecorationThickness;
  if (s.Color.A == 0) s.Color = base.Color;
  if (s.DecorationColor.A == 0) s.DecorationColor = base.DecorationColor;
  if (s.Background.A == 0) s.Background = base.Background;
  s.Italic = s.Italic || base.Italic;
  s.Underline = s.Underline || base.Underline;
  s.WavyUnderline = s.WavyUnderline || base.WavyUnderline;
  s.DottedUnderline = s.DottedUnderline || base.DottedUnderline;
  s.Strikethrough = s.Strikethrough || base.Strikethrough;
  return s;
}

// styles supplies the run ends and has to come from the same runs. Clearing sp instead of
// replacing it lets a reused one keep its storage.
void fillSpanPaint(const std::vector<Span>& spans, const std::vector<text::Span>& styles, spanPaint& sp) {
  sp.spans.clear();
  sp.ends.clear();
  for (size_t i = 0; i < spans.size() && i < styles.size(); i++) {
    const Span& s = spans[i];
    paintSpan p;
    p.color = s.Color;
    p.background = s.Background;
    p.radius = s.Radius;
    p.shift = s.BaselineShift;
    // Wavy and dotted also set the plain underline mark, so it tells whether there is a line at
    // all.
    p.deco.underline = s.Underline || s.WavyUnderline || s.DottedUnderline;
    p.deco.wavy = s.WavyUnderline;
    p.deco.dotted = s.DottedUnderline;
    p.deco.strike = s.Strikethrough;
    p.deco.color = s.DecorationColor;
    p.deco.thick = s.DecorationThickness;
    sp.spans.push_back(p);
    sp.ends.push_back(styles[i].End);
  }
}

// The cache hangs on the retained state, so e->st must be set.
spanCache& spanCacheOf(node* e) {
  if (!e->st->runs) e->st->runs = std::make_shared<spanCache>();
  return *e->st->runs;
}

// Inline runs.

void inlineText(node* e) {
  // The first call saves the element's own text before ls.text is overwritten with the joined one.
  // Later calls start from that copy, so the children's texts are not appended twice.
  if (!e->rare().paragraph) {
    e->setMore().ownText = e->ls.text;
    e->setRare().paragraph = true;
  }
  std::string& joined = e->ls.text;
  joined = e->more().ownText;
  int r = static_cast<int>(base::utf8::RuneCount(joined));
  for (node* c = e->first; c; c = c->next) {
    if (c->hidden) {
      nodeRare& cr = c->setRare();
      // An empty range at the current position: the hidden child adds no text, and placeInline
      // gives it no fragments.
      cr.runes[0] = cr.runes[1] = r;
      continue;
    }
    int n = static_cast<int>(base::utf8::RuneCount(c->ls.text));
    nodeRare& cr = c->setRare();
    // Ranges count runes from the start of e's joined text. With own text "Hi " and children "a"
    // and "bc", they are 3..4 and 4..6. A child with children of its own must already be joined,
    // because its ls.text is read here.
    cr.runes[0] = r;
    cr.runes[1] = r + n;
    joined += c->ls.text;
    r += n;
  }
}

// Copies just the fields marked as set and leaves the others unset, so that over can tell them
// apart when it lays a run over this style.
Span spanStyle(const node* c) {
  const textStyle& ts = c->ts;
  Span s;
  if (ts.set & tsFamily) s.Font = ts.family;
  if (ts.set & tsSize) s.Size = ts.size;
  if (ts.set & tsWeight) s.Weight = ts.weight;
  if (ts.set & tsItalic) s.Italic = ts.italic;
  if (ts.set & tsColor) s.Color = ts.color;
  if (ts.set & tsSpacing) s.LetterSpacing = ts.spacing;
  if (ts.set & tsFeatures) s.Features = ts.features;
  if (ts.set & tsLang) s.Lang = ts.lang;
  if (ts.set & tsDecoColor) s.DecorationColor = ts.decoColor;
  if (ts.set & tsDecoThick) s.DecorationThickness = ts.decoThick;
  if (ts.set & tsStrike) s.Strikethrough = ts.strike;
  if (ts.set & tsUnderline) {
    // Wavy wins over dotted, and both ignore ts.underline, which decides only for the plain line.
    if (ts.wavy) s.WavyUnderline = true;
    else if (ts.dotted) s.DottedUnderline = true;
    else s.Underline = ts.underline;
  }
  if (ts.set & tsBackground) s.Background = ts.background;
  else if (c->fill == fillColor && c->bg.A > 0) s.Background = c->bg;
  if (c->flags & flagDisabled) {
    // A disabled child is dimmed through its text colour. The resolved colour is used because an
    // inherited one is not in ts: alpha 255 at factor 0.5 gives 127.5, rounded to 128.
    float factor = 0.5f * (c->opacitySet ? c->opacity : 1.0f);
    if (factor < 1) {
      Color rc = resolvedText(c).color;
      rc.A = static_cast<uint8_t>(std::clamp(std::lround(rc.A * factor), 0L, 255L));
      s.Color = rc;
    }
  }
  return s;
}

namespace {

// The runs a visible child contributes, before its style is laid over them.
const std::vector<Span>* childRuns(node* c, Span& one) {
  if (c->first) {
    // Gathers once. A second pass would start from the merged runs already in c->spans and add the
    // children again.
    if (!c->rare().merged) {
      c->spans = inlineSpans(c);
      c->setRare().merged = true;
    }
    return &c->spans;
  }
  if (!c->spans.empty()) return &c->spans;
  one = Span{};
  // The null result tells the caller that the child is a single plain run, held in one.
  one.Text = c->ls.text;
  return nullptr;
}

}  // namespace

// The result lives in e's cache and is overwritten by the next call for e, so callers copy it. The
// order is own runs, then children, as in inlineText; with a different order or different hidden
// children, run ends would no longer fit the joined text.
const std::vector<Span>& inlineSpans(node* e) {
  std::vector<Span>& out = spanCacheOf(e).inlined;
  out.clear();
  if (!e->spans.empty()) {
    out = e->spans;
  } else if (!e->more().ownText.empty()) {
    Span own;
    own.Text = e->more().ownText;
    out.push_back(std::move(own));
  }
  for (node* c = e->first; c; c = c->next) {
    if (c->hidden) continue;
    Span style = spanStyle(c), one;
    const std::vector<Span>* runs = childRuns(c, one);
    if (!runs) {
      out.push_back(over(std::move(one), style));
      continue;
    }
    // The run's own fields come first and the child's style fills the gaps. For nested children
    // the inner style is already in r, so the nearest one wins.
    for (const Span& r : *runs) out.push_back(over(r, style));
  }
  return out;
}

void textSpans(node* e, std::string& key) {
  // Merging has to come before the key is made, or the key would leave out the children's runs.
  if (e->first && !e->rare().merged) {
    e->spans = inlineSpans(e);
    e->setRare().merged = true;
  }
  // A key already made for this element is reused; plain text yields the unset key.
  if (e->spans.empty() || e->rare().spansKeySet) {
    key = e->more().spansKey;
    return;
  }
  spanCache& c = spanCacheOf(e);
  c.update(e->spans);
  e->setMore().spansKey = c.key;
  e->setRare().spansKeySet = true;
  key = e->more().spansKey;
}

const spanPaint* paintSpans(node* e, spanPaint& sp) {
  if (e->spans.empty()) return nullptr;
  // Makes sure that c.styles and c.paints belong to the present runs before they are read.
  if (!e->rare().spansKeySet) {
    std::string key;
    textSpans(e, key);
  }
  spanCache& c = spanCacheOf(e);
  if (!c.paints) return nullptr;
  fillSpanPaint(e->spans, c.styles, sp);
  return &sp;
}

// offset is where element's text starts in the paragraph. Boxes and fragments use the same
// coordinates as the paragraph's own x and y, at any depth of nesting, and are not relative to the
// inline parent.
void placeInline(engine& rt, node* paragraph, node* element, int offset) {
  const float* bw = paragraph->ls.border;
  const float* pad = paragraph->ls.pad;
  float ox = paragraph->x + bw[sideLeft] + pad[sideLeft], oy = paragraph->y + bw[sideTop] + pad[sideTop];
  // One scratch list shared by all levels. Its contents are copied into the fragments before the
  // recursive call, which clears it.
  std::vector<Rect>& rects = textPartsOf(rt).rects;
  for (node* c = element->first; c; c = c->next) {
    // Drops the fragments of an earlier placement, since new ones are appended.
    if (c->moreSet) c->moreRec->frags.clear();
    if (paragraph->tl && rt.text && c->rare().runes[0] < c->rare().runes[1]) {
      rects.clear();
      rt.text->selection(*paragraph->tl, offset + c->rare().runes[0], offset + c->rare().runes[1], rects);
      for (const Rect& r : rects) c->setMore().frags.push_back(Rect{r.X + ox, r.Y + oy, r.W, r.H});
    }
    if (c->more().frags.empty()) {
      c->x = c->y = c->w = c->h = 0;
    } else {
      float x0 = c->more().frags[0].X, y0 = c->more().frags[0].Y, x1 = x0 + c->more().frags[0].W, y1 = y0 + c->more().frags[0].H;
      // The box encloses all fragments. A text wrapped into (80, 0, 20, 16) and (0, 16, 30, 16)
      // gets x 0, y 0, width 100 and height 32, so the box also covers space outside the text.
      for (const Rect& f : c->more().frags) {
        x0 = std::min(x0, f.X);
        y0 = std::min(y0, f.Y);
        x1 = std::max(x1, f.X + f.W);
        y1 = std::max(y1, f.Y + f.H);
      }
      c->x = x0;
      c->y = y0;
      c->w = x1 - x0;
      c->h = y1 - y0;
    }
    // Child ranges are relative to their parent: inside a child that starts at 5, a range of 2..4
    // is 7..9 in the paragraph.
    placeInline(rt, paragraph, c, offset + c->rare().runes[0]);
  }
}

void paintInline(Painter& p, node* e) {
  engine& rt = *p.rt;
  if ((e->flags & flagFocusable) && !(e->flags & flagOwnRing) && e->id == rt.focused && rt.focusVisible) {
    // Marked even when the window lacks focus and no ring is drawn, because the outcome depended
    // on the focus.
    rt.focusRead = true;
    if (rt.windowFocused) {
      const float radius[4] = {2, 2, 2, 2};
      // One ring per fragment, so a wrapped run is not ringed across the empty parts of its box.
      for (const Rect& f : e->more().frags) p.FocusRing(f, radius);
    }
  }
  for (node* c = e->first; c; c = c->next) {
    if (!(c->flags & flagInvisible) && !c->hidden) p.element(c);
  }
}

// Rich text from drawing code.

textRequest richParams(engine& rt, const Theme& theme, const std::vector<Span>& spans, float width) {
  textStyleRequest base;
  base.Family = theme.Font;
  base.Size = theme.FontSize;
  base.Lang = rt.lang;
  textParts& t = textPartsOf(rt);
  // A hit saves joining and encoding the runs again. Width, base style and runs must all match, so
  // a changed theme font or language misses.
  for (measuredRuns& m : t.measured) {
    if (m.used && m.params.Width == width && m.params.Style == base && m.spans == spans) return m.params;
  }
  textRequest r;
  for (const Span& s : spans) r.Text += s.Text;
  r.Width = width;
  r.Style = base;
  r.Spans = encodeSpans(spans);
  measuredRuns& slot = t.measured[t.nextMeasured];
  slot.used = true;
  slot.spans = spans;
  slot.params = r;
  // The slots are filled in turn and a hit does not renew its slot: the ninth different request
  // replaces the first.
  t.nextMeasured = (t.nextMeasured + 1) % 8;
  return r;
}

std::pair<float, float> measureRichText(engine& rt, const Theme& theme, const std::vector<Span>& spans, float width) {
  if (!rt.text) return {0, 0};
  laidTextRef l = rt.text->layout(richParams(rt, theme, spans, width));
  return l ? std::pair{l->Width, l->Height} : std::pair{0.0f, 0.0f};
}

std::pair<float, float> paintRichText(Painter& p, const std::vector<Span>& spans, float x, float y, float width) {
  engine& rt = *p.rt;
  const Theme& theme = p.themeOrContext();
  if (!rt.text) return {0, 0};
  // With the same runs, theme and width this is the request measureRichText makes, so measured and
  // painted sizes agree.
  laidTextRef l = rt.text->layout(richParams(rt, theme, spans, width));
  if (!l) return {0, 0};
  textStyle ts;
  ts.size = theme.FontSize;
  ts.color = theme.Text;
  spanPaint sp;
  const spanPaint* shown = nullptr;
  // shown stays null when no run has paint of its own, and the text is drawn in the theme's colour
  // alone.
  if (std::any_of(spans.begin(), spans.end(), [](const Span& s) { return paints(s); })) {
    fillSpanPaint(spans, engineSpans(spans), sp);
    shown = &sp;
  }
  p.textLayout(l.get(), x, y, ts.color, ts, shown);
  return {l->Width, l->Height};
}

std::pair<float, float> Painter::RichText(const std::vector<Span>& spans, float x, float y, float width) {
  return paintRichText(*this, spans, x, y, width);
}

std::pair<float, float> Painter::MeasureText(const std::vector<Span>& spans, float width) {
  return measureRichText(*rt, themeOrContext(), spans, width);
}

void useRichText(engine& rt) {
  engine* e = &rt;
  rt.seams.textSpans = textSpans;
  rt.seams.inlineText = inlineText;
  rt.seams.placeInline = [e](node* paragraph) { placeInline(*e, paragraph, paragraph, 0); };
  paintLinks& links = paintOf(rt).links;
  // A single scratch paint serves all elements, held by the closure. The pointer the link returns
  // is good until its next call, which fills the same object.
  auto scratch = std::make_shared<spanPaint>();
  links.paintSpans = [scratch](node* n) { return paintSpans(n, *scratch); };
  links.paintInline = paintInline;
}

// The facade.

Element Context::RichText(const std::vector<Span>& spans) const {
  engine* rt = runtime();
  if (!rt) return Element();
  node* n = rt->c.newElement(kindText);
  // join may return the string kept from an earlier build; ls.text takes a copy, which inlineText
  // can later extend without touching the cache.
  n->ls.text = spanCacheOf(n).join(spans);
  n->spans = spans;
  return Element::of(n);
}

std::pair<float, float> Context::MeasureText(const std::vector<Span>& spans, float width) const {
  engine* rt = runtime();
  if (!rt) return {0, 0};
  // Outside any themed part of the build, the theme of the pass applies.
  const ui::Theme& theme = rt->c.theme ? *rt->c.theme : rt->passTheme;
  return measureRichText(*rt, theme, spans, width);
}

float Context::EmptyLineHeight(float size, int weight) const {
  engine* rt = runtime();
  // The height depends on the element being built into, so without a parent the answer is 0.
  if (!rt || !rt->c.parent) return 0;
  return emptyLineHeight(rt->c.parent, size, weight);
}

}  // namespace vexa::ui
