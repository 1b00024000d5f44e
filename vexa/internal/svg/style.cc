/*
 * Turns the properties of an SVG element into a computed style, and holds the parsers for their
 * values: paints, colours, lengths, dash lists, aspect and view box. computeStyle copies the
 * parent's style, resets what does not inherit, then applies the element's declarations in order,
 * so the last valid one wins. Each value goes as text to a parser that mostly returns a pair of
 * result and ok flag; where the flag is false the field keeps what it held. Colour parsing narrows
 * step by step, from paint to colour to hex, rgb or hsl, with channels as fractions from 0 to 1.
 * The parsers keep no state between calls except a per-thread buffer in colorArgs.
 */
#include "vexa/internal/svg/style.h"

#include <algorithm>
#include <cmath>

#include "base/textutil.h"

namespace vexa::svg {

namespace {

// The values index kPropNames, so a new property needs the same place in both lists, and pCount
// stays last because it sizes the array and bounds the search.
enum prop {
  pFill, pFillOpacity, pFillRule, pStroke, pStrokeWidth, pStrokeOpacity, pStrokeLinecap, pStrokeLinejoin,
  pStrokeMiterlimit, pStrokeDasharray, pStrokeDashoffset, pOpacity, pColor, pDisplay, pVisibility, pPaintOrder,
  pClipPath, pClipRule, pMask, pMaskType, pStopColor, pStopOpacity, pCount
};

constexpr std::string_view kPropNames[pCount] = {
    "fill",           "fill-opacity",      "fill-rule",         "stroke",  "stroke-width", "stroke-opacity",
    "stroke-linecap", "stroke-linejoin",   "stroke-miterlimit", "stroke-dasharray",
    "stroke-dashoffset", "opacity",        "color",             "display", "visibility",   "paint-order",
    "clip-path",      "clip-rule",         "mask",              "mask-type", "stop-color", "stop-opacity"};

// The match is exact, letter case included. The -1 for an unknown name lands in the default branch
// of the switches, which ignores it.
int propIndex(std::string_view name) {
  for (int i = 0; i < pCount; ++i) {
    if (kPropNames[i] == name) return i;
  }
  return -1;
}

// "currentColor" in any letter case.
bool isCurrentColor(std::string_view v) {
  // The length test comes first, so most other values are turned down without being lowered.
  // Nothing is trimmed here: a value with spaces around it is not a match.
  return v.size() == 12 && base::text::ToLowerASCII(v) == "currentcolor";
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Fields split at runs of space, tab, line feed, carriage return and comma.
std::vector<std::string_view> listFields(std::string_view s) {
  // The fields are views into s, so its text must outlive them. Runs of separators leave no empty
  // fields: "1,, 2" gives "1" and "2".
  std::vector<std::string_view> out;
  auto sep = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; };
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && sep(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !sep(s[j])) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// A number with an optional trailing "%": (value, percentage, ok).
struct pctNumber {
  double v = 0;
  bool pct = false;
  bool ok = false;
};
// The value stays as written, so "50%" gives 50 with pct set, and the caller divides by 100.
pctNumber readPct(std::string_view f) {
  pctNumber r;
  if (f.ends_with('%')) {
    r.pct = true;
    f.remove_suffix(1);
  }
  auto [v, ok] = parseNumber(f);
  r.v = v;
  r.ok = ok;
  return r;
}

}  // namespace

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpaceByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpaceByte(s.back())) s.remove_suffix(1);
  return s;
}

// One shared instance, built from the default member values of style on the first call.
const style& initialStyle() {
  static const style s;
  return s;
}

bool isProperty(std::string_view name) { return propIndex(name) >= 0; }

const std::vector<std::string_view>& propertyNames() {
  static const std::vector<std::string_view> names(std::begin(kPropNames), std::end(kPropNames));
  return names;
}

