/*
 * Lays text out by arithmetic on the font size alone: shape() gets a font from font(), then puts
 * one glyph per rune into a single run on a single line.
 */
#include "vexa/internal/text/stub.h"

#include <cmath>

namespace vexa::text {

float stubEngine::baseline(float y) { return std::round(y); }

FontRef stubEngine::font(const Style& style) {
  float size = style.FontSize();
  // A new size inserts a null entry, filled in below through the reference. Family, weight and
  // italic play no part.
  FontRef& f = fonts_[size];
  if (!f) {
    auto made = std::make_shared<Font>();
    made->Size = size;
    made->Ascent = 0.8f * size;
    made->Descent = 0.2f * size;
    f = made;
  }
  return f;
}

base::Status stubEngine::registerFont(std::span<const uint8_t>, std::string_view) {
  return base::Err("vexa: this system has no text engine to add fonts to");
}

std::vector<shapedLine> stubEngine::shape(std::u32string_view text, const Style& style,
                                          std::span<const Span>, float, bool rtl, bool) {
  FontRef f = font(style);
  float size = f->Size;
  shapedRun run;
  run.font = f;
  run.start = 0;
  run.end = static_cast<int>(text.size());
  run.glyphs.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    Glyph g;
    g.Font = f.get();
    // At size 14 the rune at index 3 sits at x = 21 and advances 7.
    g.X = static_cast<float>(i) * size * 0.5f;
    g.Advance = size * 0.5f;
    g.Cluster = static_cast<int>(i);
    g.RTL = rtl;
    run.glyphs.push_back(g);
  }
  std::vector<shapedLine> out(1);
  out[0].start = 0;
  out[0].end = static_cast<int>(text.size());
  out[0].runs.push_back(std::move(run));
  return out;
}

}  // namespace vexa::text
