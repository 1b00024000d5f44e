#pragma once

// The geometry of an overlay scrollbar, shared by the bars of scroll containers and by
// widgets that draw their own (the terminal, the code editor): where the thumb lies on its
// track, and which offset a thumb position stands for.

#include <utility>

#include "vexa/ui/color.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

struct Scrollbar {
  Rect Box;  // the track area
  bool Horizontal = false;
  float View = 0, Content = 0, Offset = 0;  // visible length, content length, scroll offset

  // The content is longer than the view.
  bool Scrolls() const;
  // The thumb's start and length along the track: inset 2 points at each end, never shorter
  // than 24 points unless the track is.
  std::pair<float, float> Thumb() const;
  // The offset that puts the thumb's start at start.
  float OffsetAt(float start) const;
  // The thumb of a bar width thick, against the far edge of the box.
  Rect ThumbRect(float width) const;
};

struct ScrollbarState {
  bool Dragging = false;
  ui::Color Color;  // the zero colour: the theme's
};

struct Theme;

// The overlay bar's colour and thickness under a theme: a state's colour keeps its hue with
// its alpha scaled by the theme's.
Color scrollbarInk(const Theme& theme, const ScrollbarState& st);
float scrollbarWidth(const Theme& theme);
// A thumb's drawn shape: a dragged thumb grows 2 points towards the inside of its scroller;
// radius is the corner radius.
Rect thumbShape(Rect bar, bool horizontal, bool dragging, float& radius);

}  // namespace vexa::ui
