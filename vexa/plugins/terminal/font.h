#pragma once

// The font a terminal's owner asks for, and its normalised key at one display scale: the
// cell geometry is recomputed exactly when the key changes.

#include <string>
#include <vector>

namespace vexa::terminal {

struct fontKey {
  std::string family;
  float size = 0;  // points
  int weight = 0;
  std::string features;  // joined feature switches
  float lineHeight = 0;
  bool thicken = false;
  float scale = 0;  // device pixels per point
  bool operator==(const fontKey&) const = default;
};

struct Font {
  std::string Family;  // blank: "monospace"
  float Size = 0;      // points; 0 or less: 13
  int Weight = 0;      // 0 or less: 400; clamped to 100..900
  std::vector<std::string> Features;  // "+liga", "-calt", "ss01"
  float LineHeight = 0;  // multiple of the natural line height; 0 or less: 1
  bool Thicken = false;

  fontKey key(float scale) const;
};

inline constexpr float kDefaultFontSize = 13;
// Past any screen; they keep the cell geometry, worked out in whole pixels, within int range.
inline constexpr float kMaxFontSize = 10000, kMaxLineHeight = 100;

// The OpenType switches as one text: "+x" is x, "-x" is x=0, blanks trimmed, empties dropped.
std::string featureList(const std::vector<std::string>& features);

}  // namespace vexa::terminal
