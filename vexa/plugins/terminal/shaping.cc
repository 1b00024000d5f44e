// The terminal's use of the text system.

#include "vexa/plugins/terminal/shaping.h"

#include <algorithm>

#include "base/utf8.h"

namespace vexa::terminal {

// Maps a font description to the text system's style and uses it for shaping, for the unshaped
// path and for metrics. LineHeight, Thicken and Antialiased are not passed on, so they change none
// of these results.
text::Style uiFont::style() const {
  text::Style s;
  s.Family = Family;
  s.Size = Size;
  s.Weight = Weight;
  s.Italic = Italic;
  s.Features = Features;
  s.Lang = Lang;
  return s;
}

std::vector<text::Glyph> shapeLine(text::System& sys, std::u32string_view runes, const uiFont& f) {
  text::Params p;
  p.Text = base::utf8::FromRunes(runes);
  p.Style = f.style();
  p.NoWrap = true;
  p.KeepSpaces = true;
  text::LayoutRef l = sys.Shape(p);
  std::vector<text::Glyph> out;
  if (!l) return out;
  for (const text::Line& line : l->Lines) {
    for (text::Glyph g : line.Glyphs) {
      g.X += line.X;
      // Makes Y relative to the baseline: a glyph at 12 on a line whose baseline is 12 ends at 0.
      g.Y -= line.Baseline;
      out.push_back(g);
    }
  }
  return out;
}

bool appendAlone(text::System& sys, std::vector<text::Glyph>& dst, std::u32string_view runes, const uiFont& f) {
  size_t before = dst.size();
  bool ok = sys.Alone(runes, f.style(), [&](const text::Glyph& g) {
    text::Glyph c = g;
    c.Runes = 1;
    dst.push_back(c);
  });
  // Glyphs may have been appended before the refusal; cutting back to the old length keeps dst
  // unchanged.
  if (!ok) dst.resize(before);
  return ok;
}

fontMetrics metricsOf(text::System& sys, const uiFont& f) {
  text::lineMetrics m = sys.Metrics(f.style());
  // Height 20 with ascent 14 and descent 4 leaves a gap of 2; a negative rest becomes 0.
  return {m.ascent, m.descent, std::max(0.0f, m.lineHeight - m.ascent - m.descent)};
}

}  // namespace vexa::terminal