// Copies the one named property from p. The colour takes its colorSet flag along, so that the two
// stay in step.
void inherit(style& s, std::string_view name, const style& p) {
  switch (propIndex(name)) {
    case pFill: s.fill = p.fill; break;
    case pFillOpacity: s.fillOpacity = p.fillOpacity; break;
    case pFillRule: s.fillEvenOdd = p.fillEvenOdd; break;
    case pStroke: s.stroke = p.stroke; break;
    case pStrokeWidth: s.strokeWidth = p.strokeWidth; break;
    case pStrokeOpacity: s.strokeOpacity = p.strokeOpacity; break;
    case pStrokeLinecap: s.cap = p.cap; break;
    case pStrokeLinejoin: s.join = p.join; break;
    case pStrokeMiterlimit: s.miterLimit = p.miterLimit; break;
    case pStrokeDasharray: s.dashes = p.dashes; break;
    case pStrokeDashoffset: s.dashOffset = p.dashOffset; break;
    case pOpacity: s.opacity = p.opacity; break;
    case pColor: s.color = p.color, s.colorSet = p.colorSet; break;
    case pDisplay: s.display = p.display; break;
    case pVisibility: s.visible = p.visible; break;
    case pPaintOrder: s.strokeFirst = p.strokeFirst; break;
    case pClipPath: s.clipPath = p.clipPath; break;
    case pClipRule: s.clipEvenOdd = p.clipEvenOdd; break;
    case pMask: s.mask = p.mask; break;
    case pMaskType: s.maskAlpha = p.maskAlpha; break;
    case pStopColor: s.stopColor = p.stopColor; break;
    case pStopOpacity: s.stopOpacity = p.stopOpacity; break;
    default: break;
  }
}

style computeStyle(const elem& e, const style& parent, double vw, double vh) {
  style s = parent;
  // From here to stopOpacity are the properties that do not pass from parent to child. Left as
  // copied, a group's opacity or clip path would turn up again on every child.
  s.opacity = 1;
  s.display = true;
  s.clipPath.clear();
  s.mask.clear();
  s.maskAlpha = false;
  s.stopColor = paintSpec{paintColor, black, {}, paintNone};
  s.stopOpacity = 1;
  // Percentages of stroke width, dashes and dash offset refer to this normalised diagonal: for 300
  // by 400 it is sqrt((90000 + 160000) / 2), about 353.6, so 10% is about 35.4.
  double diag = std::sqrt((vw * vw + vh * vh) / 2);
  for (const decl& d : e.props) {
    std::string_view v = d.value;
    // This reads from parent and not from s, since s may already have been reset above or changed
    // by an earlier declaration.
    if (v == "inherit") {
      inherit(s, d.name, parent);
      continue;
    }
    switch (propIndex(d.name)) {
      case pFill:
      case pStroke: {
        auto [ps, ok] = parsePaint(v);
        if (ok) (d.name == "fill" ? s.fill : s.stroke) = std::move(ps);
        break;
      }
      case pFillOpacity: s.fillOpacity = parseOpacity(v, s.fillOpacity); break;
      case pStrokeOpacity: s.strokeOpacity = parseOpacity(v, s.strokeOpacity); break;
      case pOpacity: s.opacity = parseOpacity(v, s.opacity); break;
      case pStopOpacity: s.stopOpacity = parseOpacity(v, s.stopOpacity); break;
      case pFillRule:
      case pClipRule: {
        bool& f = d.name == "fill-rule" ? s.fillEvenOdd : s.clipEvenOdd;
        if (v == "evenodd") f = true;
        if (v == "nonzero") f = false;
        break;
      }
      case pStrokeWidth: {
        auto [w, ok] = parseLength(v, diag);
        // Zero is a valid width; a negative one is ignored and the earlier width stays.
        if (ok && w >= 0) s.strokeWidth = w;
        break;
      }
      case pStrokeMiterlimit: {
        auto [m, ok] = parseNumber(v);
        // A miter ratio cannot be below 1, so smaller limits are ignored.
        if (ok && m >= 1) s.miterLimit = m;
        break;
      }
      case pStrokeLinecap:
        // The numbers are the codes the stroker reads: 0 butt, 1 round, 2 square. An unknown word
        // changes nothing.
        if (v == "butt") s.cap = 0;
        if (v == "round") s.cap = 1;
        if (v == "square") s.cap = 2;
        break;
      case pStrokeLinejoin:
        // The stroker has no separate form for miter-clip and arcs, so both become the plain
        // miter.
        if (v == "miter" || v == "miter-clip" || v == "arcs") s.join = 0;
        if (v == "round") s.join = 1;
        if (v == "bevel") s.join = 2;
        break;
      // parseDashes answers an unreadable list with an empty one, so unlike the cases above this
      // replaces an inherited pattern even then.
      case pStrokeDasharray: s.dashes = parseDashes(v, diag); break;
      case pStrokeDashoffset: {
        auto [o, ok] = parseLength(v, diag);
        if (ok) s.dashOffset = o;
        break;
      }
      case pColor: {
        // On color itself the keyword means the inherited colour, which s already holds from the
        // parent unless an earlier declaration set another.
        if (isCurrentColor(v)) break;
        auto [c, ok] = parseColor(v);
        if (ok) s.color = c, s.colorSet = true;
        break;
      }
      // Any value but "none" counts as shown, unknown words included.
      case pDisplay: s.display = v != "none"; break;
      case pVisibility:
        if (v == "visible") s.visible = true;
        if (v == "hidden" || v == "collapse") s.visible = false;
        break;
      case pPaintOrder: {
        // The first of the two words decides: "markers stroke fill" puts the stroke first, while
        // "normal" names neither and leaves the fill first.
        s.strokeFirst = false;
        for (std::string_view f : base::text::Fields(v)) {
          if (f == "fill" || f == "stroke") {
            s.strokeFirst = f == "stroke";
            break;
          }
        }
        break;
      }
      // urlID returns an empty string for "none" and for anything malformed, which is the same as
      // having no clip path.
      case pClipPath: s.clipPath = urlID(v); break;
      case pMask: s.mask = urlID(v); break;
      case pMaskType: s.maskAlpha = v == "alpha"; break;
      case pStopColor: {
        if (isCurrentColor(v)) {
          // The kind is stored instead of the present s.color, which a later declaration in this
          // loop may still change.
          s.stopColor = paintSpec{paintCurrent, {}, {}, paintNone};
          break;
        }
        auto [c, ok] = parseColor(v);
        if (ok) s.stopColor = paintSpec{paintColor, c, {}, paintNone};
        break;
      }
      default: break;
    }
  }
  return s;
}

