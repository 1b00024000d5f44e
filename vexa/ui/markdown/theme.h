#pragma once

// The typography, spacing and colours of the markdown view. A partial theme's unset fields
// (zero numbers, empty texts, colours with every component zero) are filled from a default
// derived from the window's UI theme.

#include <array>
#include <memory>
#include <string>

#include "vexa/ui/color.h"
#include "vexa/ui/editor/theme.h"
#include "vexa/ui/theme.h"

namespace vexa::ui::markdown {

struct HeadingStyle {
  float Size = 0;  // em
  int Weight = 0;
  ui::Color Color;
  float Top = 0;     // em, least space above
  float Bottom = 0;  // em, space below
  bool Rule = false;
  bool operator==(const HeadingStyle&) const = default;
};

struct Theme {
  float FontSize = 0;  // pt; the em
  std::string Font;
  std::string CodeFont;
  float LineHeight = 0;
  float CodeLineHeight = 0;
  ui::Color Text, Muted, Link, Strong;
  int StrongWeight = 0;
  int LinkWeight = 0;
  ui::Color Code, CodeBackground;
  float CodeSize = 0;      // em
  float BlockSpacing = 0;  // em
  float ItemSpacing = 0;   // em
  std::array<HeadingStyle, 6> Headings{};
  float ListIndent = 0;  // em
  ui::Color QuoteBar, QuoteText;
  float QuoteBarWidth = 0;  // pt
  ui::Color Rule;
  ui::Color CodeBlockBackground, CodeBlockBorder;
  float CodeBlockRadius = 0;   // pt
  float CodeBlockPadding = 0;  // em
  std::shared_ptr<const vexa::editor::Theme> CodeColors;
  ui::Color TableBorder, TableHeader, TableStripe;
  std::array<float, 2> TableCellPadding{};  // em: horizontal, vertical
  float TableMaxColumn = 0;                 // em
  ui::Color Mark, Checkbox;

  float em(float v) const { return v * FontSize; }
  bool operator==(const Theme&) const = default;
};

// A colour whose components are all zero (the toolkit's Transparent among them) is unset.
bool unset(ui::Color c);

// A complete theme for the UI theme t.
Theme DefaultTheme(const ui::Theme& t);
// def when th is null, else th with its unset fields filled from def. LinkWeight,
// TableStripe and the headings' Rule keep th's values.
Theme resolve(const Theme* th, const Theme& def);

}  // namespace vexa::ui::markdown
