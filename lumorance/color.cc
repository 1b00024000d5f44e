/*
 * Turns hex text into 24-bit colours and back, builds stepped ramps between colour stops, and
 * reads those ramps by fraction or spreads them over a rectangle of cells. NewGradient checks its
 * input and fills a Spectrum; BuildCoordinateColorMapping turns a cell's position into a fraction
 * and hands it to ColorAtFraction, which picks an existing entry and does no blending. Bad input
 * comes back as an error result, except in MustParseColor, which aborts. Brightness works apart
 * from the gradients, through hue, saturation and lightness.
 */
#include "lumorance/color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/format.h"

namespace lumorance {

std::string Color::Hex() const {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x", R, G, B);
  return buf;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

uint8_t clampChannel(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Floors toward minus infinity where C++ division truncates toward zero.
int floorDiv(int a, int b) {
  int q = a / b;
  // For -255 and 4 the quotient truncates to -63 with remainder -3; the signs differ, so q becomes
  // -64.
  if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
  return q;
}

}  // namespace

base::Result<Color> ParseColor(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
  // One '#' at most is dropped, after trimming. A second '#', or a blank behind the first, stays
  // in the text and makes the parse fail.
  if (!t.empty() && t.front() == '#') t.remove_prefix(1);
  int d[6];
  bool ok = t.size() == 6;
  // ok also guards the loop: with a wrong length t[i] is not read at all, and d is completely
  // filled whenever the final return is reached.
  for (size_t i = 0; ok && i < 6; i++) {
    d[i] = hexDigit(t[i]);
    ok = d[i] >= 0;
  }
  if (!ok) return base::Err(base::Errorf("colour must be six hex digits, got %q", std::string(text)));
  return Color{uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]), uint8_t(d[4] * 16 + d[5])};
}

Color MustParseColor(std::string_view text) {
  auto c = ParseColor(text);
  if (!c) {
    std::fprintf(stderr, "lumorance: %s\n", c.error().Message().c_str());
    std::abort();
  }
  return *c;
}

ColorPair Fg(Color color) { return ColorPair{color, true, {}, false}; }

const std::map<std::string, GradientDirection>& gradientDirectionNames() {
  // Built on first use and never deleted, so the reference stays valid even while other static
  // objects are being destroyed.
  static const auto* names = new std::map<std::string, GradientDirection>{
      {"vertical", Vertical}, {"horizontal", Horizontal}, {"radial", Radial}, {"diagonal", Diagonal}};
  return *names;
}

Color CoordColorMap::At(Coord c, Color fallback) const {
  auto it = m.find(c);
  return it == m.end() ? fallback : it->second;
}

base::Result<Gradient> NewGradient(const std::vector<Color>& stops, const std::vector<int>& steps,
                                   bool loop) {
  if (stops.empty()) return base::Err("a gradient needs at least one stop");
  if (steps.empty()) return base::Err("a gradient needs at least one step count");
  // Surplus counts are checked too, although only those matched to a pair of stops are used as
  // divisors.
  for (int s : steps) {
    if (s < 1) return base::Err(base::Errorf("gradient steps must be at least 1, got %d", s));
  }
  Gradient g;
  // One stop leaves nothing to blend: it is repeated steps[0] times, and loop and the other counts
  // have no effect.
  if (stops.size() == 1) {
    g.Spectrum.assign(size_t(steps[0]), stops[0]);
    return g;
  }
  std::vector<Color> work = stops;
  if (loop) work.push_back(stops[0]);
  for (size_t p = 0; p + 1 < work.size(); p++) {
    int n = p < steps.size() ? steps[p] : steps.back();
    Color a = work[p], b = work[p + 1];
    // Steps are whole numbers, so rounding loss gathers toward the end of a pair: black to white
    // in 4 steps adds 63 each time, giving 0, 63, 126, 189. The exact end stop is appended after
    // the loop and absorbs the remaining 66.
    int dr = floorDiv(int(b.R) - a.R, n), dg = floorDiv(int(b.G) - a.G, n),
        db = floorDiv(int(b.B) - a.B, n);
    // A later pair skips i = 0 because the pair before it has already appended the shared stop.
    for (int i = p == 0 ? 0 : 1; i < n; i++) {
      g.Spectrum.push_back(
          {clampChannel(a.R + dr * i), clampChannel(a.G + dg * i), clampChannel(a.B + db * i)});
    }
    g.Spectrum.push_back(b);
  }
  return g;
}