// For "url(#a) red" the result has kind paintRef, id "a", and red as the fallback colour with its
// kind in the last field.
std::pair<paintSpec, bool> parsePaint(std::string_view v) {
  if (v == "none") return {paintSpec{}, true};
  if (isCurrentColor(v)) return {paintSpec{paintCurrent, {}, {}, paintNone}, true};
  if (v.starts_with("url(")) {
    std::string id = urlID(v);
    if (id.empty()) return {paintSpec{}, false};
    // The closing parenthesis is sure to be found, as urlID gives a non-empty id only when there
    // is one.
    std::string_view rest = trim(v.substr(v.find(')') + 1));
    if (rest.empty()) return {paintSpec{paintRef, {}, std::move(id), paintNone}, true};
    auto [fb, ok] = parsePaint(rest);
    // The fallback may be none, currentColor or a colour. A second url() makes the whole paint
    // invalid.
    if (!ok || fb.kind == paintRef) return {paintSpec{}, false};
    return {paintSpec{paintRef, fb.color, std::move(id), fb.kind}, true};
  }
  auto [c, ok] = parseColor(v);
  if (!ok) return {paintSpec{}, false};
  return {paintSpec{paintColor, c, {}, paintNone}, true};
}

// Only references of the form "#id" are taken, with or without quotes: url('#a') gives "a". Any
// other target gives an empty string.
std::string urlID(std::string_view v) {
  v = trim(v);
  if (!v.starts_with("url(")) return {};
  size_t close = v.find(')');
  if (close == std::string_view::npos) return {};
  std::string_view in = trim(v.substr(4, close - 4));
  while (!in.empty() && (in.front() == '"' || in.front() == '\'')) in.remove_prefix(1);
  while (!in.empty() && (in.back() == '"' || in.back() == '\'')) in.remove_suffix(1);
  if (!in.starts_with('#')) return {};
  return std::string(in.substr(1));
}

std::pair<rgba, bool> parseColor(std::string_view v) {
  v = trim(v);
  size_t icc = v.find("icc-color(");
  // An icc-color() after a plain colour is cut off, and the plain colour before it is used.
  if (icc != std::string_view::npos && icc > 0) v = trim(v.substr(0, icc));
  if (v.empty()) return {{}, false};
  if (v[0] == '#') return parseHex(v.substr(1));
  std::string low = base::text::ToLowerASCII(v);
  size_t open = low.find('(');
  if (open != std::string::npos && open > 0 && low.back() == ')') {
    std::string_view name = std::string_view(low).substr(0, open);
    std::string_view args = std::string_view(low).substr(open + 1, low.size() - open - 2);
    if (name == "rgb" || name == "rgba") return parseRGB(args);
    if (name == "hsl" || name == "hsla") return parseHSL(args);
    return {{}, false};
  }
  if (low == "transparent") return {rgba{0, 0, 0, 0}, true};
  uint32_t rgb;
  if (namedColor(low, rgb)) {
    return {rgba{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1}, true};
  }
  return {{}, false};
}

