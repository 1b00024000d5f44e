/*
 * Derives a full set of interface colours from a terminal's foreground, background and palette,
 * shifting lightness until text stands out from what lies beneath. FromTheme reads a registered
 * theme into a Term, Look picks its accent and window ground, and Tinted fills a copy of the light
 * or dark base palette and hands it to finish. finish turns surfaces, signal colours and tiers
 * into text, fill and ink roles, so it has to run again when those inputs change, as it does in
 * Roduz. Lightness moves go through ToOklch and Oklch, which work in double and return 8-bit sRGB.
 */
#include "internal/dravo/roles/roles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "internal/theme/registry.h"

namespace dravo::roles {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Holds linear rgb, OKLab, or L, C and hue in degrees, depending on the function. The type does
// not tell them apart, so a mix-up still compiles.
struct Vec3 {
  double x, y, z;
};

enum class Space { kSRGB, kP3 };

// The curve is applied to the magnitude and the sign put back, because Oklch passes in channels
// that can be negative and pow of a negative base would give NaN here.
double decode(double v) {
  double a = std::abs(v);
  if (a <= 0.04045) return v / 12.92;
  return std::copysign(std::pow((a + 0.055) / 1.055, 2.4), v);
}

double encode(double v) {
  double a = std::abs(v);
  if (a <= 0.0031308) return 12.92 * v;
  return std::copysign(1.055 * std::pow(a, 0.4166666666666667) - 0.055, v);
}

// Takes linear, not gamma-encoded, sRGB. cbrt accepts negative input, so colours outside sRGB
// convert as well. Each row of the first three sums to about 1, which puts white at lightness 1.
Vec3 oklab(Vec3 rgb) {
  double l = std::cbrt(0.4122214708 * rgb.x + 0.5363325363 * rgb.y + 0.0514459929 * rgb.z);
  double m = std::cbrt(0.2119034982 * rgb.x + 0.6806995451 * rgb.y + 0.1073969566 * rgb.z);
  double s = std::cbrt(0.0883024619 * rgb.x + 0.2817188376 * rgb.y + 0.6299787005 * rgb.z);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// The inverse of oklab, cubing where that took the cube root. Channels may land outside 0 to 1,
// which is how gamutMap notices a colour the space cannot show.
Vec3 linearSRGB(Vec3 lab) {
  double l_ = lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z;
  double m_ = lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z;
  double s_ = lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z;
  double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

Vec3 oklchOf(Vec3 lab) {
  double h = std::atan2(lab.z, lab.y) * 180 / kPi;
  // atan2 gives -180 to 180, so -70 becomes 290.
  if (h < 0) h += 360;
  return {lab.x, std::hypot(lab.y, lab.z), h};
}

// Linear sRGB to linear Display P3, and back.
Vec3 toP3(Vec3 v) {
  return {0.8224621 * v.x + 0.177538 * v.y, 0.0331941 * v.x + 0.9668058 * v.y,
          0.0170827 * v.x + 0.0723974 * v.y + 0.9105199 * v.z};
}
Vec3 fromP3(Vec3 v) {
  return {1.2249401 * v.x - 0.2249404 * v.y, -0.0420569 * v.x + 1.0420571 * v.y,
          -0.0196376 * v.x - 0.0786361 * v.y + 1.0982735 * v.z};
}

Vec3 toSpace(Space s, Vec3 lab) {
  Vec3 rgb = linearSRGB(lab);
  return s == Space::kP3 ? toP3(rgb) : rgb;
}
Vec3 fromSpace(Space s, Vec3 rgb) { return oklab(s == Space::kP3 ? fromP3(rgb) : rgb); }

// The slack absorbs rounding in the matrices, so that a colour on the very edge is not sent
// through the chroma search.
bool inTolerance(Vec3 v) {
  auto in = [](double x) { return x >= -0.00001 && x <= 1.00001; };
  return in(v.x) && in(v.y) && in(v.z);
}
Vec3 clamp01(Vec3 v) {
  return {std::clamp(v.x, 0.0, 1.0), std::clamp(v.y, 0.0, 1.0), std::clamp(v.z, 0.0, 1.0)};
}
double dist(Vec3 a, Vec3 b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Linear rgb in [0, 1] for an OKLCH colour: in gamut as it is, else the clip of the most
// chroma whose clipping error stays within a just-noticeable difference.
Vec3 gamutMap(Space space, double L, double C, double h) {
  if (L >= 1) return {1, 1, 1};
  // The negated test also catches a NaN lightness, which comes out black; the same form on the
  // next line turns a NaN chroma into 0.
  if (!(L > 0)) return {0, 0, 0};
  if (!(C > 0)) C = 0;
  // The cap bounds the search below: from 1, fourteen halvings shrink the interval to about
  // 0.00006, under the 0.0001 at which it stops.
  C = std::min(C, 1.0);
  // The cosine of an infinite or NaN hue is NaN and would spoil the channels.
  if (!std::isfinite(h)) h = 0;
  double ca = std::cos(h * kPi / 180), sa = std::sin(h * kPi / 180);
  Vec3 rgb = toSpace(space, {L, C * ca, C * sa});
  if (inTolerance(rgb)) return clamp01(rgb);
  // Clips chroma k at the fixed lightness and hue, and reports in err how far the clip moved the
  // colour in OKLab.
  auto clip = [&](double k, double& err) {
    Vec3 lab{L, k * ca, k * sa};
    Vec3 c = clamp01(toSpace(space, lab));
    err = dist(lab, fromSpace(space, c));
    return c;
  };
  double e;
  Vec3 current = clip(C, e);
  if (e < 0.02) return current;
  double lo = 0, hi = C;
  // While lo is in gamut, a midpoint in gamut raises it without clipping. Once lo is a chroma that
  // needed clipping, later midpoints lie above it, so the gamut test is skipped and the clipping
  // error alone steers.
  bool loInGamut = true;
  while (hi - lo > 0.0001) {
    double mid = (lo + hi) / 2;
    if (loInGamut && inTolerance(toSpace(space, {L, mid * ca, mid * sa}))) {
      lo = mid;
      continue;
    }
    current = clip(mid, e);
    if (e < 0.02) {
      if (0.02 - e < 0.0001) return current;
      loInGamut = false;
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return current;
}

Color rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return Color{r, g, b, a}; }

Color fromColor(const kelvo::overlay::Color& c) {
  kelvo::overlay::RGBA v = c.Value();
  return Color{v.r, v.g, v.b, 255};
}

float lightness(Color c) { return ToOklch(c).L; }

// The fourth argument of rgb is an alpha byte, so 26 is about 10 percent. Roles not set here stay
// the zero colour, among them Text, Danger and, when light, RowSelected; Tinted fills those three
// before finish reads them.
Palette basePalette(bool dark) {
  Palette p;
  if (!dark) {
    p.Dark = false;
    p.Sidebar = Hex("#eceef4");
    p.RowHover = rgb(0, 0, 0, 10);
    p.RowSelBorder = rgb(0, 0, 0, 13);
    p.RowShadow = rgb(0x14, 0x14, 0x32, 20);
    p.CardBorder = rgb(0, 0, 0, 18);
    p.CardShadow = rgb(0, 0, 0, 18);
    p.CardShadow2 = rgb(0, 0, 0, 9);
    p.FloatShadow = rgb(0x14, 0x14, 0x28, 36);
    // Just the alpha lasts, since Tinted puts the background in the channels. Veil is alike:
    // finish uses its alpha as the starting strength for dimVeil.
    p.CardDim = rgb(0, 0, 0, 148);
    p.Edge = rgb(0, 0, 0, 0);
    p.EdgeHigh = rgb(0, 0, 0, 0);
    p.Veil = rgb(0, 0, 0, 71);
    p.ButtonBg = Hex("#ffffff");
    p.Control = Hex("#ffffff");
    p.ControlHover = Hex("#f7f7f9");
    p.ControlShadow = true;
    p.ControlLight = rgb(0, 0, 0, 0);
    p.Divider = rgb(0, 0, 0, 15);
    p.Chip = rgb(0, 0, 0, 11);
    p.Attention = Hex("#c27b0f");
    p.AttnSoft = rgb(0xe8, 0x9a, 0x28, 33);
    p.AttnChip = Hex("#965a14");
    p.Overlay = rgb(0x0a, 0x0a, 0x1e, 31);
    p.Kbd = rgb(0, 0, 0, 10);
    p.KbdBorder = rgb(0, 0, 0, 23);
    return p;
  }
  p.Dark = true;
  p.Sidebar = Hex("#141418");
  p.RowHover = rgb(255, 255, 255, 13);
  p.RowSelected = rgb(255, 255, 255, 26);
  p.RowSelBorder = rgb(255, 255, 255, 15);
  p.RowShadow = rgb(0, 0, 0, 64);
  p.CardBorder = rgb(255, 255, 255, 20);
  p.CardShadow = rgb(0, 0, 0, 89);
  p.CardShadow2 = rgb(0, 0, 0, 51);
  p.FloatShadow = rgb(0, 0, 0, 115);
  p.CardDim = rgb(0, 0, 0, 128);
  p.Edge = rgb(255, 255, 255, 19);
  p.EdgeHigh = rgb(255, 255, 255, 28);
  p.Veil = rgb(0, 0, 0, 107);
  p.ButtonBg = Hex("#404047");
  p.Control = Hex("#404047");
  p.ControlHover = Hex("#4a4a52");
  p.ControlShadow = false;
  p.ControlLight = rgb(255, 255, 255, 23);
  p.Divider = rgb(255, 255, 255, 18);
  p.Chip = rgb(255, 255, 255, 18);
  p.Attention = Hex("#f0a33a");
  p.AttnSoft = rgb(0xf0, 0xa3, 0x3a, 38);
  p.AttnChip = Hex("#c88c3c");
  p.Overlay = rgb(0, 0, 0, 89);
  p.Kbd = rgb(255, 255, 255, 15);
  p.KbdBorder = rgb(255, 255, 255, 26);
  return p;
}

// Built on the first call and shared from then on, so a caller that wants changes works on a copy,
// as Tinted does.
const Palette& lightPalette() {
  static const Palette p = basePalette(false);
  return p;
}
const Palette& darkPalette() {
  static const Palette p = basePalette(true);
  return p;
}

struct roduzLook {
  Color ground, card, raised, text, text2, text3, accent, work, need, done, err;
  std::array<const char*, 16> ansi;
};

roduzLook makeLook(bool dark) {
  if (dark) {
    return {Hex("#14131c"), Hex("#1b1a25"), Hex("#24222f"), Hex("#ece9f5"), Hex("#a8a3ba"),
            Hex("#8a85a0"), Hex("#b99cf5"), Hex("#89dceb"), Hex("#f9cf7a"), Hex("#a6e3a1"),
            Hex("#f38ba8"),
            {"#45475a", "#f38ba8", "#a6e3a1", "#f9e2af", "#89b4fa", "#cba6f7", "#94e2d5", "#bac2de",
             "#585b70", "#f38ba8", "#a6e3a1", "#f9e2af", "#89b4fa", "#cba6f7", "#94e2d5", "#a6adc8"}};
  }
  return {Hex("#f6f4fb"), Hex("#ffffff"), Hex("#ffffff"), Hex("#1d1a29"), Hex("#5d5870"),
          Hex("#6f6a82"), Hex("#7a4fd6"), Hex("#17768c"), Hex("#93600f"), Hex("#25733a"),
          Hex("#c4314b"),
          {"#5c5f77", "#d20f39", "#40a02b", "#c27b0f", "#1e66f5", "#8839ef", "#179299", "#acb0be",
           "#6c6f85", "#d20f39", "#40a02b", "#c27b0f", "#1e66f5", "#8839ef", "#179299", "#bcc0cc"}};
}

const roduzLook& roduzLight() {
  static const roduzLook l = makeLook(false);
  return l;
}
const roduzLook& roduzDark() {
  static const roduzLook l = makeLook(true);
  return l;
}

double lowestContrast(Color c, const std::vector<Color>& grounds) {
  double lo = 1e9;
  for (Color g : grounds) lo = std::min(lo, Contrast(c, g));
  return lo;
}

// The colour on the side of `worst` or `alt` where text is hardest to read.
Color harder(const Palette& p, Color alt, Color worst) {
  // The brighter of the two for a dark palette and the darker for a light one, being nearer to the
  // text; worstSurface applies the same test.
  return (Luminance(worst) < Luminance(alt)) == p.Dark ? alt : worst;
}

// Expects the surfaces, Accent, Attention, Danger and Text to be set. Order matters: Text settles
// first because the lower tiers are mixed towards it, and faint settles before muted, which has to
// exceed it.
void finish(Palette& p, Color fg, Color bg) {
  p.FocusLine = p.Accent.Alpha(p.Dark ? 0.7f : 0.8f);
  Color worst = worstSurface(p, bg);
  // The shades 0.04 and 0.03 darker are the window grounds that Look gives to dark and light
  // themes.
  std::vector<Color> grounds = {bg, Darker(bg, 0.04f), Darker(bg, 0.03f)};
  if (!p.Dark) grounds.push_back(bg.Mix(p.Sidebar, 0.6f));
  for (Color g : grounds) p.Text = apart(p.Text, g, 5);
  p.Text = apart(p.Text, worst, 5);
  Color muted = p.Text.Mix(bg, 0.38f), faint = p.Text.Mix(bg, 0.56f);
  // Only the first tier is tested, so a palette that sets one has to set both.
  if (!p.tiers[0].IsZero()) {
    muted = p.tiers[0];
    faint = p.tiers[1];
  }
  p.TextMuted = legible(muted, p.Text, worst, 4.5);
  p.TextFaint = legible(faint, p.Text, worst, 3);
  // Each step goes 6 percent of the way to Text. The cap matters when Text itself misses 5 on some
  // ground, as mixing would then never end the loop.
  for (int i = 0; i < 60 && lowestContrast(p.TextFaint, grounds) < 5; ++i) {
    p.TextFaint = p.TextFaint.Mix(p.Text, 0.06f);
  }
  // Muted must also beat faint by 1 on bg to remain a separate tier: with faint at 5.2 it moves on
  // until 6.2 or the cap.
  for (int i = 0; i < 60 && (lowestContrast(p.TextMuted, grounds) < 5 ||
                             Contrast(p.TextMuted, bg) < Contrast(p.TextFaint, bg) + 1);
       ++i) {
    p.TextMuted = p.TextMuted.Mix(p.Text, 0.06f);
  }
  std::tie(p.AccentFill, p.AccentInk) = InkFill(p.Accent);
  std::tie(p.AttnFill, p.AttnInk) = InkFill(p.Attention);
  Color d = Darker(bg, 0.04f);
  p.Veil = dimVeil(fg, bg, p.CardDim.Over(d), p.Veil.A);
  // The ground measured is a 16 percent wash of the accent itself over the worst surface.
  p.AccentText = deepen(p.Accent, p.Accent.Alpha(0.16f).Over(worst), 5);
  p.AttnText = deepen(p.Attention, harder(p, p.AttnSoft.Over(bg), worst), 4.5);
  p.AttnChip = deepen(p.AttnChip, p.AttnSoft.Over(bg), 4.5);
  p.DangerText = deepen(p.Danger, harder(p, p.Danger.Alpha(0.1f).Over(bg), worst), 4.5);
  // Measured against white, so deepen darkens the fill until white lettering reads on it.
  p.DangerFill = deepen(p.Danger, Hex("#ffffff"), 4.5);
}

}  // namespace

// Rounds to nearest: 0.04 gives 10.2 and so 10. The negated test sends NaN to 0, as converting NaN
// to an integer is undefined.
uint8_t alphaByte(float a) {
  if (!(a > 0)) return 0;
  if (a >= 1) return 255;
  return static_cast<uint8_t>(255.0f * a + 0.5f);
}

// Blends the gamma-encoded bytes, alpha included. The added 0.5 rounds: 0 and 255 at t 0.5 give
// 127.5, stored as 128.
Color Color::Mix(Color o, float t) const {
  if (!(t > 0)) t = 0;  // NaN moves nothing
  t = std::min(t, 1.0f);
  auto ch = [t](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(float(a) * (1 - t) + float(b) * t + 0.5f);
  };
  return Color{ch(R, o.R), ch(G, o.G), ch(B, o.B), ch(A, o.A)};
}

// Scales the alpha already there instead of replacing it: 128 with a at 0.5 becomes 64.
Color Color::Alpha(float a) const {
  Color c = *this;
  c.A = alphaByte(float(A) / 255.0f * a);
  return c;
}

// The base counts as opaque during the blend; its own alpha then replaces the one Mix computed.
Color Color::Over(Color base) const {
  Color m = Mix(base, 1 - float(A) / 255.0f);
  m.A = base.A;
  return m;
}

Color Hex(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && digits[0] == '#') digits.remove_prefix(1);
  bool ok = s.size() == 7 && !digits.empty() && digits.size() <= 8;
  uint32_t v = 0;
  for (char c : digits) {
    int d = (c >= '0' && c <= '9') ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) ok = false;
    v = v << 4 | uint32_t(d & 15);
  }
  if (!ok) {
    std::fprintf(stderr, "roles: invalid colour %.*s\n", int(s.size()), s.data());
    std::abort();
  }
  return Color{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
}

// Alpha plays no part, so a translucent colour has to be laid on its ground with Over before it is
// measured here or by Contrast.
double Luminance(Color c) {
  return 0.2126 * decode(c.R / 255.0) + 0.7152 * decode(c.G / 255.0) + 0.0722 * decode(c.B / 255.0);
}

// Runs from 1 for equal luminance to 21 for black and white, in either argument order.
double Contrast(Color a, Color b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Adding 360 before fmod keeps the hue from going negative. For a grey the hue is rounding noise
// and carries no meaning.
LCh ToOklch(Color c) {
  Vec3 lab = oklab({decode(c.R / 255.0), decode(c.G / 255.0), decode(c.B / 255.0)});
  double h = std::fmod(360 + std::atan2(lab.z, lab.y) * 180 / kPi, 360);
  return {float(lab.x), float(std::hypot(lab.y, lab.z)), float(h)};
}

// Maps into Display P3 first and into sRGB only if the result still falls outside it. The colour
// returned is opaque, so Darker, deepen and apart lose any alpha once they take a step.
Color Oklch(float l, float c, float h) {
  Vec3 srgb = fromP3(gamutMap(Space::kP3, l, c, h));
  double e[3] = {encode(srgb.x), encode(srgb.y), encode(srgb.z)};
  bool inside = true;
  for (double& x : e) {
    x = std::round(x * 8192) / 8192;
    // The slack is 1/512, less than half a byte step (1/510), so clamping such a channel gives the
    // same byte as rounding it.
    if (!(x >= -0.001953125 && x <= 1.001953125)) inside = false;
  }
  uint8_t out[3];
  if (inside) {
    for (int i = 0; i < 3; ++i) {
      out[i] = static_cast<uint8_t>(float(std::clamp(e[i], 0.0, 1.0)) * 255.0f + 0.5f);
    }
  } else {
    Vec3 lch = oklchOf(oklab({decode(e[0]), decode(e[1]), decode(e[2])}));
    Vec3 m = gamutMap(Space::kSRGB, lch.x, lch.y, lch.z);
    double v[3] = {encode(m.x), encode(m.y), encode(m.z)};
    for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(std::clamp(v[i], 0.0, 1.0) * 255 + 0.5);
  }
  return Color{out[0], out[1], out[2], 255};
}

Color Darker(Color c, float d) {
  LCh v = ToOklch(c);
  return Oklch(std::max(v.L - d, 0.0f), v.C, v.h);
}

// Each round goes a quarter of the way to fg, leaving about 6 percent of the difference after ten.
// If fg misses the ratio on bg, the result can miss it too.
Color legible(Color c, Color fg, Color bg, double ratio) {
  for (int i = 0; i < 10 && Contrast(c, bg) < ratio; ++i) c = c.Mix(fg, 0.25f);
  return c;
}

Color readable(Color c, Color alt, Color bg) {
  float lb = lightness(bg);
  float d = std::abs(lightness(c) - lb);
  if (d >= 0.3f) return c;
  return d < std::abs(lightness(alt) - lb) ? alt : c;
}

namespace {
// Chroma and hue come from the starting colour at each step, so 8-bit rounding does not build up.
// It gives up at the step limit or on reaching black or white, so the result may still miss the
// ratio.
Color walk(Color c, Color bg, double ratio, float step, int limit) {
  LCh v = ToOklch(c);
  float l = v.L;
  for (int i = 0; i < limit && Contrast(c, bg) < ratio; ++i) {
    l += step;
    if (l <= 0 || l >= 1) break;
    c = Oklch(l, v.C, v.h);
  }
  return c;
}
}  // namespace

Color deepen(Color c, Color bg, double ratio) {
  // At luminance 0.18 white gives 1.05 / 0.23 and black 0.23 / 0.05, both about 4.6. Above that
  // there is more room towards dark, below it towards light.
  return walk(c, bg, ratio, Luminance(bg) > 0.18 ? -0.01f : 0.01f, 60);
}

Color apart(Color c, Color bg, double ratio) {
  // Unlike deepen, this stays on the side of bg where c already lies; 100 steps of 0.01 span the
  // whole lightness range.
  return walk(c, bg, ratio, lightness(c) < lightness(bg) ? -0.01f : 0.01f, 100);
}

std::pair<Color, Color> InkFill(Color fill) {
  const Color white = Hex("#ffffff"), black = Hex("#171717");
  for (int i = 0; i < 60; ++i) {
    // Chosen anew after each darkening, since a fill that first suits the dark ink may come to
    // suit white.
    Color ink = Contrast(black, fill) < Contrast(white, fill) ? white : black;
    if (Contrast(ink, fill) >= 5) return {fill, ink};
    fill = Darker(fill, 0.01f);
  }
  return {fill, white};
}

Color AwayFrom(Color fill, Color ink, float f) {
  return Luminance(ink) > Luminance(fill) ? fill.Mix(Hex("#000000"), f) : fill.Mix(Hex("#ffffff"), f);
}

// Finds the strongest veil, up to alpha, under which fg keeps 4.8 on ground. The veil covers both
// and draws them together, so it is thinned by 0.01 at a time; if none will do, the alpha is 0.
Color dimVeil(Color fg, Color bg, Color ground, uint8_t alpha) {
  float a = float(alpha) / 255.0f, b = float(bg.A) / 255.0f;
  // Bounded as well by the step count, so float rounding cannot add a 101st step.
  for (int i = 0; a > 0 && i < 101; ++i) {
    Color veil{bg.R, bg.G, bg.B, alphaByte(a * b)};
    if (Contrast(veil.Over(fg), veil.Over(ground)) >= 4.8) return veil;
    a -= 0.01f;
  }
  return Color{bg.R, bg.G, bg.B, 0};
}

// Looks for the surface nearest to the text, the brightest when dark and the darkest when light.
// The roles it reads must be set beforehand, which is why finish runs after them.
Color worstSurface(const Palette& p, Color bg) {
  std::vector<Color> c = {bg, p.RowSelected.Over(bg), p.Chip.Over(bg), p.RowHover.Over(bg), p.Sidebar};
  if (p.Dark) {
    c.push_back(p.Control.Over(bg));
    c.push_back(p.RowSelected.Over(p.RowHover.Over(bg)));
  } else {
    Color d = Darker(bg, 0.03f);
    c.push_back(p.Chip.Over(d));
    c.push_back(p.RowHover.Over(d));
  }
  Color w = c[0];
  for (size_t i = 1; i < c.size(); ++i) {
    if ((Luminance(w) < Luminance(c[i])) == p.Dark) w = c[i];
  }
  return w;
}

std::optional<Term> FromTheme(const std::string& id) {
  if (id.empty()) return std::nullopt;
  kelvo::theme::EnsureRegistry();
  kelvo::theme::ThemeColors c = kelvo::theme::Colors(id);
  if (!c.ok || !c.fg.present() || !c.bg.present()) return std::nullopt;
  Term t;
  t.Foreground = fromColor(c.fg);
  t.Background = fromColor(c.bg);
  for (size_t i = 0; i < 16; ++i) {
    // A slot the theme lacks stays the zero colour.
    if (c.palette[i].present()) t.Palette[i] = fromColor(c.palette[i]);
  }
  t.Cursor = c.cursor.present() ? fromColor(c.cursor) : t.Foreground;
  t.CursorText = t.Background;
  t.Selection = t.Palette[4].Mix(t.Background, 0.6f);
  t.SelectionText = t.Foreground;
  return t;
}

Palette Tinted(const Term& th, Color accent) {
  Color fg = th.Foreground, bg = th.Background, white = Hex("#ffffff");
  Palette p = lightness(bg) < 0.5f ? darkPalette() : lightPalette();
  p.Card = bg;
  // The alphas multiply, so an opaque background leaves 128 at 128.
  p.CardDim = Color{bg.R, bg.G, bg.B, alphaByte(float(bg.A) / 255.0f * float(p.CardDim.A) / 255.0f)};
  p.Text = fg;
  p.TextMuted = legible(fg.Mix(bg, 0.38f), fg, bg, 4.5);
  p.TextFaint = legible(fg.Mix(bg, 0.56f), fg, bg, 3);
  p.Done = fg;
  p.OnDone = bg;
  p.Accent = accent;
  // Slots 12 and 9 are the bright forms of ANSI colours 4 and 1, used when the plain one is within
  // 0.3 of the background's lightness and the bright one is further away.
  p.Work = readable(th.Palette[4], th.Palette[12], bg);
  p.Danger = readable(th.Palette[1], th.Palette[9], bg);
  if (p.Dark) {
    p.Popover = bg.Mix(white, 0.04f);
  } else {
    p.RowSelected = bg.Mix(white, 0.5f);
    p.Popover = bg.Mix(white, 0.6f);
  }
  finish(p, fg, bg);
  return p;
}

std::tuple<Palette, Color, Color> Look(const Term& th) {
  LCh b = ToOklch(th.Background);
  Color accent = th.Cursor.IsZero() ? th.Foreground : th.Cursor;
  // A chroma under 0.05 is close to grey and would not show as an accent.
  if (ToOklch(accent).C < 0.05f) accent = th.Palette[4];
  Palette p = Tinted(th, accent);
  float shade = p.Dark ? 0.04f : 0.03f;
  Color ground = Oklch(std::max(b.L - shade, 0.0f), b.C, b.h);
  return {p, accent, ground};
}

std::tuple<Term, Palette, Color> Roduz(bool dark) {
  const roduzLook& t = dark ? roduzDark() : roduzLight();
  Term term;
  term.Foreground = t.text;
  term.Background = t.card;
  term.Cursor = t.accent;
  term.CursorText = t.card;
  term.SelectionText = t.text;
  for (size_t i = 0; i < 16; ++i) term.Palette[i] = Hex(t.ansi[i]);
  term.Selection = t.accent.Mix(t.card, 0.7f);
  Palette p = Tinted(term, t.accent);
  p.Sidebar = t.ground;
  p.Popover = t.raised;
  p.Work = t.work;
  p.Attention = t.need;
  p.AttnChip = t.need;
  p.Done = t.done;
  p.Danger = t.err;
  p.AttnSoft = t.need.Alpha(dark ? 0.15f : 0.12f);
  p.tiers = {t.text2, t.text3};
  // Tinted has already run finish once on the derived roles. The new sidebar, signal colours and
  // tiers feed the text and fill roles, so these are worked out again; Text and the veil's alpha
  // start from the first run's result.
  finish(p, t.text, t.card);
  return {term, p, t.ground};
}

}  // namespace dravo::roles
