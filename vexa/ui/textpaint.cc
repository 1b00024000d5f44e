// Text as scene ops: line backgrounds, the selection of selectable text, glyphs from the text
// system's atlases (joined into runs where it allows), decorations from its stroke geometry,
// and the places of inline objects.

#include <algorithm>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/path.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

namespace {

constexpr float pi32 = 3.1415927f;

scene::Color rgba(Color c) { return scene::Color{c.R, c.G, c.B, c.A}; }

// Both tests are strict, so a line that only touches an edge of the clip still counts as meeting
// it. The clip and the line must be in the same untransformed points, so callers ask only when no
// transform applies.
bool lineMisses(const Rect& clip, float y, const textLine& line) {
  return clip.Y + clip.H < y + line.Y || y + line.Y + line.Height < clip.Y;
}

// Rewrites a transform of points as one of device pixels. The linear part is unchanged; the
// translation grows with the scale, while G and H multiply coordinates that are now s times larger
// and so shrink by it. At s = 2 an X of 10 becomes 20 and a G of 0.01 becomes 0.005. An unset
// transform stays untouched.
Affine pixelTransform(Affine m, float s) {
  if (!m.Set) return m;
  m.X *= s;
  m.Y *= s;
  m.G /= s;
  m.H /= s;
  return m;
}

scene::Affine toScene(const Affine& a) { return scene::Affine{a.A, a.B, a.C, a.D, a.X, a.Y, a.G, a.H, a.Set}; }

// A run's background and decorations drawn under the transform of the inline element that
// owns its first glyph, as its glyphs are; the painter's own transform comes back after.
class inlineMove {
 public:
  inlineMove(Painter& p, bool moves, int cluster) : p_(p), saved_(p.transform), on_(moves) {
    if (on_) p_.transform = saved_.Mul(inlineTransform(p_.inlineNode, cluster));
  }
  ~inlineMove() {
    if (on_) p_.transform = saved_;
  }
  // A copy would put the saved transform back a second time, at the end of its own scope.
  inlineMove(const inlineMove&) = delete;
  inlineMove& operator=(const inlineMove&) = delete;

 private:
  Painter& p_;
  Affine saved_;
  bool on_;
};

}  // namespace

// The ends are exclusive and must ascend, since the search is binary. With ends {2, 4}, cluster 1
// gives span 0, cluster 2 gives span 1, and cluster 4 lies past the last end and gives -1.
int spanPaint::spanAt(int cluster) const {
  auto it = std::upper_bound(ends.begin(), ends.end(), cluster);
  if (it == ends.end()) return -1;
  return static_cast<int>(it - ends.begin());
}

// Calls fn for each longest stretch of neighbouring glyphs in one span, as glyph range [i, j) and
// horizontal extent. Stretches outside the spans are reported too, with span -1, so callers must
// test for it before indexing.
void spanPaint::runs(const textLine& line, const std::function<void(int, int, int, float, float)>& fn) const {
  const auto& gs = line.Glyphs;
  size_t i = 0;
  while (i < gs.size()) {
    int span = spanAt(gs[i].Cluster);
    size_t j = i;
    float x0 = gs[i].X, x1 = gs[i].X + gs[i].Advance;
    while (j < gs.size() && spanAt(gs[j].Cluster) == span) {
      // Taking the minimum and maximum keeps the extent right even where glyphs are not stored
      // from left to right.
      x0 = std::min(x0, gs[j].X);
      x1 = std::max(x1, gs[j].X + gs[j].Advance);
      j++;
    }
    fn(span, static_cast<int>(i), static_cast<int>(j), x0, x1);
    i = j;
  }
}

void glyphRun::clear() {
  font = nullptr;
  ids.clear();
  pens.clear();
  glyphs.clear();
  last = {};
}