std::pair<rgba, bool> parseHex(std::string_view digits) {
  // This must precede the loop, which writes one entry of d per digit.
  if (digits.size() > 8) return {{}, false};
  int d[8];
  for (size_t i = 0; i < digits.size(); ++i) {
    char c = digits[i];
    if (c >= '0' && c <= '9') {
      d[i] = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d[i] = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d[i] = c - 'A' + 10;
    } else {
      return {{}, false};
    }
  }
  double ch[4] = {0, 0, 0, 1};
  switch (digits.size()) {
    case 3:
    case 4:
      // A short digit stands for itself doubled: 8 means 0x88, which is 17 * 8 = 136. With three
      // digits, ch[3] keeps its alpha of 1.
      for (size_t i = 0; i < digits.size(); ++i) ch[i] = 17.0 * d[i] / 255;
      break;
    case 6:
    case 8:
      for (size_t i = 0; i < digits.size() / 2; ++i) ch[i] = (16.0 * d[2 * i] + d[2 * i + 1]) / 255;
      break;
    default:
      return {{}, false};
  }
  return {rgba{ch[0], ch[1], ch[2], ch[3]}, true};
}

std::vector<std::string_view> colorArgs(std::string_view args) {
  // Slashes are fields of their own.
  static thread_local std::string spaced;
  // The returned views point into this buffer, so they hold only until the next call on the same
  // thread; callers must finish with them first.
  spaced.clear();
  for (char c : args) {
    if (c == '/') {
      spaced += " / ";
    } else {
      spaced += c;
    }
  }
  std::vector<std::string_view> f = listFields(spaced);
  // In "1 2 3 / 0.5" the slash is the fourth field and is dropped. A slash anywhere else gives an
  // empty list, which fails the callers' count check.
  if (f.size() == 5 && f[3] == "/") return {f[0], f[1], f[2], f[4]};
  for (std::string_view x : f) {
    if (x == "/") return {};
  }
  return f;
}

std::pair<rgba, bool> parseRGB(std::string_view args) {
  auto f = colorArgs(args);
  if (f.size() != 3 && f.size() != 4) return {{}, false};
  double ch[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < f.size(); ++i) {
    pctNumber n = readPct(f[i]);
    if (!n.ok) return {{}, false};
    if (i < 3) {
      // Numbers run to 255 and percentages to 100, and the two may be mixed: "300, 50%, 0" gives
      // 1, 0.5 and 0.
      ch[i] = clamp01(n.pct ? n.v / 100 : n.v / 255);
    } else {
      ch[i] = clamp01(n.pct ? n.v / 100 : n.v);
    }
  }
  return {rgba{ch[0], ch[1], ch[2], ch[3]}, true};
}

std::pair<rgba, bool> parseHSL(std::string_view args) {
  auto f = colorArgs(args);
  if (f.size() != 3 && f.size() != 4) return {{}, false};
  std::string_view hs = f[0];
  double scale = 1;
  if (hs.ends_with("deg")) {
    hs.remove_suffix(3);
  } else if (hs.ends_with("grad")) {
    // "grad" has to be tested before "rad", which is also its ending; otherwise "100grad" would
    // leave "100g", which is not a number.
    hs.remove_suffix(4), scale = 0.9;
  } else if (hs.ends_with("rad")) {
    hs.remove_suffix(3), scale = 57.29577951308232;
  } else if (hs.ends_with("turn")) {
    hs.remove_suffix(4), scale = 360;
  }
  auto [hv, hok] = parseNumber(hs);
  if (!hok) return {{}, false};
  double hue = std::fmod(hv * scale, 360);
  // fmod keeps the sign, so -30 becomes 330. A tiny negative hue can round up to exactly 360 in
  // the addition, which the next line turns into 0.
  if (hue < 0) hue += 360;
  if (hue >= 360) hue = 0;
  double sl[2];
  for (int i = 0; i < 2; ++i) {
    pctNumber n = readPct(f[1 + i]);
    if (!n.ok || !n.pct) return {{}, false};
    sl[i] = clamp01(n.v / 100);
  }
  double alpha = 1;
  if (f.size() == 4) {
    pctNumber n = readPct(f[3]);
    if (!n.ok) return {{}, false};
    alpha = clamp01(n.pct ? n.v / 100 : n.v);
  }
  double s = sl[0], l = sl[1], a = s * std::min(l, 1 - l);
  double ch[3];
  const double ns[3] = {0, 8, 4};
  for (int i = 0; i < 3; ++i) {
    double k = std::fmod(ns[i] + hue / 30, 12);
    // For hue 120, s 1 and l 0.5, a is 0.5 and k is 4, 0 and 8 for red, green and blue. The
    // clamped terms are 1, -1 and 1, so the channels are 0, 1 and 0: pure green.
    ch[i] = l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  }
  return {rgba{ch[0], ch[1], ch[2], alpha}, true};
}

