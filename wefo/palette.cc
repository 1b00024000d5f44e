/*
 * Defines the colour roles and their default RGB values, and blends colours in the OKLab space. A
 * blend goes from sRGB bytes to linear light, then to OKLab, is interpolated there and comes back
 * the same way. The default table uses this path for tints, edges and some chart colours, and
 * takes the rest from literals. The public tables are built on first use and stay unchanged
 * afterwards.
 */
#include "wefo/palette.h"

#include <algorithm>
#include <cmath>

namespace kelvo::wefo {
namespace {

// The casts keep only the low byte of each shift: 0x6b50ff >> 8 is 0x6b50, which leaves 0x50 for
// green.
constexpr RGBA hex(uint32_t v) {
  return RGBA{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
              static_cast<uint8_t>(v), 255};
}

// Length of the leading part of the role list that docRoles returns, "fg" to "series6". A name
// inserted before that point pushes "series6" out unless this number grows too.
constexpr int kWylRoles = 26;

std::vector<std::string> makeRoleNames() {
  return {"fg",           "dim",          "mute",          "accent",      "accent-bright",
          "success",      "warning",      "error",         "info",        "attention",
          "busy",         "edge",         "canvas",        "panel",       "surface",
          "card",         "accent-tint",  "success-tint",  "warning-tint", "error-tint",
          "series1",      "series2",      "series3",       "series4",     "series5",
          "series6",      "track",        "cursor",        "pill",        "heat1",
          "heat2",        "heat3",        "heat4",         "heat5"};
}

// The 24 literal colours and 10 blends together give each of the 34 role names a value; a new role
// needs an entry here as well.
std::map<std::string, RGBA> makeDefaultRGB() {
  std::map<std::string, RGBA> m = {
      {"canvas", hex(0x201f26)},  {"panel", hex(0x2d2c36)},   {"surface", hex(0x3a3943)},
      {"card", hex(0x4d4c57)},    {"fg", hex(0xfffaf1)},      {"dim", hex(0xbfbcc8)},
      {"mute", hex(0x858392)},    {"accent", hex(0x6b50ff)},  {"accent-bright", hex(0x8b75ff)},
      {"success", hex(0x00ffb2)}, {"warning", hex(0xff985a)}, {"error", hex(0xff388b)},
      {"info", hex(0x00a4ff)},    {"attention", hex(0xff985a)}, {"busy", hex(0x00a4ff)},
      {"series1", hex(0x8b75ff)}, {"series2", hex(0x00a4ff)}, {"series4", hex(0xff985a)},
      {"series5", hex(0xff388b)}, {"series6", hex(0xe5c07b)}, {"cursor", hex(0x3a3943)},
      {"pill", hex(0xfffaf1)},    {"heat3", hex(0x00a4ff)},   {"heat5", hex(0x8b75ff)},
  };
  struct Mix {
    const char* role;
    uint32_t first;
    uint32_t second;
    double t;
  };
  // The inputs are written out, not looked up, so changing "panel" above leaves the blends based
  // on 0x2d2c36 as they were. The factor is the share of the second colour: "accent-tint" lies 62%
  // of the way from the accent to the panel colour.
  const Mix mixes[] = {
      {"edge", 0x2d2c36, 0x858392, 0.4},          {"track", 0x2d2c36, 0x858392, 0.3},
      {"accent-tint", 0x6b50ff, 0x2d2c36, 0.62},  {"success-tint", 0x00ffb2, 0x2d2c36, 0.84},
      {"warning-tint", 0xff985a, 0x2d2c36, 0.8},  {"error-tint", 0xff388b, 0x2d2c36, 0.8},
      {"series3", 0x00ffb2, 0xbfbcc8, 0.25},      {"heat1", 0x2d2c36, 0x00a4ff, 0.22},
      {"heat2", 0x2d2c36, 0x00a4ff, 0.48},        {"heat4", 0x00a4ff, 0x8b75ff, 0.55},
  };
  for (const auto& mx : mixes) m[mx.role] = mixRGB(hex(mx.first), hex(mx.second), mx.t);
  return m;
}

}  // namespace

// The sRGB decoding curve, with a straight segment near black. Channels up to 10 fall in it, since
// 10 / 255 is about 0.039 and 11 / 255 about 0.043.
double toLinear(uint8_t channel) {
  double x = channel / 255.0;
  if (x <= 0.04045) return x / 12.92;
  return std::pow((x + 0.055) / 1.055, 2.4);
}

uint8_t fromLinear(double f) {
  // Negative input takes the linear branch, which keeps it away from pow, where a negative base
  // with this exponent gives NaN. Such values occur when a blend leaves the sRGB range; the clamp
  // then brings them to 0 or 1.
  double v = f <= 0.0031308 ? 12.92 * f : 1.055 * std::pow(f, 1 / 2.4) - 0.055;
  // A NaN (from a NaN mixing factor) would make the conversion below undefined.
  v = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
  // Rounding, not truncation, keeps a tiny floating-point loss such as 254.9999 from lowering the
  // channel by one.
  return static_cast<uint8_t>(std::round(255 * v));
}

// Reads only the three colour channels; alpha plays no part in a blend. For equal channels a and b
// come out at about 0, so greys differ only in L.
OKLab toOKLab(RGBA c) {
  double r = toLinear(c.R), g = toLinear(c.G), b = toLinear(c.B);
  double l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b;
  double m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b;
  double s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b;
  l = std::cbrt(l);
  m = std::cbrt(m);
  s = std::cbrt(s);
  return OKLab{0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
               1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
               0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

RGBA fromOKLab(OKLab lab) {
  double l = lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b;
  double m = lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b;
  double s = lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b;
  // Cubing undoes the cube roots taken in toOKLab.
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  double r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
  double g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
  double b = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
  return RGBA{fromLinear(r), fromLinear(g), fromLinear(b), 255};
}

// t runs from first at 0 to second at 1. Values outside that range extrapolate and are clamped per
// channel at the end, a NaN gives black, and the result is opaque whatever the inputs' alpha.
RGBA mixRGB(RGBA first, RGBA second, double t) {
  OKLab a = toOKLab(first);
  OKLab b = toOKLab(second);
  return fromOKLab(OKLab{a.L + t * (b.L - a.L), a.a + t * (b.a - a.a), a.b + t * (b.b - a.b)});
}

const std::vector<std::string>& roleNames() {
  static const auto* names = new std::vector<std::string>(makeRoleNames());
  return *names;
}

// A separate copy of the first 26 names in the same order, so an index below 26 means the same
// role in both lists.
const std::vector<std::string>& docRoles() {
  static const auto* roles =
      new std::vector<std::string>(roleNames().begin(), roleNames().begin() + kWylRoles);
  return *roles;
}

const std::map<std::string, RGBA>& externals() {
  static const auto* ext = new std::map<std::string, RGBA>();
  return *ext;
}

// The map is const, so read it with find or at; operator[] will not compile on it.
const std::map<std::string, RGBA>& defaultRGB() {
  static const auto* rgb = new std::map<std::string, RGBA>(makeDefaultRGB());
  return *rgb;
}

}  // namespace kelvo::wefo