// Holds glyphs back while they can share one image. A glyph that cannot join flushes the pending
// ones and starts the next run, so glyphs reach the scene in the order they were added. The caller
// must flush the last run itself.
void glyphRun::add(Painter& p, const textFont* f, uint32_t id, const glyphImage& gi, float pen,
                   const scene::Glyph& sg, Shade sh, float baseline) {
  if (!glyphs.empty()) {
    const scene::Glyph& prev = glyphs.back();
    // Wide is compared besides Color because two extended colours can have the same 8-bit part.
    // The shade needs no test: it follows from the red, green and blue that Color already
    // compares.
    bool joins = f == font && sg.Color == prev.Color && sg.Wide == prev.Wide && !gi.Colored && !prev.Colored &&
                 p.text().Shares(last, prev.X, prev.Y, gi, sg.X, sg.Y);
    if (joins) {
      ids.push_back(id);
      pens.push_back(pen);
      glyphs.push_back(sg);
      last = gi;
      return;
    }
    flush(p, baseline);
  }
  font = f;
  shade = sh;
  last = gi;
  ids.push_back(id);
  pens.push_back(pen);
  glyphs.push_back(sg);
}

// A lone glyph goes out as it was added, without asking for a run image. Several are replaced by
// one image if the text system can make it; otherwise they are added one by one, so a refusal
// loses no glyph. The run is empty afterwards in each case.
void glyphRun::flush(Painter& p, float baseline) {
  if (glyphs.size() == 1) {
    p.s->Glyphs.push_back(glyphs[0]);
  } else if (glyphs.size() > 1) {
    glyphImage gi = p.text().GlyphRun(font, ids, pens, p.scale, shade, p.opaque);
    if (gi.OK) {
      // Colour and transform come from the first glyph, which is enough because joined glyphs have
      // the same colour and runs are used only where no inline transform applies.
      scene::Glyph g = glyphs[0];
      g.X = gi.Left + std::floor(pens[0]);
      g.Y = gi.Top + baseline;
      g.W = gi.W, g.H = gi.H;
      g.U = gi.X, g.V = gi.Y, g.UW = gi.W, g.VH = gi.H;
      g.Subpixel = gi.Subpixel;
      g.Thin = gi.Thin;
      p.s->Glyphs.push_back(g);
    } else {
      p.s->Glyphs.insert(p.s->Glyphs.end(), glyphs.begin(), glyphs.end());
    }
  }
  clear();
}

bool Painter::inlineMoves() const { return inlineTransforms(inlineNode); }

// The image is placed on a whole pixel and its own offset added: pen 20.6 with Left 1 gives X 21.
// The colour must already include the opacity, as it is stored unchanged.
scene::Glyph Painter::sceneGlyph(const glyphImage& gi, float pen, float baseline, Color c) {
  scene::Glyph sg;
  sg.X = gi.Left + std::floor(pen);
  sg.Y = gi.Top + baseline;
  sg.W = gi.W, sg.H = gi.H;
  sg.U = gi.X, sg.V = gi.Y, sg.UW = gi.W, sg.VH = gi.H;
  sg.Color = rgba(c);
  sg.Wide = glyphWide(c);
  sg.Colored = gi.Colored;
  sg.Subpixel = gi.Subpixel;
  sg.Thin = gi.Thin;
  return sg;
}

void Painter::glyphsOp(size_t g0) {
  // An empty range adds no op, so text whose glyphs were all culled or have no image leaves the op
  // list alone.
  if (s->Glyphs.size() <= g0) return;
  scene::Op op;
  op.Kind = scene::OpGlyphs;
  op.Start = static_cast<int32_t>(g0);
  op.End = static_cast<int32_t>(s->Glyphs.size());
  add(op);
}

// The glyph op is given no opacity, so the painter's opacity goes into the colour here, rounded to
// the nearest step and held within 0 to 255. Alpha 128 at opacity 0.5 becomes 64.
uint8_t Painter::glyphAlpha(uint8_t a) const {
  float v = static_cast<float>(a) / 255 * opacity;
  if (v <= 0) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(static_cast<int>(v * 255 + 0.5f));
}

void Painter::textLayout(const laidText* l, float x, float y, Color color, const textStyle& ts, const spanPaint* sp) {
  textUnder(l, x, y, ts, sp);
  textForeground(l, x, y, color, ts, sp);
}

