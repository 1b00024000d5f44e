// Scrollbar geometry and the painter's overlay bar for widgets that draw their own.

#include "vexa/ui/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

namespace {

// thumbMove in scroll.cc subtracts both ends as a plain 4; change the two together.
constexpr float inset = 2;  // between each end of the track and the thumb's travel
constexpr float minThumb = 24;
constexpr float defaultBarWidth = 6;

}  // namespace

bool Scrollbar::Scrolls() const { return View + 0.5f < Content; }

// Returns the start, in the coordinates of Box, and the length. View 100 of 10000 on a box of 204
// gives a track of 200, a share of 2 raised to 24 and a room of 176, so offset 9900 starts at 2 +
// 176 = 178.
std::pair<float, float> Scrollbar::Thumb() const {
  float boxStart = Horizontal ? Box.X : Box.Y, boxLen = Horizontal ? Box.W : Box.H;
  float track = std::max(boxLen, 0.0f) - 2 * inset;
  // The track bounds the length last, so a box of 20 gets a thumb of 16, not 24.
  float len = std::min(std::max(View * track / std::max(Content, View), minThumb), track);
  float room = track - len;
  float pos = View < Content ? std::clamp(Offset * room / (Content - View), 0.0f, std::max(room, 0.0f)) : 0;
  return {boxStart + inset + pos, len};
}

// The inverse of Thumb for a dragged start, pinned to the ends. Without room or range it returns 0
// instead of dividing.
float Scrollbar::OffsetAt(float start) const {
  float boxStart = Horizontal ? Box.X : Box.Y, boxLen = Horizontal ? Box.W : Box.H;
  float room = std::max(boxLen, 0.0f) - 2 * inset - Thumb().second;
  float range = Content - View;
  if (!(room > 0) || !(range > 0)) return 0;
  return std::clamp((start - boxStart - inset) / room, 0.0f, 1.0f) * range;
}

Rect Scrollbar::ThumbRect(float width) const {
  auto [start, len] = Thumb();
  if (Horizontal) return Rect{start, Box.Y + Box.H - width - 3, len, width};
  return Rect{Box.X + Box.W - width - 3, start, width, len};
}

// A default Color means the theme's ink. Otherwise the two alphas multiply: 128 over 128 gives 64.
Color scrollbarInk(const Theme& theme, const ScrollbarState& st) {
  if (st.Color == Color{}) return theme.Scrollbar;
  Color c = st.Color;
  double a = std::round(static_cast<double>(st.Color.A) / 255 * theme.Scrollbar.A / 255 * 255);
  c.A = static_cast<uint8_t>(std::clamp(a, 0.0, 255.0));
  return c;
}

float scrollbarWidth(const Theme& theme) { return theme.ScrollbarWidth > 0 ? theme.ScrollbarWidth : defaultBarWidth; }

// Dragging widens the thumb by 2 on its left or upper side; the opposite side stays put.
Rect thumbShape(Rect bar, bool horizontal, bool dragging, float& radius) {
  radius = (horizontal ? bar.H : bar.W) / 2;
  if (dragging) {
    radius += 1;
    if (horizontal) bar.Y -= 2, bar.H += 2;
    else bar.X -= 2, bar.W += 2;
  }
  return bar;
}

void Painter::Scrollbar(const ui::Scrollbar& s, const ScrollbarState& st) {
  if (!s.Scrolls()) return;
  const ui::Theme& theme = Theme();
  scrollThumbFill(s.ThumbRect(scrollbarWidth(theme)), s.Horizontal, st.Dragging, scrollbarInk(theme, st));
}

}  // namespace vexa::ui
