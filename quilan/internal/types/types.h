#pragma once

// What every diagram kind and renderer shares: the kind's registry record, the options of a
// rendering with their defaults, the result, and the colour theme as CSS custom properties.

#include <any>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quilan/internal/js/date.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/text/label.h"
#include "quilan/internal/types/errors.h"
#include "quilan/internal/types/geometry.h"

namespace quilan::types {

using DiagramType = std::string;
using MonospacePart = std::string;
// The diagram's configuration as read: numbers, strings, flags, nested maps.
using ConfigMap = js::Value::Map;

struct ParseLimits {
  int MaxEdges = 0;  // 0 or less: no limit
};

struct LinkInfo {
  std::string ID;
  std::string Href;
  bool Internal = false;
};

struct Rendered {
  std::string SVG;
  double Width = 0;
  double Height = 0;
  std::vector<LinkInfo> Links;
  std::optional<types::Geometry> Geometry;
};

// A colour as premultiplied 16-bit channels (0 to 65535).
struct Color {
  uint32_t R = 0, G = 0, B = 0, A = 0;
};

struct Theme {
  std::optional<Color> Bg, Fg, Muted, Line, Surface, SurfaceAlt, Border, Accent, Critical;
  std::array<std::optional<Color>, 8> Series;
  std::optional<Color> FgOnLight, FgOnDark;
  std::string Font, FontMono;
  double Radius = 0;
};

struct RenderOptions {
  std::shared_ptr<const text::TextMeasurer> Measurer;  // default MetricsMeasurer
  std::string FontFamily;                              // default "sans-serif"
  std::string FontFamilyMono;                          // default "monospace"
  std::vector<MonospacePart> Monospace;
  std::optional<double> FontSize;             // 16
  std::optional<std::string> IDPrefix;        // "orvy"
  std::optional<bool> Responsive;             // on
  std::optional<double> MaxWidth;             // none
  std::optional<bool> AutoDirection;          // on
  std::optional<double> DirectionBreakpoint;  // 640, also when 0 or less
  std::optional<double> Padding;              // 8
  int Limit = 0;
  int OutputLimit = 0;
  int MaxEdges = 0;
  std::optional<std::vector<std::string>> LinkSchemes;
  std::optional<std::vector<std::string>> ImageSchemes;
  std::optional<bool> Links;           // on
  std::optional<bool> Images;          // on
  std::optional<std::string> LinkRel;  // "noopener"
  // Their markup goes into the SVG as given: pass only resolvers that sanitise it.
  text::IconResolver Icons;
  text::MathResolver Math;
  std::optional<ConfigMap> Config;
  std::optional<std::chrono::system_clock::time_point> Now;  // the current clock
  const js::Zone* Location = nullptr;                        // null: the local zone
  std::optional<types::Theme> Theme;
  std::optional<types::Geometry> Geometry;  // present: the renderer also returns the geometry

  bool HasMonospace(std::string_view part) const;
};

// The value when present, else the default.
template <class T, class U>
T Or(const std::optional<T>& v, U&& fallback) {
  return v ? *v : T(std::forward<U>(fallback));
}

// The registry record of one diagram kind. Parse and Render may raise an OrvyError; callers
// enter them through Guard.
struct Diagram {
  DiagramType Type;
  std::string Section;
  bool KeepComments = false;
  bool Math = true;
  std::function<std::any(std::string_view source, const ConfigMap& config, const std::optional<std::string>& title,
                         int, const ParseLimits& limits)>
      Parse;
  std::function<Rendered(const std::any& model, const ConfigMap& config, const RenderOptions& options)> Render;
};

// Whether the text is a safe CSS font-family list (an empty text is not).
bool SafeFamilies(std::string_view families);
std::string hexColor(const Color& c);
// The theme's CSS custom properties, in order; none for an absent theme.
std::vector<std::pair<std::string, std::string>> Vars(const std::optional<Theme>& theme);
std::string Style(const std::optional<Theme>& theme);

}  // namespace quilan::types