// Paints the backgrounds, then the selection over them. The selection is considered only if this
// very layout belongs to the current inline node and that node is selectable and has an editor.
void Painter::textUnder(const laidText* l, float x, float y, const textStyle& ts, const spanPaint* sp) {
  textBackgrounds(l, x, y, ts, sp);
  node* e = inlineNode;
  if (l && e && e->tl.get() == l && e->st && e->st->editor && (e->flags & flagSelectable)) {
    // Set before the focus is tested, so it is recorded even on a frame where the selection turns
    // out hidden.
    rt->focusRead = true;
    paintLinks& links = paintOf(*rt).links;
    std::optional<textSelectionRange> got = links.selection ? links.selection(e->st) : std::nullopt;
    // The range is read only inside the test for it: gcc 12 at -O2 loses track of a flag
    // that stands for it and warns of uninitialised reads.
    bool shows = false;
    textSelectionRange sel{};
    if (got && rt->windowFocused && !e->st->disabled()) {
      sel = *got;
      // Scope 0 is a selection within one element, shown only while that element has the focus.
      // Another scope can span elements: this one's part shows if the scope is the active one and
      // the focused element is enabled and has a selection in the same scope.
      if (sel.scope == 0) {
        shows = e->id == rt->focused;
      } else {
        state* f = rt->stateOf(rt->focused);
        std::optional<textSelectionRange> fs = f && links.selection ? links.selection(f) : std::nullopt;
        shows = links.activeScope && sel.scope == links.activeScope() && fs && fs->scope == sel.scope &&
                !f->disabled();
      }
    }
    // An empty range, where start equals end, paints nothing.
    if (shows && sel.start < sel.end) {
      std::vector<Rect>& rects = paintOf(*rt).rects;
      rects.clear();
      rt->text->selection(*l, sel.start, sel.end, rects);
      Color c = (ts.set & tsSelection) ? ts.selection : themeOrContext().Selection;
      const float none[4] = {0, 0, 0, 0};
      // The rectangles are relative to the layout, so its place is added to each.
      for (const Rect& r : rects) fill(Rect{r.X + x, r.Y + y, r.W, r.H}, none, c, 0, Color{});
    }
  }
}

// The element's background goes down line by line first and span backgrounds on top. Span
// backgrounds follow the inline transforms.
void Painter::textBackgrounds(const laidText* l, float x, float y, const textStyle& ts, const spanPaint* sp) {
  if (!l || (ts.background.A == 0 && !sp)) return;
  bool moves = inlineMoves();
  // Under a transform a line may be drawn far from where its layout places it, so comparing it
  // with the clip would drop visible lines.
  bool cullLines = !transform.Set && !moves;
  const float none[4] = {0, 0, 0, 0};
  for (const textLine& line : l->Lines) {
    if (cullLines && lineMisses(clip, y, line)) continue;
    if (ts.background.A != 0 && line.Width > 0) {
      fill(Rect{x + line.X, y + line.Y, line.Width, line.Height}, none, ts.background, 0, Color{});
    }
    if (sp) {
      sp->runs(line, [&](int span, int i, int, float x0, float x1) {
        if (span < 0) return;
        const paintSpan& ps = sp->spans[static_cast<size_t>(span)];
        if (ps.background.A == 0) return;
        inlineMove move(*this, moves, line.Glyphs[static_cast<size_t>(i)].Cluster);
        if (ps.radius > 0) {
          // A rounded background is sized from the first glyph of the run rather than from the
          // line, and follows the baseline shift. At size 20 and radius 4 it is widened by
          // min(4.4, 4) = 4 on either side, starts 19.6 above the shifted baseline and is 26.4
          // high.
          float s = line.Glyphs[static_cast<size_t>(i)].Size, px = std::min(0.22f * s, ps.radius);
          const float round[4] = {ps.radius, ps.radius, ps.radius, ps.radius};
          fill(Rect{x + x0 - px, y + line.Baseline - ps.shift - 0.98f * s, x1 - x0 + 2 * px, 1.32f * s}, round,
               ps.background, 0, Color{});
          return;
        }
        fill(Rect{x + x0, y + line.Y, x1 - x0, line.Height}, none, ps.background, 0, Color{});
      });
    }
  }
}

