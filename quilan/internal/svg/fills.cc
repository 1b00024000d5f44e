/*
 * Decides how an edge is drawn where it passes over painted regions. FillUnder turns the path text
 * into tokens, samples them into points and tests these against the region boxes; its result
 * separates no contact, a crossed border and a path held by one region. For a held path, EdgeInk
 * derives an ink from the region's attributes, and HollowOn recolours markers filled with the
 * background. EdgeCasing builds a wider background copy of path and markers, and CasingsSvg wraps
 * such copies in one group whose stroke width Casing relies on.
 */
#include "quilan/internal/svg/fills.h"

#include <cmath>
#include <limits>

#include "quilan/internal/js/number.h"
#include "quilan/internal/svg/ink.h"
#include "quilan/internal/svg/patterns.h"
#include "quilan/internal/svg/style.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::svg {

namespace {

// NaN has to win here. std::max(lo, NaN) would return lo, and clips would then take the gap
// between two subpaths for a real segment.
double jsMax(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::max(a, b); }
double jsMin(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::min(a, b); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Finds prop in a style attribute. The name must follow a quote or semicolon and be followed by a
// colon, so "stroke" does not match inside "stroke-width". The value must be non-empty and end
// with a semicolon: style="stroke:red;" yields red. It therefore holds neither a double quote nor
// a semicolon.
std::pair<std::string, bool> caseDecl(std::string_view line, std::string_view prop) {
  size_t p = 0;
  while ((p = line.find(prop, p)) != std::string_view::npos) {
    size_t after = p + prop.size();
    if (p > 0 && (line[p - 1] == '"' || line[p - 1] == ';') && after < line.size() && line[after] == ':') {
      size_t start = after + 1, end = start;
      while (end < line.size() && line[end] != ';' && line[end] != '"') ++end;
      if (end > start && end < line.size() && line[end] == ';') return {std::string(line.substr(start, end - start)), true};
    }
    ++p;
  }
  return {"", false};
}

std::pair<std::string, bool> decl(std::string_view line, std::string_view prop) {
  if (line.find(prop) == std::string_view::npos) return {"", false};
  auto [v, ok] = caseDecl(line, prop);
  return {std::string(js::Trim(v)), ok};
}

}  // namespace

// Flattens path text into groups of letter code, number count and numbers: "M0,5L10,5" becomes
// 77,2,0,5,76,2,10,5. Only capital letters open a group, and E is left out because it marks an
// exponent. Numbers before the first command are dropped.
std::vector<double> pathTokens(std::string_view d) {
  std::vector<double> out;
  size_t count = std::string_view::npos;
  size_t i = 0;
  while (i < d.size()) {
    char c = d[i];
    if (c >= 'A' && c <= 'Z' && c != 'E') {
      out.push_back(double(c));
      out.push_back(0);
      // The slot is kept as an index, since later push_back calls may move the buffer and would
      // break a pointer.
      count = out.size() - 1;
      ++i;
      continue;
    }
    bool neg = false;
    size_t start = i;
    if (c == '-') {
      neg = true;
      ++i;
      if (i >= d.size() || !(digit(d[i]) || d[i] == '.')) continue;
    } else if (!(digit(c) || c == '.')) {
      ++i;
      continue;
    }
    double v = 0;
    int decimals = 0;
    bool point = false;
    size_t j = i;
    // A second dot ends the number, so 1.5.5 reads as 1.5 and .5.
    while (j < d.size() && (digit(d[j]) || (d[j] == '.' && !point))) {
      if (d[j] == '.') {
        point = true;
      } else {
        v = 10 * v + (d[j] - '0');
        if (point) ++decimals;
      }
      ++j;
    }
    double value;
    // Integers up to this limit and powers of ten up to 10^22 are exact in a double, so the quick
    // way below rounds once, in its division: 12.5 is 125 / 10. Exponents, longer digit runs and
    // more decimals go to js::Number, whose text starts at the minus sign, so neg is not applied
    // again.
    if ((j < d.size() && (d[j] == 'e' || d[j] == 'E')) || v > 9007199254740991.0 || decimals > 22) {
      while (j < d.size() && (digit(d[j]) || d[j] == '.' || d[j] == 'e' || d[j] == 'E' ||
                              ((d[j] == '+' || d[j] == '-') && (d[j - 1] == 'e' || d[j - 1] == 'E')))) {
        ++j;
      }
      value = js::Number(d.substr(start, j - start));
    } else {
      value = v / std::pow(10.0, decimals);
      if (neg) value = -value;
    }
    if (count != std::string_view::npos) {
      out.push_back(value);
      out[count] += 1;
    }
    i = j;
  }
  return out;
}

// Appends points along an elliptical arc, without its start point. Equal ends or a zero radius add
// just the end point, which also avoids dividing by zero below.
void sampleArc(std::vector<double>& s, double x1, double y1, double rx, double ry, bool large, bool sweep, double x2,
               double y2) {
  if (rx == 0 || ry == 0 || (x1 == x2 && y1 == y2)) {
    s.push_back(x2);
    s.push_back(y2);
    return;
  }
  double hx = (x1 - x2) / 2, hy = (y1 - y2) / 2;
  // Radii too small to span the two ends are scaled up until they do: ends 10 apart with radii of
  // 2 give a factor of 2.5 and radii of 5.
  double sc = std::max(1.0, std::sqrt(hx * hx / (rx * rx) + hy * hy / (ry * ry)));
  rx *= sc;
  ry *= sc;
  double num = rx * rx * ry * ry - rx * rx * hy * hy - ry * ry * hx * hx;
  double den = rx * rx * hy * hy + ry * ry * hx * hx;
  // Rounding can push num slightly below zero when the radii only just fit, hence the clamp before
  // the root. The sign of k then picks one of the two possible centres.
  double k = std::sqrt(std::max(0.0, num / den));
  if (large == sweep) k = -k;
  double cx = (x1 + x2) / 2 + k * rx * hy / ry;
  double cy = (y1 + y2) / 2 - k * ry * hx / rx;
  double from = js::Atan2((y1 - cy) / ry, (x1 - cx) / rx);
  double turn = js::Atan2((y2 - cy) / ry, (x2 - cx) / rx) - from;
  // Angles lie within half a turn of zero, so their difference can have the wrong sign for the
  // sweep; a full turn corrects it.
  if (sweep && turn < 0) turn += 6.283185307179586;
  if (!sweep && turn > 0) turn -= 6.283185307179586;
  for (int i = 1; i <= 8; ++i) {
    double a = from + turn * i / 8;
    s.push_back(cx + rx * std::cos(a));
    s.push_back(cy + ry * std::sin(a));
  }
}

// Turns the groups from pathTokens into a flat list of x, y points, with x and y as the pen
// between commands. Curves add eight points per segment and not their start, which the command
// before has already added.
std::vector<double> samplePath(const std::vector<double>& t) {
  std::vector<double> s;
  double x = 0, y = 0;
  size_t i = 0;
  while (i + 1 < t.size()) {
    char cmd = char(t[i]);
    size_t n = size_t(t[i + 1]);
    const double* v = t.data() + i + 2;
    // A count that runs past the end of the tokens stops the sampling before v is read.
    if (i + 2 + n > t.size()) break;
    auto add = [&](double px, double py) {
      s.push_back(px);
      s.push_back(py);
    };
    switch (cmd) {
      case 'H':
        for (size_t k = 0; k < n; ++k) add(x = v[k], y);
        break;
      case 'V':
        for (size_t k = 0; k < n; ++k) add(x, y = v[k]);
        break;
      case 'C':
      case 'Q': {
        // A Bezier curve from the pen through the control points, by repeated interpolation.
        size_t group = cmd == 'C' ? 6 : 4;
        for (size_t k = 0; k + group <= n; k += group) {
          for (int j = 1; j <= 8; ++j) {
            // The pen is control point 0. Each level blends neighbours in place until px[0] and
            // py[0] hold the curve point; at j = 8, u is 1 and that is the segment's end.
            double u = j * 0.125, px[4] = {x}, py[4] = {y};
            size_t m = group / 2 + 1;
            for (size_t q = 1; q < m; ++q) {
              px[q] = v[k + 2 * q - 2];
              py[q] = v[k + 2 * q - 1];
            }
            for (size_t level = m - 1; level > 0; --level) {
              for (size_t q = 0; q < level; ++q) {
                px[q] += (px[q + 1] - px[q]) * u;
                py[q] += (py[q + 1] - py[q]) * u;
              }
            }
            add(px[0], py[0]);
          }
          x = v[k + group - 2];
          y = v[k + group - 1];
        }
        break;
      }
      case 'A':
        for (size_t k = 0; k + 7 <= n; k += 7) {
          sampleArc(s, x, y, v[k], v[k + 1], v[k + 3] != 0, v[k + 4] != 0, v[k + 5], v[k + 6]);
          x = v[k + 5];
          y = v[k + 6];
        }
        break;
      case 'M':
        for (size_t k = 0; k + 2 <= n; k += 2) {
          // A NaN pair separates subpaths, so that no segment joins them. Further pairs in the
          // same M group are line points and get no separator.
          if (k == 0 && !s.empty()) add(NAN, NAN);
          add(x = v[k], y = v[k + 1]);
        }
        break;
      default:
        for (size_t k = 0; k + 2 <= n; k += 2) add(x = v[k], y = v[k + 1]);
        break;
    }
    i += 2 + n;
  }
  return s;
}

// Clips the segment against one box side at a time, keeping the part between lo and hi as
// fractions of its length. From (0,5) with dx 10 and dy 0, a box from x 2 to 8 and y 0 to 10
// leaves 0.2 to 0.8. Touching at a single point gives lo == hi and does not count.
bool clips(double x, double y, double dx, double dy, double l, double t, double r, double b) {
  double lo = 0, hi = 1;
  const double pq[4][2] = {{-dx, x - l}, {dx, r - x}, {-dy, y - t}, {dy, b - y}};
  for (const auto& e : pq) {
    double p = e[0], q = e[1];
    if (p != 0) {
      double v = q / p;
      if (p < 0) {
        lo = jsMax(lo, v);
      } else {
        hi = jsMin(hi, v);
      }
    } else if (q < 0) {
      hi = -1;
    }
  }
  return lo < hi;
}

bool enters(const std::vector<double>& s, double l, double t, double r, double b) {
  for (size_t i = 0; i + 3 < s.size(); i += 2) {
    double x0 = s[i], y0 = s[i + 1], x1 = s[i + 2], y1 = s[i + 3];
    // Quick rejection when both ends lie beyond the same side. Comparisons with NaN are false, so
    // separators get through to clips, which returns false for them.
    if ((x0 < l && x1 < l) || (x0 > r && x1 > r) || (y0 < t && y1 < t) || (y0 > b && y1 > b)) continue;
    if (clips(x0, y0, x1 - x0, y1 - y0, l, t, r, b)) return true;
  }
  return false;
}

// Gives null and false for no contact, null and true for a crossed border, or the region and true
// when it holds the path. The pointer refers into fills, which must stay alive and unchanged while
// it is used.
std::pair<const Fill*, bool> FillUnder(std::string_view d, const std::vector<double>& tips,
                                       const std::vector<Fill>& fills, const std::vector<double>& tokens) {
  if (fills.empty()) return {nullptr, false};
  std::vector<double> samples = samplePath(tokens.empty() ? pathTokens(d) : tokens);
  constexpr double inf = std::numeric_limits<double>::infinity();
  double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
  auto bound = [&](const std::vector<double>& pts) {
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
      // Separators must not reach the bounds, and a path without points leaves them infinite, so
      // that the loop below skips all regions.
      if (!std::isnan(pts[i])) {
        minX = std::min(minX, pts[i]);
        maxX = std::max(maxX, pts[i]);
      }
      if (!std::isnan(pts[i + 1])) {
        minY = std::min(minY, pts[i + 1]);
        maxY = std::max(maxY, pts[i + 1]);
      }
    }
  };
  bound(samples);
  bound(tips);
  const Fill* best = nullptr;
  double bestArea = inf;
  for (const Fill& f : fills) {
    auto [l, t, r, b] = f.Box;
    if (maxX < l + 0.5 || r - 0.5 < minX || maxY < t + 0.5 || b - 0.5 < minY) continue;
    // The box is shrunk by 0.5 on each side, so a path that just runs along a border does not
    // count as entering.
    bool touched = enters(samples, l + 0.5, t + 0.5, r - 0.5, b - 0.5);
    for (size_t i = 0; !touched && i + 1 < tips.size(); i += 2) {
      touched = tips[i] > l + 0.5 && tips[i] < r - 0.5 && tips[i + 1] > t + 0.5 && tips[i + 1] < b - 0.5;
    }
    if (!touched) continue;
    // Containment uses the full box, tips included. One entered region that does not hold
    // everything settles the answer, even if another one does.
    if (minX < l || r < maxX || minY < t || b < maxY) return {nullptr, true};
    double area = (r - l) * (b - t);
    // Of nested regions the smallest wins; with equal areas the earlier one stays.
    if (area < bestArea) {
      bestArea = area;
      best = &f;
    }
  }
  return {best, best != nullptr};
}

