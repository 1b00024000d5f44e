#pragma once

// Every colour the code editor and the diff view paint with, and one style per token kind.
// Unset colours (all components zero) are filled from a default derived from the window's UI
// theme, with one palette for dark and one for light backgrounds.

#include <array>
#include <cstdint>

#include "vexa/ui/color.h"
#include "vexa/ui/editor/syntax.h"
#include "vexa/ui/theme.h"

namespace vexa::editor {

struct TokenStyle {
  ui::Color Color;  // alpha 0: drawn in the theme's Text colour
  bool Italic = false;
  bool Bold = false;
};

enum Severity : uint8_t { SeverityError = 0, SeverityWarning = 1, SeverityInfo = 2, SeverityHint = 3 };

// The tints of a diff view.
struct diffColors {
  ui::Color addedLine, deletedLine, addedGutter, deletedGutter, addedWord, deletedWord, added, deleted, modified;
};

struct Theme {
  ui::Color Background, Text, LineNumber, ActiveLineNumber, ActiveLine, Selection, InactiveSelection, Cursor,
      MatchingBracket, Match, CurrentMatch, Occurrence, IndentGuide, ActiveIndentGuide, WrapGuide, Whitespace, Error,
      Warning, Info, Hint, Added, Deleted, Modified;
  std::array<TokenStyle, tokenKinds> Tokens;

  // This theme with every unset colour taken from DefaultTheme(t).
  Theme resolve(const ui::Theme& t) const;
  // The kind's colour, or Text when it has none; Text for kinds out of range.
  ui::Color TokenColor(TokenKind k) const;
  ui::Color SeverityColor(Severity s) const;
  diffColors diff(bool dark) const;
};

Theme DefaultTheme(const ui::Theme& t);
// The caller's theme resolved, or the default when there is none.
Theme resolve(const Theme* theme, const ui::Theme& t);
// a mixed towards b by the fraction t in Oklab.
ui::Color mixLab(ui::Color a, ui::Color b, float t);

}  // namespace vexa::editor