// Walks the lines once, collecting glyphs in device pixels and adding decorations as it goes; a
// single op for the glyphs of all lines follows at the end.
void Painter::textForeground(const laidText* l, float x, float y, Color color, const textStyle& ts, const spanPaint* sp) {
  if (!l) return;
  const size_t g0 = s->Glyphs.size();
  const float sc = scale;
  textRaster& tr = text();
  Shade shade = shadeOf(color.R, color.G, color.B);
  bool moves = inlineMoves();
  bool cullOn = !moves && !transform.Set;
  glyphRun* run = nullptr;
  // With inline transforms each glyph may move on its own, which a joined image could not do. The
  // run object is shared by paints, so it is emptied before use.
  if (tr.JoinsGlyphs() && !moves) {
    run = &paintOf(*rt).run;
    run->clear();
  }
  for (size_t li = 0; li < l->Lines.size(); li++) {
    const textLine& line = l->Lines[li];
    if (cullOn && lineMisses(clip, y, line)) continue;
    float baseline = tr.Baseline((y + line.Baseline) * sc);
    for (const textGlyph& g : line.Glyphs) {
      if (g.Object) continue;
      float pen = (g.X + x) * sc;
      // The right-hand reach is taken generously as the font size plus the advance, since a
      // glyph's ink may extend past its advance. At size 14 and advance 7, a glyph is dropped on
      // the left only once its pen is more than 21 points outside.
      if (cullOn && (pen > (clip.X + clip.W) * sc || pen + sc * (g.Size + g.Advance) < clip.X * sc)) continue;
      Color c = color;
      Shade sh = shade;
      if (sp) {
        int span = sp->spanAt(g.Cluster);
        if (span >= 0 && sp->spans[static_cast<size_t>(span)].color.A != 0) {
          c = sp->spans[static_cast<size_t>(span)].color;
          // The comparison must come before the opacity is worked into the alpha below, or equal
          // colours would look different.
          if (!(c == color)) sh = shadeOf(c.R, c.G, c.B);
        }
      }
      glyphImage gi = tr.Glyph(g.Font, g.ID, sc, pen, sh, opaque && !moves);
      if (!gi.OK) continue;
      c.A = glyphAlpha(c.A);
      Affine m = pixelTransform(moves ? inlineTransform(inlineNode, g.Cluster) : Affine{}, sc);
      scene::Glyph sg = sceneGlyph(gi, pen, baseline, c);
      sg.Transform = toScene(m);
      if (run) run->add(*this, g.Font, g.ID, gi, pen, sg, sh, baseline);
      else s->Glyphs.push_back(sg);
    }
    // The baseline changes with the next line and flush places the whole run on the one it is
    // given, so no run may continue across lines.
    if (run) run->flush(*this, baseline);
    if (sp) {
      sp->runs(line, [&](int span, int i, int j, float, float) {
        if (span < 0) return;
        const paintSpan& ps = sp->spans[static_cast<size_t>(span)];
        if (!ps.deco.underline && !ps.deco.strike) return;
        inlineMove move(*this, moves, line.Glyphs[static_cast<size_t>(i)].Cluster);
        // A run without its own decoration colour or thickness takes the element's.
        decoration d = ps.deco;
        if (d.color.A == 0) d.color = ts.decoColor;
        if (!(d.thick > 0)) d.thick = ts.decoThick;
        // If neither the span nor the element sets a decoration colour, this last argument
        // decides: the span's text colour, or else the element's.
        decorationRun(*l, static_cast<int>(li), i, j, x, y, d, ps.color.A != 0 ? ps.color : color);
      });
    }
    if (ts.underline || ts.strike) {
      decoration d{ts.underline, ts.wavy, ts.dotted, ts.strike, ts.decoColor, ts.decoThick};
      decorations(*l, static_cast<int>(li), 0, static_cast<int>(line.Glyphs.size()), x, y, d, color);
    }
  }
  glyphsOp(g0);
}

