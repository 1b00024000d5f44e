#pragma once

// The light or dark theme of a window.

#include <string>

#include "vexa/ui/color.h"

namespace vexa::ui {

struct Theme {
  bool Dark = false;
  Color Background, Surface, SurfaceHover, SurfacePressed, Border, Text, TextMuted, Accent,
      AccentHover, AccentPressed, AccentText, Danger, Warning, Success, Selection, Focus, Inverse,
      InverseText, Scrollbar;
  float ScrollbarWidth = 0, Radius = 0, Spacing = 0, FontSize = 0;
  std::string Font;  // empty: the UI font
};

}  // namespace vexa::ui
