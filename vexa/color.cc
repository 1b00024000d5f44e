/*
 * Turns colour text into RGBA bytes and background text into a light and dark pair.
 * parseBackground splits a light-dark() pair and gives each half to parseColor, which reads
 * "transparent", hex and rgb forms and leaves each rgb field to colorComponent. A single colour
 * fills both halves, and backgroundColor picks one of them by theme.
 */
#include "vexa/color.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/format.h"

namespace vexa {

namespace {

std::string trimLower(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  std::string out(s.substr(b, s.find_last_not_of(ws) - b + 1));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Knows lower case only, so the text must have gone through trimLower; -1 marks any other
// character.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Percentages and alpha are scaled to 255, then clamped and rounded: "50%" and an alpha of "0.5"
// both give 128, and a channel of "300" gives 255.
base::Result<uint8_t> colorComponent(std::string_view field, bool alpha) {
  bool pct = field.ends_with("%");
  if (pct) field.remove_suffix(1);
  // A decimal number may carry a plus sign, which from_chars does not take.
  if (field.starts_with("+") && !field.substr(1).starts_with("-")) field.remove_prefix(1);
  double v = 0;
  const char* end = field.data() + field.size();
  auto [p, ec] = std::from_chars(field.data(), end, v);
  // Text left after the number, as in "12px", is refused, and so are "inf" and "nan", which
  // from_chars accepts.
  if (field.empty() || ec != std::errc() || p != end || !std::isfinite(v)) {
    return base::Err(base::Errorf("vexa: invalid color component %q", field));
  }
  if (pct) {
    v = v / 100 * 255;
  } else if (alpha) {
    v *= 255;
  }
  v = std::clamp(v, 0.0, 255.0);
  return static_cast<uint8_t>(std::round(v));
}

base::Result<platform::Color> parseColor(std::string_view text) {
  std::string s = trimLower(text);
  auto bad = [&] { return base::Err(base::Errorf("vexa: invalid color %q", s)); };
  if (s == "transparent") return platform::Color{0, 0, 0, 0};
  if (s.starts_with("#")) {
    std::string h = s.substr(1);
    if (h.size() == 3 || h.size() == 4) {
      std::string d;
      // Short forms double each digit: "#f80" becomes ff8800, then gains ff as its alpha.
      for (char c : h) d += std::string(2, c);
      h = d;
    }
    if (h.size() == 6) {
      h += "ff";
    }
    if (h.size() != 8) return bad();
    uint8_t b[4];
    for (int i = 0; i < 4; i++) {
      int hi = hexDigit(h[2 * i]), lo = hexDigit(h[2 * i + 1]);
      if (hi < 0 || lo < 0) return bad();
      b[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return platform::Color{b[0], b[1], b[2], b[3]};
  }
  if (s.starts_with("rgb")) {
    size_t open = s.find('('), close = s.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return bad();
    std::string inner = s.substr(open + 1, close - open - 1);
    std::vector<std::string> fields;
    std::string cur;
    for (char c : inner) {
      // Runs of separators count as one, so "rgb(1 2 3 / 50%)" gives four fields.
      if (c == ',' || c == ' ' || c == '/' || c == '\t') {
        if (!cur.empty()) fields.push_back(std::move(cur));
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) fields.push_back(std::move(cur));
    if (fields.size() != 3 && fields.size() != 4) return bad();
    uint8_t v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < fields.size(); i++) {
      auto c = colorComponent(fields[i], i == 3);
      if (!c) return bad();
      v[i] = *c;
    }
    return platform::Color{v[0], v[1], v[2], v[3]};
  }
  return bad();
}

base::Result<background> parseBackground(std::string_view text) {
  std::string s = trimLower(text);
  if (s.starts_with("light-dark(")) {
    if (!s.ends_with(")")) return base::Err(base::Errorf("vexa: invalid color %q", text));
    // 11 is the length of "light-dark(", and 12 also counts the closing parenthesis.
    std::string inner = s.substr(11, s.size() - 12);
    int depth = 0;
    for (size_t i = 0; i < inner.size(); i++) {
      char c = inner[i];
      if (c == '(') depth++;
      if (c == ')') depth--;
      // Commas inside nested parentheses do not split: "rgb(1,2,3),#000" is cut before "#000".
      if (c != ',' || depth != 0) continue;
      auto l = parseColor(inner.substr(0, i));
      auto d = parseColor(inner.substr(i + 1));
      if (l && d) return background{*l, *d};
    }
    return base::Err(base::Errorf("vexa: invalid color %q", text));
  }
  auto c = parseColor(s);
  if (!c) return base::Err(c.error());
  return background{*c, *c};
}

platform::Color backgroundColor(const background& bg, bool dark) {
  if (bg.light == bg.dark || !dark) return bg.light;
  return bg.dark;
}

}  // namespace vexa
