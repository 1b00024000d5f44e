#pragma once

// The colours of one terminal: default text and background, cursor, selection and search
// highlights and the 16 base colours, expanded to the 256-colour palette for the emulator.
// Themes are shared by reference and compared by identity: a theme a terminal has used must
// not change.

#include <array>
#include <memory>

#include "vexa/plugins/terminal/internal/vt/terminal.h"
#include "vexa/ui/color.h"

namespace vexa::terminal {

struct Theme {
  // A colour with alpha 0 is unset: the painter derives it.
  ui::Color Foreground, Background, Cursor, CursorText, Selection, SelectionText, Search, SearchText,
      SearchSelected, SearchSelectedText;
  std::array<ui::Color, 16> Palette{};

  // The base colours, the 6 x 6 x 6 cube and the grey ramp.
  std::array<vt::RGB, 256> palette() const;
  // Hands the colours to the emulator as its defaults; colours a program sets still win.
  void apply(vt::Terminal& t) const;
};

using ThemeRef = std::shared_ptr<const Theme>;

Theme DarkTheme();
Theme LightTheme();

// The built-in themes, made once: the same reference every time.
const ThemeRef& builtinTheme(bool dark);

// 299 R + 587 G + 114 B below 128000.
bool darkBackground(ui::Color c);

}  // namespace vexa::terminal
