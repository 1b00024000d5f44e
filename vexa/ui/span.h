#pragma once

// The styled segments of text the toolkit's public calls take: runs of rich text, and style
// ranges laid over a field's text.

#include <string>

#include "vexa/ui/color.h"

namespace vexa::ui {

// One styled run of rich text. Zero values mean "not set": the base style's font, size,
// weight, slant, colour, spacing, features and language; no decoration, background or object.
struct Span {
  std::string Text;
  std::string Font;
  float Size = 0;
  int Weight = 0;
  bool Italic = false;
  ui::Color Color;
  bool Underline = false, WavyUnderline = false, DottedUnderline = false, Strikethrough = false;
  ui::Color DecorationColor;
  float DecorationThickness = 0;
  ui::Color Background;
  float Radius = 0;  // above 0: the background is a padded rounded box around the glyphs
  float LetterSpacing = 0;
  std::string Features;
  std::string Lang;
  float ObjectWidth = 0, ObjectHeight = 0, ObjectDescent = 0;  // an inline object's box
  float BaselineShift = 0;
  bool operator==(const Span&) const = default;
};

// A style range over a field's text, in code points (Start < End). Alpha 0: no colour;
// weight 0: no change.
struct TextRange {
  int Start = 0, End = 0;
  ui::Color Color;
  int Weight = 0;
  bool operator==(const TextRange&) const = default;
};

}  // namespace vexa::ui