// Repeats an earlier paint from the memo if every input it was made with is unchanged, and
// otherwise paints and refills the memo. Opacity and clip belong to the key because the kept
// glyphs already have the opacity in their alpha and were already culled.
void Painter::textForeground(const laidTextRef& l, float x, float y, Color color, const textStyle& ts,
                             const spanPaint* sp, glyphMemo& memo) {
  // Decorations and per-span colours add ops of their own; such text is painted afresh.
  if (!l || sp || ts.underline || ts.strike || transform.Set || inlineMoves()) {
    memo.clear();
    textForeground(l.get(), x, y, color, ts, sp);
    return;
  }
  textRaster& tr = text();
  const scene::Atlas* mask = s->MaskAtlas;
  const scene::Atlas* colour = s->ColorAtlas;
  // Read before painting, so the check afterwards can tell whether painting itself changed an
  // atlas and made the kept places doubtful.
  uint64_t atlases[2] = {mask ? mask->Generation() : 0, colour ? colour->Generation() : 0};
  uint64_t gen = rt->textSys ? rt->textSys->Generation() : 0;
  if (memo.l == l && memo.x == x && memo.y == y && memo.scale == scale && memo.opacity == opacity &&
      memo.color == color && memo.clip == clip && memo.opaque == opaque && memo.atlases[0] == atlases[0] &&
      memo.atlases[1] == atlases[1] && memo.atlasOf[0] == mask && memo.atlasOf[1] == colour && memo.text == gen &&
      memo.raster == &tr && memo.params == s->Text) {
    const size_t g0 = s->Glyphs.size();
    s->Glyphs.insert(s->Glyphs.end(), memo.glyphs.begin(), memo.glyphs.end());
    glyphsOp(g0);
    return;
  }
  const size_t g0 = s->Glyphs.size();
  const size_t ops = s->Ops.size();
  uint64_t uses = tr.TransientUses();
  textForeground(l.get(), x, y, color, ts, sp);
  // Only glyphs in lasting atlas cells are kept, and only when the glyph op is all that was added.
  // Wide colours index the frame's own table, so such glyphs are not kept either.
  bool lasting = tr.TransientUses() == uses && s->Ops.size() <= ops + 1 &&
                 (mask ? mask->Generation() : 0) == atlases[0] && (colour ? colour->Generation() : 0) == atlases[1] &&
                 std::all_of(s->Glyphs.begin() + static_cast<long>(g0), s->Glyphs.end(),
                             [](const scene::Glyph& g) { return g.Wide == 0; });
  if (!lasting) {
    memo.clear();
    return;
  }
  memo.l = l;
  memo.x = x, memo.y = y, memo.scale = scale, memo.opacity = opacity;
  memo.color = color;
  memo.clip = clip;
  memo.opaque = opaque;
  memo.atlases[0] = atlases[0], memo.atlases[1] = atlases[1];
  memo.atlasOf[0] = mask, memo.atlasOf[1] = colour;
  memo.text = gen;
  memo.raster = &tr;
  memo.params = s->Text;
  memo.glyphs.assign(s->Glyphs.begin() + static_cast<long>(g0), s->Glyphs.end());
}

// Neighbouring glyphs with equal inline transforms share one stretch of decoration, each stretch
// drawn under its own transform. The painter's transform is put back at the end.
void Painter::decorations(const laidText& l, int li, int i, int j, float x, float y, const decoration& d, Color c) {
  if (!inlineMoves()) {
    decorationRun(l, li, i, j, x, y, d, c);
    return;
  }
  const auto& gs = l.Lines[static_cast<size_t>(li)].Glyphs;
  Affine saved = transform;
  int a = i;
  while (a < j) {
    Affine m = inlineTransform(inlineNode, gs[static_cast<size_t>(a)].Cluster);
    int b = a + 1;
    while (b < j && inlineTransform(inlineNode, gs[static_cast<size_t>(b)].Cluster) == m) b++;
    transform = saved.Mul(m);
    decorationRun(l, li, a, b, x, y, d, c);
    a = b;
  }
  transform = saved;
}

// The decoration's own colour wins over the passed one unless its alpha is 0. Strokes arrive in
// device pixels and go into the ops unscaled; those without width or height are skipped. Wavy and
// dotted affect underlines only, and wavy wins if both are set.
void Painter::decorationRun(const laidText& l, int li, int i, int j, float x, float y, const decoration& d, Color c) {
  if (d.color.A != 0) c = d.color;
  const int kinds[2] = {decoUnderline, decoStrike};
  const bool want[2] = {d.underline, d.strike};
  for (int k = 0; k < 2; k++) {
    if (!want[k]) continue;
    std::vector<textStroke> strokes = text().Decorate(l, li, i, j, x, y, scale, kinds[k], d.thick);
    for (const textStroke& st : strokes) {
      if (!(st.X0 < st.X1 && st.Top < st.Bottom)) continue;
      float thick = st.Bottom - st.Top;
      if (kinds[k] == decoUnderline && d.wavy) {
        wave(st.X0, st.X1, (st.Top + st.Bottom) / 2, std::max(thick, 1.0f), c);
      } else if (kinds[k] == decoUnderline && d.dotted) {
        dots(st.X0, st.X1, st.Bottom, thick, c);
      } else {
        scene::Op op;
        op.Kind = scene::OpFill;
        op.Rect = scene::Rect{st.X0, st.Top, st.X1 - st.X0, thick};
        op.Color = rgba(c);
        op.Wide = wide(&c, nullptr, nullptr);
        op.Opacity = opacity;
        add(op);
      }
    }
  }
}

