/*
 * Converts colours between linear sRGB, linear Display P3, Oklab and Oklch, and fits an Oklch
 * colour into a target space. Linear sRGB is the hub: Display P3 is reached from Oklab, and left
 * again, only through it. Map goes out through ToSpace, clips, and comes back through FromSpace to
 * measure what the clip changed. The functions share no state, so they can be called in any order.
 */
#include "vexa/internal/gamut/gamut.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexa::gamut {
namespace {

constexpr double maxChroma = 1;
constexpr double jnd = 0.02;         // just-noticeable difference in Oklab
constexpr double tolerance = 0.00001;  // how far outside 0..1 still counts as inside
// Used twice in Map: as the chroma interval at which bisection stops, and as how close below jnd a
// clip error must be to end early.
constexpr double epsilon = 0.0001;

double radians(double deg) { return deg * std::numbers::pi / 180; }

bool inside(const Triple& c) {
  for (double v : c) {
    if (v < -tolerance || v > 1 + tolerance) return false;
  }
  return true;
}

Triple clamp01(const Triple& c) {
  return {std::clamp(c[0], 0.0, 1.0), std::clamp(c[1], 0.0, 1.0), std::clamp(c[2], 0.0, 1.0)};
}

}  // namespace

double Decode(double v) {
  double a = std::fabs(v);
  // The linear segment needs no sign handling, while the power branch works on the magnitude and
  // puts the sign back.
  if (a <= 0.04045) return v / 12.92;
  return std::copysign(std::pow((a + 0.055) / 1.055, 2.4), v);
}

double Encode(double v) {
  double a = std::fabs(v);
  if (a <= 0.0031308) return 12.92 * v;
  return std::copysign(1.055 * std::pow(a, 1 / 2.4) - 0.055, v);
}

Triple Oklab(double r, double g, double b) {
  // Colours outside sRGB have negative channels here; cbrt keeps their sign, where pow with a
  // fractional exponent would give NaN.
  double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Triple LinearSRGB(double L, double a, double b) {
  double l = L + 0.3963377774 * a + 0.2158037573 * b;
  double m = L - 0.1055613458 * a - 0.0638541728 * b;
  double s = L - 0.0894841775 * a - 1.2914855480 * b;
  l = l * l * l, m = m * m * m, s = s * s * s;
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

Triple Oklch(double l, double a, double b) {
  double h = std::atan2(b, a) * 180 / std::numbers::pi;
  // atan2 yields -180..180, so a = 0, b = -0.1 gives -90, which becomes 270.
  if (h < 0) h += 360;
  return {l, std::hypot(a, b), h};
}

Triple FromOklch(double l, double c, double h) {
  return {l, c * std::cos(radians(h)), c * std::sin(radians(h))};
}

Triple LinearSRGBToP3(double r, double g, double b) {
  return {0.8224621 * r + 0.177538 * g, 0.0331941 * r + 0.9668058 * g,
          0.0170827 * r + 0.0723974 * g + 0.9105199 * b};
}

Triple LinearP3ToSRGB(double r, double g, double b) {
  return {1.2249401 * r - 0.2249404 * g, -0.0420569 * r + 1.0420571 * g,
          -0.0196376 * r - 0.0786361 * g + 1.0982735 * b};
}

Triple ToSpace(Space space, double l, double a, double b) {
  Triple c = LinearSRGB(l, a, b);
  if (space == DisplayP3) return LinearSRGBToP3(c[0], c[1], c[2]);
  return c;
}

Triple FromSpace(Space space, double r, double g, double b) {
  if (space == DisplayP3) {
    Triple s = LinearP3ToSRGB(r, g, b);
    return Oklab(s[0], s[1], s[2]);
  }
  return Oklab(r, g, b);
}

Triple Map(Space space, double l, double c, double h) {
  if (l >= 1) return {1, 1, 1};
  // The negated comparison also sends a NaN lightness to black; the chroma check below turns NaN
  // into 0 in the same way.
  if (!(l > 0)) return {0, 0, 0};
  if (!(c >= 0)) c = 0;
  if (c > maxChroma) c = maxChroma;
  if (!std::isfinite(h)) h = 0;
  double ca = std::cos(radians(h)), sa = std::sin(radians(h));
  Triple rgb = ToSpace(space, l, c * ca, c * sa);
  if (inside(rgb)) return clamp01(rgb);
  // The clipped colour at a chroma and its Oklab distance from the unclipped one.
  Triple clipped;
  // Besides returning the distance, each call overwrites clipped, so a return after it hands back
  // the colour of the latest chroma tested.
  auto clipTest = [&](double chroma) {
    double a = chroma * ca, b = chroma * sa;
    clipped = clamp01(ToSpace(space, l, a, b));
    Triple back = FromSpace(space, clipped[0], clipped[1], clipped[2]);
    return std::sqrt((back[0] - l) * (back[0] - l) + (back[1] - a) * (back[1] - a) +
                     (back[2] - b) * (back[2] - b));
  };
  if (clipTest(c) < jnd) return clipped;
  double lo = 0, hi = c;
  // True while lo is known to be in gamut. Once a clipped chroma has been accepted as lo, the
  // plain gamut test is skipped and only the clip error decides.
  bool loIn = true;
  // With c at most 1 this takes at most 14 halvings, since 1/16384 is about 0.00006.
  while (hi - lo > epsilon) {
    double mid = (lo + hi) / 2;
    Triple m = ToSpace(space, l, mid * ca, mid * sa);
    if (loIn && inside(m)) {
      lo = mid;
      continue;
    }
    double e = clipTest(mid);
    if (e < jnd) {
      if (jnd - e < epsilon) return clipped;
      lo = mid;
      loIn = false;
    } else {
      hi = mid;
    }
  }
  return clipped;
}

}  // namespace vexa::gamut
