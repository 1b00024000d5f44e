// Extended-range colours in the scene: each op or glyph whose colours carry an extended part
// refers to one entry of the scene's wide list. Only the last entry is compared, which costs
// one comparison per op and still shares an entry among runs of ops in one colour.

#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

constexpr size_t maxWide = 65535;

bool counts(const Color* c) { return c && c->hasWide() && c->A != 0; }

scene::Vec4 extended(const Color& c) {
  return {static_cast<float>(c.wide[0]) / wideOne, static_cast<float>(c.wide[1]) / wideOne,
          static_cast<float>(c.wide[2]) / wideOne, static_cast<float>(c.A) / 255};
}

}  // namespace

scene::WideColors wideSet(const Color* c, const Color* c2, const Color* border) {
  scene::WideColors w;
  if (counts(c)) w.Color = extended(*c), w.Set |= scene::WideColor;
  if (counts(c2)) w.Color2 = extended(*c2), w.Set |= scene::WideColor2;
  if (counts(border)) w.Border = extended(*border), w.Set |= scene::WideBorder;
  return w;
}

uint16_t addWide(scene::Scene& s, const scene::WideColors& w) {
  if (!s.Wide.empty() && s.Wide.back() == w) return static_cast<uint16_t>(s.Wide.size());
  if (s.Wide.size() >= maxWide) return 0;
  s.Wide.push_back(w);
  return static_cast<uint16_t>(s.Wide.size());
}

uint16_t Painter::wide(const Color* c, const Color* c2, const Color* border) {
  bool any = (c && c->hasWide()) || (c2 && c2->hasWide()) || (border && border->hasWide());
  if (!any) return 0;
  scene::WideColors w = wideSet(c, c2, border);
  if (w.Set == 0) return 0;
  return addWide(*s, w);
}

uint16_t Painter::glyphWide(Color c) {
  if (!counts(&c)) return 0;
  scene::WideColors w;
  w.Color = extended(c);
  w.Set = scene::WideColor;
  return addWide(*s, w);
}

}  // namespace vexa::ui
