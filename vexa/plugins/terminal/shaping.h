#pragma once

// The toolkit's text services as the terminal uses them, over the text system: a font
// description, shaping one line without wrapping, the unshaped fast path and font metrics.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/internal/text/layout.h"

namespace vexa::terminal {

struct uiFont {
  std::string Family;
  float Size = 0;  // points
  int Weight = 400;
  bool Italic = false;
  std::string Features;
  std::string Lang;
  float LineHeight = 0;
  bool Thicken = false;
  bool Antialiased = false;
  bool operator==(const uiFont&) const = default;

  text::Style style() const;
};

struct fontMetrics {
  float Ascent = 0, Descent = 0, LineGap = 0;
};

// One line of text shaped with spaces kept; X counts from the line's start, Y from the
// baseline, Cluster is a code point index of the text.
std::vector<text::Glyph> shapeLine(text::System& sys, std::u32string_view runes, const uiFont& f);
// Appends one glyph per code point when every one can be drawn alone; false (dst unchanged)
// when the text needs real shaping.
bool appendAlone(text::System& sys, std::vector<text::Glyph>& dst, std::u32string_view runes, const uiFont& f);
fontMetrics metricsOf(text::System& sys, const uiFont& f);

}  // namespace vexa::terminal
