#pragma once

// The light or dark theme of a window, the system preferences a window sees, and how a theme
// follows the system's accent colour, contrast and text size.

#include <chrono>
#include <string>

#include "vexa/ui/color.h"

namespace vexa::ui {

struct Preferences {
  Color Accent;  // alpha 0: none
  bool ReduceMotion = false;
  bool ReduceTransparency = false;
  bool HighContrast = false;
  float TextScale = 1;
  std::chrono::nanoseconds CaretBlinkTimeout = std::chrono::seconds(10);
  bool operator==(const Preferences&) const = default;
};

struct Theme {
  bool Dark = false;
  Color Background, Surface, SurfaceHover, SurfacePressed, Border, Text, TextMuted, Accent,
      AccentHover, AccentPressed, AccentText, Danger, Warning, Success, Selection, Focus, Inverse,
      InverseText, Scrollbar;
  float ScrollbarWidth = 0, Radius = 0, Spacing = 0, FontSize = 0;
  std::string Font;  // empty: the UI font

  // n spacing units (4 when Spacing is not positive) and n font sizes (13 likewise).
  float Space(float n) const;
  float Rem(float n) const;
  // Adapts the theme to the system preferences.
  void follow(const Preferences& p);
};

Theme LightTheme();
Theme DarkTheme();

}  // namespace vexa::ui