std::string EdgeInk(const Fill& fill, std::string_view line) {
  if (Declares(line, "stroke")) return "";
  return Ink(fill.Shape, "");
}

std::pair<std::string, bool> OverFills(std::string_view d, const std::vector<double>& tips,
                                       const std::vector<Fill>& fills, std::string_view line,
                                       const std::vector<double>& tokens) {
  auto [fill, touched] = FillUnder(d, tips, fills, tokens);
  // The flag still tells the caller whether a border was crossed when there is no ink to give.
  if (!fill) return {"", touched};
  return {EdgeInk(*fill, line), true};
}

std::string HollowOn(std::string_view markers, const Fill& fill) {
  auto m = reInkFill.FindStringSubmatch(fill.Shape);
  if (!m) return std::string(markers);
  std::string value(js::Trim((*m)[1]));
  if (value.empty()) return std::string(markers);
  // This is the exact text that WriteMarkerStroke writes for a background fill. The leading space
  // keeps the match to a whole attribute, and strokes in the same colour stay as they are.
  constexpr std::string_view from = " fill=\"var(--_bg)\"";
  // The value comes from a user style: escape it so that it cannot close the attribute.
  std::string to = " fill=\"" + Esc(value) + "\"";
  std::string out;
  size_t p = 0;
  while (true) {
    size_t q = markers.find(from, p);
    if (q == std::string_view::npos) break;
    // Output goes to a separate string and the search resumes after the match, so inserted text is
    // not searched again.
    out += markers.substr(p, q - p);
    out += to;
    p = q + from.size();
  }
  out += markers.substr(p);
  return out;
}