// The whole text must be one number, so "5px" fails here and needs parseLength.
std::pair<double, bool> parseNumber(std::string_view v) {
  v = trim(v);
  scanner sc{v};
  double n;
  if (!sc.number(n) || !sc.done()) return {0, false};
  return {n, true};
}

double parseOpacity(std::string_view v, double old) {
  pctNumber n = readPct(v);
  if (!n.ok) return old;
  return clamp01(n.pct ? n.v / 100 : n.v);
}

// base is the length that 100% stands for. The result is in px at 96 to the inch, so 12pt gives
// 16.
std::pair<double, bool> parseLength(std::string_view v, double base) {
  v = trim(v);
  scanner sc{v};
  double n;
  if (!sc.number(n)) return {0, false};
  std::string unit = base::text::ToLowerASCII(v.substr(sc.i));
  if (unit.empty() || unit == "px") return {n, true};
  if (unit == "%") return {n * base / 100, true};
  if (unit == "in") return {96 * n, true};
  if (unit == "cm") return {96 * n / 2.54, true};
  if (unit == "mm") return {96 * n / 25.4, true};
  if (unit == "q") return {96 * n / 101.6, true};
  if (unit == "pt") return {4 * n / 3, true};
  if (unit == "pc") return {16 * n, true};
  // Font sizes are not looked up: em and rem count as a fixed 16 px, and ex as half of that.
  if (unit == "em" || unit == "rem") return {16 * n, true};
  if (unit == "ex") return {8 * n, true};
  return {0, false};
}

std::vector<double> parseDashes(std::string_view v, double diag) {
  if (v == "none") return {};
  std::vector<double> out;
  double sum = 0;
  for (std::string_view f : listFields(v)) {
    auto [d, ok] = parseLength(f, diag);
    // One bad or negative entry discards the whole list, not just itself.
    if (!ok || d < 0) return {};
    out.push_back(d);
    sum += d;
  }
  // dash() needs a positive sum, as it reduces the offset modulo the total and steps along the
  // line by these lengths. Written this way, the test also catches a sum that is not a number.
  if (!(sum > 0)) return {};
  // dash() draws the entries at even indexes and skips the odd ones, so an odd list is repeated
  // once: 5 3 2 becomes 5 3 2 5 3 2.
  if (out.size() % 2 == 1) {
    size_t n = out.size();
    for (size_t i = 0; i < n; ++i) out.push_back(out[i]);
  }
  return out;
}

aspect parseAspect(std::string_view v) {
  auto f = base::text::Fields(v);
  size_t i = 0;
  if (!f.empty() && f[0] == "defer") i = 1;
  aspect a;
  if (i >= f.size()) return a;
  if (f[i] == "none") {
    a.none = true;
    return a;
  }
  std::string_view s = f[i];
  auto align = [](std::string_view t, double& out) {
    if (t == "Min") return out = 0, true;
    if (t == "Mid") return out = 0.5, true;
    if (t == "Max") return out = 1, true;
    return false;
  };
  double ax, ay;
  // The word has exactly the shape of "xMidYMax", letter case included: an axis letter and three
  // letters of alignment, twice. Anything else gives the default aspect.
  if (s.size() != 8 || s[0] != 'x' || s[4] != 'Y' || !align(s.substr(1, 3), ax) || !align(s.substr(5, 3), ay)) {
    return aspect{};
  }
  a.ax = ax, a.ay = ay;
  a.slice = i + 1 < f.size() && f[i + 1] == "slice";
  return a;
}

std::pair<box, bool> parseViewBox(std::string_view v) {
  // The sizes are tested as not greater than zero, so that a value that is not a number is refused
  // too.
  auto n = numbers(v);
  if (n.size() != 4 || !(n[2] > 0) || !(n[3] > 0)) return {{}, false};
  return {box{n[0], n[1], n[2], n[3]}, true};
}

matrix viewBoxTransform(const box& vb, const aspect& a, double w, double h) {
  if (!(vb.w > 0) || !(vb.h > 0)) return identity;
  double sx = w / vb.w, sy = h / vb.h;
  if (a.none) return {sx, 0, 0, sy, -vb.x * sx, -vb.y * sy};
  // The smaller scale fits the whole box in, the larger one covers the area. A 100 by 50 box at
  // the origin in 200 by 200 has scales 2 and 4: fitting takes 2 and leaves 100 units of height,
  // which ay 0.5 splits into a shift of 50; slice takes 4 and, with ax 0.5, shifts x by -100.
  double s = a.slice ? std::max(sx, sy) : std::min(sx, sy);
  return {s, 0, 0, s, a.ax * (w - vb.w * s) - vb.x * s, a.ay * (h - vb.h * s) - vb.y * s};
}

}  // namespace vexa::svg
