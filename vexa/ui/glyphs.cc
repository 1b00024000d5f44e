// The shaping API of widgets that lay out text themselves (the terminal's cell grid, the code
// editor's token rows): shape once into positioned glyphs, keep them, and draw them each frame
// where the widget wants them.

#include <algorithm>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

textStyleRequest styleOf(const Font& f) {
  textStyleRequest s;
  s.Family = f.Family;
  s.Size = f.Size;
  s.Weight = f.Weight;
  s.Italic = f.Italic;
  s.LineHeight = f.LineHeight;
  s.Features = f.Features;
  s.Lang = f.Lang;
  return s;
}

}  // namespace

// The font's own LineHeight is zeroed in the request so that it has no part in the third value,
// which is what the line height holds beyond ascent and descent. That value is cut at 0 when the
// two together exceed the line height.
FontMetrics Font::Metrics() const {
  textStyleRequest s = styleOf(*this);
  s.LineHeight = 0;
  fontMetrics m = sharedTextRaster().Metrics(s);
  return FontMetrics{m.ascent, m.descent, std::max(m.lineHeight - m.ascent - m.descent, 0.0f)};
}

// Lays the text out unwrapped, then flattens the lines into one list. line.X is added to the
// glyph's X, so positions count from the layout's origin; no vertical position is kept, and the
// caller gives it when drawing.
std::vector<Glyph> Shape(std::string_view s, const Font& f) {
  textRequest req;
  req.Text.assign(s);
  req.Style = styleOf(f);
  req.NoWrap = true;
  req.KeepSpaces = true;
  laidTextRef l = sharedMeasurer().layout(req);
  std::vector<Glyph> out;
  for (const textLine& line : l->Lines) {
    for (const textGlyph& g : line.Glyphs) {
      out.push_back(Glyph{g.Cluster, g.Runes, line.X + g.X, g.Advance, g.Font, g.ID, f.Thicken, f.Antialiased});
    }
  }
  return out;
}

// dst comes by value and goes back in the pair, so a caller can move its list in and out. When
// Alone fails, glyphs it already handed over are cut off at the entry length.
std::pair<std::vector<Glyph>, bool> AppendShapeAlone(std::vector<Glyph> dst, std::u32string_view runes, const Font& f) {
  size_t n0 = dst.size();
  bool ok = sharedTextRaster().Alone(runes, styleOf(f), [&](const textGlyph& g) {
    dst.push_back(Glyph{g.Cluster, g.Runes, g.X, g.Advance, g.Font, g.ID, f.Thicken, f.Antialiased});
  });
  if (!ok) dst.resize(n0);
  return {std::move(dst), ok};
}

void Painter::Glyphs(std::span<const ui::Glyph> glyphs, float x, float y, Color c) {
  const float sc = scale;
  textRaster& tr = text();
  Shade base = shadeOf(c.R, c.G, c.B);
  Color cc = c;
  cc.A = glyphAlpha(c.A);
  float baseline = tr.Baseline(sc * y);
  float left = clip.X * sc, right = (clip.X + clip.W) * sc;
  size_t g0 = s->Glyphs.size();
  glyphRun* run = nullptr;
  if (tr.JoinsGlyphs()) {
    run = &paintOf(*rt).ownRun;
    run->clear();
  }
  for (const ui::Glyph& g : glyphs) {
    if (!g.font) continue;
    float pen = (x + g.X) * sc;
    // Under a transform the clip test is skipped, because the untransformed pen does not tell
    // where the glyph lands.
    if (!transform.Set) {
      float size = tr.FontSize(g.font);
      if (pen > right || pen + sc * (size + g.Advance) < left) continue;
    }
    Shade sh = g.thick ? Thick : g.flat ? Flat : base;
    glyphImage gi = tr.Glyph(g.font, g.id, sc, pen, sh, opaque);
    if (!gi.OK) continue;
    scene::Glyph sg = sceneGlyph(gi, pen, baseline, cc);
    if (run) run->add(*this, g.font, g.id, gi, pen, sg, sh, baseline);
    else s->Glyphs.push_back(sg);
  }
  if (run) run->flush(*this, baseline);
  glyphsOp(g0);
}

// Draws the first line only; a null layout or one without lines draws nothing. An empty color
// function gives the default Color.
void Painter::TextLine(const laidText* l, float x, float y, const std::function<Color(int)>& color) {
  if (!l || l->Lines.empty()) return;
  const float sc = scale;
  textRaster& tr = text();
  float baseline = tr.Baseline(sc * y);
  float left = clip.X * sc, right = (clip.X + clip.W) * sc;
  size_t g0 = s->Glyphs.size();
  glyphRun* run = nullptr;
  if (tr.JoinsGlyphs()) {
    run = &paintOf(*rt).run;
    run->clear();
  }
  // Colours come in runs: a glyph the colour of the one before takes its shade and alpha.
  bool known = false;
  Color was{}, put{};
  Shade sh{};
  for (const textGlyph& g : l->Lines[0].Glyphs) {
    if (g.Object) continue;
    float pen = (x + g.X) * sc;
    if (!transform.Set && (pen > right || pen + sc * (g.Size + g.Advance) < left)) continue;
    const Color asked = color ? color(g.Cluster) : Color{};
    // known makes the first glyph compute its shade even if its colour equals the initial was. was
    // keeps the colour as asked, before glyphAlpha changes put, so the comparison is with what
    // color returns.
    if (!known || !(asked == was)) {
      known = true;
      was = asked;
      put = asked;
      sh = shadeOf(asked.R, asked.G, asked.B);
      put.A = glyphAlpha(asked.A);
    }
    Color c = put;
    glyphImage gi = tr.Glyph(g.Font, g.ID, sc, pen, sh, opaque);
    if (!gi.OK) continue;
    scene::Glyph sg = sceneGlyph(gi, pen, baseline, c);
    if (run) run->add(*this, g.Font, g.ID, gi, pen, sg, sh, baseline);
    else s->Glyphs.push_back(sg);
  }
  if (run) run->flush(*this, baseline);
  glyphsOp(g0);
}

}  // namespace vexa::ui
