/*
 * Chooses a dark or light label ink for the fill found in a shape's style text. The fill value
 * goes through parseInkColor, which turns names, hex and rgb or hsl functions into a luminance and
 * an alpha; the luminance is then compared with inkEven, the point where both inks contrast
 * equally. NaN travels through the number helpers as the mark of an unreadable part and makes
 * parseInkColor reject the colour. Empty text from Ink means there is no verdict, and InkFill then
 * uses its fallback.
 */
#include "quilan/internal/svg/ink.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/textutil.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/svg/patterns.h"

namespace quilan::svg {

namespace {

// Names sit between single blanks, also at both ends, because listed searches for " name ". They
// must be lower case and spelled with "gray".
constexpr std::string_view darkNames =
    " black blue blueviolet brown crimson darkblue darkcyan darkgreen darkmagenta darkolivegreen darkorchid darkred "
    "darkslateblue darkslategray darkviolet dimgray firebrick forestgreen green indigo maroon mediumblue "
    "mediumslateblue mediumvioletred midnightblue navy olive purple rebeccapurple royalblue saddlebrown seagreen "
    "sienna slateblue steelblue teal ";
// Red belongs here although it looks strong: its luminance 0.2126 is just above inkEven, about
// 0.2086. "transparent" is in neither list, so it does not parse as a colour.
constexpr std::string_view lightNames =
    " aliceblue antiquewhite aqua aquamarine azure beige bisque blanchedalmond burlywood cadetblue chartreuse "
    "chocolate coral cornflowerblue cornsilk cyan darkgoldenrod darkgray darkkhaki darkorange darksalmon darkseagreen "
    "darkturquoise deeppink deepskyblue dodgerblue floralwhite fuchsia gainsboro ghostwhite gold goldenrod gray "
    "greenyellow honeydew hotpink indianred ivory khaki lavender lavenderblush lawngreen lemonchiffon lightblue "
    "lightcoral lightcyan lightgoldenrodyellow lightgray lightgreen lightpink lightsalmon lightseagreen lightskyblue "
    "lightslategray lightsteelblue lightyellow lime limegreen linen magenta mediumaquamarine mediumorchid "
    "mediumpurple mediumseagreen mediumspringgreen mediumturquoise mintcream mistyrose moccasin navajowhite oldlace "
    "olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise palevioletred papayawhip peachpuff peru "
    "pink plum powderblue red rosybrown salmon sandybrown seashell silver skyblue slategray snow springgreen tan "
    "thistle tomato turquoise violet wheat white whitesmoke yellow yellowgreen ";


bool listed(std::string_view list, std::string_view name) {
  // A name with a blank inside, such as "navy olive", would otherwise match two neighbours in the
  // list.
  if (name.empty() || name.find(' ') != std::string_view::npos) return false;
  return list.find(" " + std::string(name) + " ") != std::string_view::npos;
}

double clamp01(double n) {
  if (std::isnan(n)) return n;
  return std::min(std::max(n, 0.0), 1.0);
}

// Scales a component to 0..1. A percent sign replaces full by 100, so 127.5 with full 255 and 50%
// both give 0.5. Units other than % give NaN.
double amount(std::string_view raw, double full) {
  auto m = reNumber.FindStringSubmatch(raw);
  if (!m) return NAN;
  std::string_view unit = (*m)[1];
  if (!unit.empty() && unit != "%") return NAN;
  if (unit == "%") full = 100;
  return clamp01(js::ParseFloat(raw) / full);
}

// Returns degrees, not yet wrapped to one turn: 0.5turn and 200grad both give 180.
double hue(std::string_view raw) {
  auto m = reNumber.FindStringSubmatch(raw);
  if (!m) return NAN;
  std::string unit = base::text::ToLowerASCII((*m)[1]);
  if (unit == "%") return NAN;
  double n = js::ParseFloat(raw);
  if (unit == "rad") return n * 180 / 3.141592653589793;
  if (unit == "grad") return 0.9 * n;
  if (unit == "turn") return 360 * n;
  return n;
}

std::vector<std::string> splitBlanks(std::string_view s) {
  std::vector<std::string> out;
  for (auto part : reBlanks.Split(s, -1)) out.emplace_back(part);
  return out;
}

// Splits the text between the brackets into three components and an optional alpha. Without a
// comma it is the blank-separated form with alpha after a slash; with a comma it is the older
// form, which has stricter rules on percent signs.
std::optional<std::vector<std::string>> colorArgs(std::string_view body, bool hsl) {
  std::vector<std::string> items;
  if (body.find(',') == std::string_view::npos) {
    std::vector<std::string_view> parts;
    size_t p = 0;
    while (true) {
      size_t q = body.find('/', p);
      parts.push_back(body.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
      if (q == std::string_view::npos) break;
      p = q + 1;
    }
    // More than one slash, as in "1 2 3 / 4 / 5", is no colour.
    if (parts.size() > 2) return std::nullopt;
    items = splitBlanks(js::Trim(parts[0]));
    if (items.size() != 3) return std::nullopt;
    if (parts.size() == 2) items.emplace_back(js::Trim(parts[1]));
    for (auto& it : items) {
      if (it == "none") it = "0";
    }
    return items;
  }
  for (auto part : reComma.Split(js::Trim(body), -1)) items.emplace_back(part);
  if (items.size() != 3 && items.size() != 4) return std::nullopt;
  int pct = 0;
  // The alpha is left out of the count, and so is the hue. In hsl both remaining parts need a
  // percent sign; in rgb it is all three or none, so "10%, 20, 30" fails with a count of 1.
  for (size_t i = hsl ? 1 : 0; i < 3; ++i) {
    if (!items[i].empty() && items[i].back() == '%') ++pct;
  }
  if (hsl ? pct != 2 : (pct != 0 && pct != 3)) return std::nullopt;
  return items;
}

// Multiplies the opacity and fill-opacity values found in the style: 0.9 and 0.9 give 0.81.
// Without any the result is 1; one unreadable value makes it NaN.
double styleOpacity(std::string_view shape) {
  double product = 1;
  for (const auto& m : reOpacities.FindAllStringSubmatchIndex(shape, -1)) {
    product *= amount(js::Trim(shape.substr(size_t(m[2]), size_t(m[3] - m[2]))), 1);
  }
  return product;
}

std::optional<std::string> inkFillValue(std::string_view s) {
  auto m = reInkFill.FindStringSubmatch(s);
  if (!m) return std::nullopt;
  return std::string((*m)[1]);
}

}  // namespace

double luminance(double r, double g, double b) {
  auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// The luminance at which a fill contrasts as much with white as with #1f1f1f.
const double inkEven = [] {
  // Solves 1.05 / (L + 0.05) = (L + 0.05) / (D + 0.05) for L, where D is the luminance of #1f1f1f.
  // The value is set at start-up, so initialisers of globals in other files cannot rely on it.
  double c = 31.0 / 255;
  return std::sqrt(1.05 * (luminance(c, c, c) + 0.05)) - 0.05;
}();

InkColor parseInkColor(std::string_view raw) {
  std::string s = base::text::ToLowerASCII(js::Trim(raw));
  std::string name = s;
  if (size_t p = name.find("grey"); p != std::string::npos) name.replace(p, 4, "gray");
  // For names, 0 and 1 are not true luminances; they only put the colour on the right side of
  // inkEven.
  if (listed(darkNames, name)) return {0, 1, true};
  if (listed(lightNames, name)) return {1, 1, true};
  if (reHex.MatchString(s)) {
    std::string d = s.substr(1);
    if (d.size() <= 4) {
      std::string x;
      // Short forms double each digit: #fa0 becomes ffaa00, and a fourth digit becomes the alpha
      // pair.
      for (char c : d) x += std::string(2, c);
      d = x;
    }
    // Reads pair i as 0..1. Alpha 80 gives 128/255, just over one half, and 7f gives 127/255, just
    // under, which decides the outcome in Ink.
    auto ch = [&](size_t i) { return js::ParseIntPrefix(d.substr(2 * i, 2), 16) / 255; };
    double alpha = d.size() == 8 ? ch(3) : 1;
    return {luminance(ch(0), ch(1), ch(2)), alpha, true};
  }
  if (auto m = reFunction.FindStringSubmatch(s)) {
    bool hsl = (*m)[1].substr(0, 3) == "hsl";
    auto args = colorArgs((*m)[2], hsl);
    if (!args) return {0, 0, false};
    const auto& a = *args;
    double alpha = a.size() == 4 ? amount(a[3], 1) : 1;
    double c[3];
    if (hsl) {
      // The inner remainder can be negative, so a turn is added before the second one: -90 becomes
      // 270.
      double h = std::fmod(std::fmod(hue(a[0]), 360) + 360, 360);
      double sat = amount(a[1], 100), light = amount(a[2], 100);
      double k0 = sat * std::min(light, 1 - light);
      const double ns[3] = {0, 8, 4};
      for (int i = 0; i < 3; ++i) {
        double k = std::fmod(ns[i] + h / 30, 12);
        // For hsl(120, 100%, 25%) k0 is 0.25 and k is 4, 0 and 8 for red, green and blue, which
        // gives 0, 0.5 and 0.
        c[i] = light - k0 * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
      }
    } else {
      for (int i = 0; i < 3; ++i) c[i] = amount(a[size_t(i)], 255);
    }
    double lum = luminance(c[0], c[1], c[2]);
    if (std::isnan(lum) || std::isnan(alpha)) return {0, 0, false};
    return {lum, alpha, true};
  }
  return {0, 0, false};
}

// A label that sets its own colour keeps it, so the result is empty then, as it is for a fill that
// cannot be read.
std::string Ink(std::string_view shape, std::string_view text) {
  if (!SetsFill(shape)) return "";
  auto value = inkFillValue(shape);
  if (!value || reInkFill.MatchString(text)) return "";
  InkColor c = parseInkColor(*value);
  if (!c.ok) return "";
  // Below half opacity the background shows through too much for the fill to decide the ink.
  if (c.alpha * styleOpacity(shape) < 0.5) return "";
  return std::string(c.lum > inkEven ? InkOnLight : InkOnDark);
}

bool Paints(std::string_view shape) {
  if (!SetsFill(shape)) return false;
  auto value = inkFillValue(shape);
  if (!value) return false;
  std::string raw = base::text::ToLowerASCII(js::Trim(*value));
  if (raw.empty() || raw == "none" || raw == "transparent") return false;
  double opacity = styleOpacity(shape);
  // An unreadable opacity counts as opaque, and so does an unreadable colour below: var(--x) may
  // well paint.
  if (std::isnan(opacity)) opacity = 1;
  InkColor c = parseInkColor(raw);
  double alpha = c.ok ? c.alpha : 1;
  return alpha * opacity > 0;
}

std::string InkFill(const ResolvedStyle& style, std::string_view fallback) {
  std::string colour = Ink(style.Shape, style.Text);
  if (colour.empty()) colour = fallback;
  return colour.empty() ? "" : " fill=\"" + colour + "\"";
}

}  // namespace quilan::svg