// Takes device pixels and divides by the scale, because StrokePath works in points. A period is 6
// thicknesses long and is cut into eighths: thickness 1.4 over 16.8 pixels gives a period of 8.4,
// steps of 1.05 and 16 segments.
void Painter::wave(float x0, float x1, float y, float thick, Color c) {
  const float sc = scale;
  float L = 6 * thick;
  // Lowered by the amplitude, so the centre line of the wave rises to y at its highest and never
  // above.
  float yc = y + 0.75f * thick;
  int n = std::max(1, static_cast<int>(std::ceil((x1 - x0) / (L * 0.125f))));
  Path& path = paintOf(*rt).wave;
  path.Reset();
  path.MoveTo(x0 / sc, yc / sc);
  for (int k = 1; k <= n; k++) {
    // Each x is computed from the start instead of by adding steps, so rounding does not build up
    // and the last point lands on x1.
    float xk = x0 + static_cast<float>(k) * (x1 - x0) / static_cast<float>(n);
    double phase = 2 * static_cast<double>(pi32) * (xk - x0) / L;
    path.LineTo(xk / sc, (yc - 0.75f * thick * static_cast<float>(std::sin(phase))) / sc);
  }
  StrokePath(path, thick / sc, c);
}

// Squares stand on the given bottom edge, and the gap between them is at least as wide as a
// square. The last one starts before x1 but may reach past it.
void Painter::dots(float x0, float x1, float bottom, float thick, Color c) {
  float size = std::max(1.0f, std::round(thick));
  float top = bottom - size;
  float step = std::max(3 * scale, 2 * size);
  for (float x = x0; x < x1; x += step) {
    scene::Op op;
    op.Kind = scene::OpFill;
    op.Rect = scene::Rect{x, top, size, size};
    op.Color = rgba(c);
    op.Wide = wide(&c, nullptr, nullptr);
    op.Opacity = opacity;
    add(op);
  }
}

// Gives fn the rectangle of each visible inline object, with the painter's transform set to match.
// The transform is set anew for each object and restored at the end.
void Painter::textObjects(const laidText* l, float x, float y, const std::function<void(Painter&, int, Rect)>& fn) {
  if (!l || !fn) return;
  Affine saved = transform;
  bool moves = inlineMoves();
  std::vector<textSpan>& spans = paintOf(*rt).spans;
  bool decoded = false;
  for (const textLine& line : l->Lines) {
    for (const textGlyph& g : line.Glyphs) {
      if (!g.Object) continue;
      // Spans are decoded at the first object met, so text without objects does not pay for it.
      if (!decoded) {
        spans = text().DecodeSpans(l->Params.Spans);
        decoded = true;
      }
      float h = 0, d = 0;
      for (const textSpan& sp : spans) {
        // The first span ending after the cluster contains it. A positive shift raises both edges
        // by the same amount, so the height stays ObjectHeight plus ObjectDescent. If no span
        // matches, the rectangle has no height.
        if (sp.End > g.Cluster) {
          h = sp.ObjectHeight + sp.BaselineShift;
          d = sp.ObjectDescent - sp.BaselineShift;
          break;
        }
      }
      Rect r{x + g.X, y + line.Baseline - h, g.Advance, h + d};
      // Must precede the visibility test, which would otherwise judge the object under the
      // previous one's transform.
      transform = moves ? saved.Mul(inlineTransform(inlineNode, g.Cluster)) : saved;
      if (visible(r, 0)) fn(*this, g.Cluster, r);
    }
  }
  transform = saved;
}

}  // namespace vexa::ui
