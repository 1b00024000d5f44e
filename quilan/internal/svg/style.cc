/*
 * Turns CSS declarations from diagram source into attribute strings that can be appended to an SVG
 * tag, and edits such strings. ResolveStyle checks a declaration against two allow-lists, gathers
 * what passes in one ordered set for shapes and one for text, and writes both through attr, which
 * escapes them. Declares and Rounded then work on the finished strings and rely on the form
 * written here: name:value; with no spaces between.
 */
#include "quilan/internal/svg/style.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "base/textutil.h"
#include "base/utf8.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/svg/patterns.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::svg {

namespace {

// Keeps properties in the order they first came but with their last value: fill:red, stroke:blue,
// fill:green gives fill:green;stroke:blue;. A name enters keys and vals together, so css can call
// at without a check.
struct orderedProps {
  std::vector<std::string> keys;
  std::map<std::string, std::string, std::less<>> vals;
  void set(const std::string& name, std::string value) {
    if (!vals.contains(name)) keys.push_back(name);
    vals[name] = std::move(value);
  }
  std::string css(bool skipFill) const {
    std::string out;
    for (const auto& k : keys) {
      if (skipFill && (k == "fill" || k == "fill-opacity")) continue;
      out += k + ":" + vals.at(k) + ";";
    }
    return out;
  }
};

const std::set<std::string, std::less<>> shapeProps = {
    "fill",           "fill-opacity",    "stroke",          "stroke-width", "stroke-dasharray", "stroke-dashoffset",
    "stroke-linecap", "stroke-linejoin", "stroke-opacity", "opacity",      "rx",               "ry"};
const std::set<std::string, std::less<>> textProps = {"color",      "font-size",      "font-family",
                                                       "font-weight", "font-style",     "text-decoration",
                                                       "letter-spacing", "word-spacing", "opacity"};

constexpr std::array<const char*, 8> seriesVars = {
    "var(--orvy-series-1,#4c78a8)", "var(--orvy-series-2,#f58518)", "var(--orvy-series-3,#54a24b)",
    "var(--orvy-series-4,#e45756)", "var(--orvy-series-5,#72b7b2)", "var(--orvy-series-6,#eeca3b)",
    "var(--orvy-series-7,#b279a2)", "var(--orvy-series-8,#9d755d)"};


// The leading space lets the result follow a tag name or another attribute directly; empty CSS
// gives no attribute at all.
std::string attr(const std::string& css) { return css.empty() ? "" : " style=\"" + Esc(css) + "\""; }

bool classByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

ResolvedStyle ResolveStyle(const std::vector<std::string>& decls) {
  orderedProps shape, text;
  for (const auto& d : decls) {
    size_t colon = d.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    std::string name = base::text::ToLowerASCII(js::Trim(std::string_view(d).substr(0, colon)));
    // The mark goes before the value is tested, or "700 !important" would not read as a number for
    // Bold below.
    std::string value = reImportant.ReplaceAllLiteralString(std::string_view(d).substr(colon + 1), "");
    value = std::string(js::Trim(value));
    // A refused value drops its own declaration and the loop goes on. InvalidXML is asked here
    // because Esc would delete such characters without notice and join what stood around them.
    if (value.empty() || reUnsafe.MatchString(value) || InvalidXML(value)) continue;
    // Two separate tests, since opacity is in both sets and has to reach shape and text alike.
    if (shapeProps.contains(name)) shape.set(name, value);
    // SVG paints text with fill, so color is stored under that name. A fill from the user stays
    // with the shape, as textProps does not list it.
    if (textProps.contains(name)) text.set(name == "color" ? "fill" : name, value);
  }
  if (shape.keys.empty() && text.keys.empty()) return NONE;
  ResolvedStyle r;
  r.Shape = attr(shape.css(false));
  r.Line = attr(shape.css(true));
  r.Text = attr(text.css(false));
  if (auto it = shape.vals.find("stroke"); it != shape.vals.end()) {
    r.Stroke = it->second;
    r.HasStroke = true;
  }
  if (auto it = text.vals.find("font-weight"); it != text.vals.end()) {
    const std::string& w = it->second;
    // A word such as normal is not a number, so the comparison is false and the text is not bold.
    r.Bold = w == "bold" || w == "bolder" || js::Number(w) >= 600;
  }
  if (auto it = text.vals.find("font-style"); it != text.vals.end()) r.Italic = it->second == "italic";
  if (auto it = text.vals.find("font-size"); it != text.vals.end() && rePx.MatchString(it->second)) {
    double n = js::ParseFloat(it->second);
    // A size out of range still stands in Text; FontSize stays 0, as for 250px or 1em.
    if (n > 0 && n <= 200) r.FontSize = n;
  }
  return r;
}

std::string StripDefault(std::string_view s) {
  if (!s.starts_with("default")) return std::string(s);
  s.remove_prefix(7);
  if (!s.empty()) {
    // Decoded as a whole character because white space may take several bytes, as a no-break space
    // does in UTF-8.
    auto d = base::utf8::Decode(s);
    if (d.valid && js::IsSpace(d.rune)) s.remove_prefix(d.size);
  }
  return std::string(s);
}

// Puts a space before each name, so the result can be appended to a class list. Bytes outside
// classByte separate names: "x<y>z" gives " x y z".
std::string ClassNames(std::string_view raw) {
  if (raw.empty()) return "";
  bool simple = raw.front() != ' ' && raw.back() != ' ';
  for (size_t i = 0; simple && i < raw.size(); ++i) {
    if (raw[i] == ' ') {
      if (i > 0 && raw[i - 1] == ' ') simple = false;
    } else if (!classByte(raw[i])) {
      simple = false;
    }
  }
  if (simple) return " " + std::string(raw);
  std::string out;
  size_t i = 0;
  while (i < raw.size()) {
    if (!classByte(raw[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < raw.size() && classByte(raw[j])) ++j;
    out += ' ';
    out += raw.substr(i, j - i);
    i = j;
  }
  return out;
}

// The remainder keeps the sign in C++, so 8 is added and taken off again: -1 gives -1, then 7, the
// last colour.
std::string SeriesColor(int index) { return seriesVars[size_t(((index % 8) + 8) % 8)]; }

bool Declares(std::string_view style, std::string_view prop) {
  size_t p = 0;
  while ((p = style.find(prop, p)) != std::string_view::npos) {
    // The neighbours on both sides must fit, so that stroke is not found in stroke-width:2 or in
    // the middle of a longer name.
    if (p > 0 && (style[p - 1] == '"' || style[p - 1] == ';') && p + prop.size() < style.size() &&
        style[p + prop.size()] == ':') {
      return true;
    }
    ++p;
  }
  return false;
}

std::string Rounded(std::string_view attrs) {
  constexpr std::string_view open = " style=\"";
  size_t p = attrs.find(open);
  if (p == std::string_view::npos) return std::string(attrs) + " style=\"rx:var(--_r)\"";
  std::string out(attrs.substr(0, p + open.size()));
  // Written first so that an rx the user declared comes later in the same style and wins.
  out += "rx:var(--_r);";
  out += attrs.substr(p + open.size());
  return out;
}

}  // namespace quilan::svg