Color Gradient::ColorAtFraction(double fraction) const {
  if (Spectrum.empty()) return {};
  fraction = std::clamp(fraction, 0.0, 1.0);
  size_t n = Spectrum.size();
  // Takes the first entry whose upper edge k/n reaches the fraction. With four entries 0.25 still
  // gives the first and 0.26 the second.
  for (size_t k = 1; k <= n; k++) {
    if (fraction <= double(k) / double(n)) return Spectrum[k - 1];
  }
  return Spectrum.back();
}

base::Result<CoordColorMap> Gradient::BuildCoordinateColorMapping(
    int minRow, int maxRow, int minColumn, int maxColumn, GradientDirection direction) const {
  if (minRow < 1 || maxRow < 1 || minColumn < 1 || maxColumn < 1) {
    return base::Err("gradient rectangle bounds must be at least 1");
  }
  if (minRow > maxRow || minColumn > maxColumn) {
    return base::Err("gradient rectangle minimums must not exceed its maximums");
  }
  CoordColorMap out;
  // A direction outside the enum yields an empty map, not an error, so At answers with the
  // caller's fallback.
  if (direction < Vertical || direction > Diagonal) return out;
  double H = maxRow - minRow + 1, W = maxColumn - minColumn + 1;
  out.m.reserve(size_t(H * W));
  for (int row = minRow; row <= maxRow; row++) {
    for (int col = minColumn; col <= maxColumn; col++) {
      double f = 0;
      switch (direction) {
        case Vertical: f = (row - minRow + 1) / H; break;
        case Horizontal: f = (col - minColumn + 1) / W; break;
        case Radial: {
          auto d = FindNormalizedDistanceFromCenter(minRow, maxRow, minColumn, maxColumn, {col, row});
          // This continues the column loop, not the switch: the cell is left out of the map.
          if (!d.found) continue;
          f = d.distance;
          break;
        }
        // Rows weigh twice as much as columns. In a rectangle 3 wide and 4 high the first cell
        // gets 3/11 and the last 11/11.
        case Diagonal: f = ((col - minColumn + 1) + 2.0 * (row - minRow + 1)) / (W + 2 * H); break;
      }
      out.m[{col, row}] = ColorAtFraction(f);
    }
  }
  return out;
}

namespace {

// One wrap in each direction is enough, because the caller passes a hue between 0 and 1 shifted by
// at most a third.
double hueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

}  // namespace

Color AdjustColorBrightness(Color color, double brightness) {
  double r = color.R / 255.0, g = color.G / 255.0, b = color.B / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double l = (mx + mn) / 2, h = 0, s = 0;
  if (mx != mn) {
    double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // Dividing by d is possible only in this branch; greys keep s = 0 and skip the hue altogether.
    if (mx == r) {
      h = (g - b) / d + (g < b ? 6 : 0);
    } else if (mx == g) {
      h = 2 + (b - r) / d;
    } else {
      h = 4 + (r - g) / d;
    }
    h /= 6;
  }
  l = std::clamp(l * brightness, 0.0, 1.0);
  // Black at an infinite brightness (0 times infinity), or a brightness that is no number.
  if (std::isnan(l)) l = 0;
  double outR, outG, outB;
  if (s == 0) {
    outR = outG = outB = l;
  } else {
    double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    double p = 2 * l - q;
    outR = hueToChannel(p, q, h + 1.0 / 3);
    outG = hueToChannel(p, q, h);
    outB = hueToChannel(p, q, h - 1.0 / 3);
  }
  auto ch = [](double v) { return clampChannel(int(std::nearbyint(v * 255))); };
  return {ch(outR), ch(outG), ch(outB)};
}

}  // namespace lumorance
