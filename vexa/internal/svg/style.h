#pragma once

// Presentation properties: the 22 that are applied, their initial values and inheritance, the
// computed style of an element, and the lenient value parsers (paints, colours, numbers,
// opacities, lengths, dash lists, aspect rules, view boxes).

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vexa/internal/svg/dom.h"
#include "vexa/internal/svg/geom.h"

namespace vexa::svg {

// Channels 0..1, not premultiplied.
struct rgba {
  double r = 0, g = 0, b = 0, a = 0;
  bool operator==(const rgba&) const = default;
};
inline constexpr rgba black{0, 0, 0, 1};

// A value that copies of a style share. A style is copied for every element, and a long dash
// list or reference set on a group would otherwise be copied into each element below it.
template <class T>
class shared {
 public:
  shared() = default;
  template <class U>
    requires std::convertible_to<U&&, T> && (!std::same_as<std::remove_cvref_t<U>, shared>)
  shared(U&& v) : p_(std::make_shared<const T>(std::forward<U>(v))) {}
  shared(std::initializer_list<typename T::value_type> l) : shared(T(l)) {}
  const T& get() const { return p_ ? *p_ : none(); }
  operator const T&() const { return get(); }
  bool empty() const { return get().empty(); }
  void clear() { p_.reset(); }
  bool operator==(const shared& o) const { return get() == o.get(); }

 private:
  static const T& none() {
    static const T n{};
    return n;
  }
  std::shared_ptr<const T> p_;
};

enum paintKind : uint8_t { paintNone = 0, paintColor = 1, paintCurrent = 2, paintRef = 3 };

struct paintSpec {
  uint8_t kind = paintNone;
  rgba color;
  shared<std::string> id;
  uint8_t fallback = paintNone;
  bool operator==(const paintSpec&) const = default;
};

struct aspect {
  bool none = false;
  double ax = 0.5, ay = 0.5;
  bool slice = false;
  bool operator==(const aspect&) const = default;
};

struct style {
  paintSpec fill{paintColor, black, {}, paintNone};
  paintSpec stroke;
  double fillOpacity = 1, strokeOpacity = 1;
  bool fillEvenOdd = false, clipEvenOdd = false;
  double strokeWidth = 1, miterLimit = 4;
  uint8_t cap = 0, join = 0;
  shared<std::vector<double>> dashes;
  double dashOffset = 0;
  rgba color;
  bool colorSet = false;
  bool visible = true;
  bool strokeFirst = false;
  // Not inherited:
  double opacity = 1;
  bool display = true;
  shared<std::string> clipPath, mask;
  bool maskAlpha = false;
  paintSpec stopColor{paintColor, black, {}, paintNone};
  double stopOpacity = 1;
};

// The base style, parent of the root.
const style& initialStyle();
// Whether the name is one of the applied properties.
bool isProperty(std::string_view name);
// Visits the names of the applied properties.
const std::vector<std::string_view>& propertyNames();

style computeStyle(const elem& e, const style& parent, double vw, double vh);
void inherit(style& s, std::string_view name, const style& parent);

std::pair<paintSpec, bool> parsePaint(std::string_view v);
std::pair<rgba, bool> parseColor(std::string_view v);
std::pair<rgba, bool> parseHex(std::string_view digits);
std::pair<rgba, bool> parseRGB(std::string_view args);
std::pair<rgba, bool> parseHSL(std::string_view args);
std::vector<std::string_view> colorArgs(std::string_view args);
// The identifier of url(#id), or empty.
std::string urlID(std::string_view v);
// The 0xRRGGBB value of a lower-case colour name; false when it is none of the 148.
bool namedColor(std::string_view name, uint32_t& rgb);
size_t namedColorCount();

std::pair<double, bool> parseNumber(std::string_view v);
double parseOpacity(std::string_view v, double old);
std::pair<double, bool> parseLength(std::string_view v, double base);
std::vector<double> parseDashes(std::string_view v, double diag);
aspect parseAspect(std::string_view v);
std::pair<box, bool> parseViewBox(std::string_view v);
matrix viewBoxTransform(const box& vb, const aspect& a, double w, double h);

// Space, tab, line feed, form feed and carriage return trimmed from both ends.
std::string_view trim(std::string_view s);

}  // namespace vexa::svg
