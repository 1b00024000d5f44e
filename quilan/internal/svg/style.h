#pragma once

// User CSS declarations of diagram source as safe style attributes for shapes, lines and
// text; user class names for a class attribute; series colours.

#include <string>
#include <string_view>
#include <vector>

namespace quilan::svg {

struct ResolvedStyle {
  std::string Shape;  // ‹ style="..."› or empty
  std::string Line;   // the shape properties but fill and fill-opacity
  std::string Text;
  std::string Stroke;  // as written, unescaped: escape before writing it into markup
  bool HasStroke = false;
  bool Bold = false;
  bool Italic = false;
  double FontSize = 0;

  bool operator==(const ResolvedStyle&) const = default;
};

inline const ResolvedStyle NONE{};

ResolvedStyle ResolveStyle(const std::vector<std::string>& decls);
std::string ClassNames(std::string_view raw);
// A model's class list without its leading "default" and the one space after it.
std::string StripDefault(std::string_view s);
std::string SeriesColor(int index);
bool Declares(std::string_view style, std::string_view prop);
inline bool SetsFill(std::string_view shape) { return Declares(shape, "fill"); }
std::string Rounded(std::string_view attrs);

}  // namespace quilan::svg