// Builds the background copy that lies under an edge. An edge with no visible stroke gets none. A
// thick edge counts as 2.5 wide whatever its style declares.
std::string Casing(std::string_view d, std::string_view markers, std::string_view line, bool thick) {
  auto [stroke, hasStroke] = decl(line, "stroke");
  if (hasStroke && (stroke == "none" || stroke == "transparent")) return "";
  std::string width;
  bool hasWidth = false;
  if (thick) {
    width = "2.5";
    hasWidth = true;
  } else {
    std::tie(width, hasWidth) = decl(line, "stroke-width");
  }
  std::string attr, style;
  if (hasWidth) {
    if (reCaseWidth.MatchString(width)) {
      double w = js::ParseFloat(width);
      // The casing is 4 wider than the line, so 3 becomes 7. A width of 1 needs no attribute
      // because CasingsSvg already sets 5. Widths that reCaseWidth does not match are left to calc
      // in the style.
      if (w != 1) attr = " stroke-width=\"" + Num(w + 4) + "\"";
    } else {
      style += "stroke-width:calc(" + width + " + 4px);";
    }
  }
  // The opacities are copied so that the casing of a faint edge is equally faint.
  for (std::string_view prop : {"opacity", "stroke-opacity"}) {
    auto [v, ok] = decl(line, prop);
    if (ok) style += std::string(prop) + ":" + v + ";";
  }
  std::string body = "<path d=\"" + std::string(d) + "\"/>";
  // The class is cut from the copied markers, so that style rules for it do not reach the casing.
  constexpr std::string_view cls = " class=\"orvy-marker\"";
  size_t p = 0;
  while (true) {
    size_t q = markers.find(cls, p);
    if (q == std::string_view::npos) break;
    body += markers.substr(p, q - p);
    p = q + cls.size();
  }
  body += markers.substr(p);
  if (attr.empty() && style.empty()) return body;
  std::string out = "<g" + attr;
  if (!style.empty()) out += " style=\"" + style + "\"";
  return out + ">" + body + "</g>";
}

std::string EdgeCasing(const EdgePath& path, std::string_view startType, std::string_view endType,
                       std::string_view line, bool thick) {
  std::string markers;
  // Fill and stroke are both the background colour, so the group's wide stroke also enlarges the
  // marker copies.
  WriteMarkerStroke(markers, startType, path.Sx, path.Sy, path.Sdx, path.Sdy, "var(--_bg)", "var(--_bg)");
  WriteMarkerStroke(markers, endType, path.Ex, path.Ey, path.Edx, path.Edy, "var(--_bg)", "var(--_bg)");
  return Casing(path.D, markers, line, thick);
}

std::string CasingsSvg(std::string_view casings) {
  // Without casings there is no empty group in the output.
  if (casings.empty()) return "";
  return "<g class=\"orvy-casings\" fill=\"none\" stroke=\"var(--_bg)\" stroke-width=\"5\" stroke-linecap=\"round\" "
         "stroke-linejoin=\"round\" pointer-events=\"none\">" +
         std::string(casings) + "</g>";
}

}  // namespace quilan::svg
