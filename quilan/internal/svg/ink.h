#pragma once

// Label ink on painted shapes: the fill colour read from a shape's style, its luminance, and
// the dark or light theme ink that contrasts with it.

#include <string>
#include <string_view>

#include "quilan/internal/svg/style.h"

namespace quilan::svg {

inline constexpr std::string_view InkOnLight = "var(--orvy-fg-on-light,#1f1f1f)";
inline constexpr std::string_view InkOnDark = "var(--orvy-fg-on-dark,#fff)";

std::string Ink(std::string_view shape, std::string_view text);
bool Paints(std::string_view shape);
std::string InkFill(const ResolvedStyle& style, std::string_view fallback);

struct InkColor {
  double lum = 0, alpha = 0;
  bool ok = false;
};
InkColor parseInkColor(std::string_view raw);
double luminance(double r, double g, double b);
extern const double inkEven;

}  // namespace quilan::svg
